/*
 * Holds a blob's value in a doubly linked chain of malloc'd pieces, each a TPieceHeader followed
 * by its data; the value is the used bytes of the pieces in chain order. Reads and writes walk the
 * chain while tracking the value position of each piece's first byte. A write fills the last
 * piece's spare capacity and then appends new pieces, rather than growing old ones. In cached mode
 * the first change (WriteAt, CutTo or Clear) passes the whole chain to a new previous-value blob
 * and rebuilds from a copy of the bytes still needed. Commit releases that blob and Cancel swaps
 * its chain back in.
 */
#include "dataaccess/storage/Blob.h"

#include <algorithm>
#include <cstdlib>
#include <cstring>
#include <new>

#include "dataaccess/storage/StorageErrors.h"

namespace calvora {

namespace {
constexpr const char* kModule = "Blob";
// Every constructor reads this, so a change affects only blobs made afterwards.
uint32_t gDefaultPieceSize = TBlob::kDefaultPieceSize;
}  // namespace

uint32_t TBlob::DefaultPieceSize() {
  return gDefaultPieceSize;
}
void TBlob::SetDefaultPieceSize(uint32_t size) {
  // A size of 0 becomes 1.
  gDefaultPieceSize = size > 0 ? size : 1;
}

TBlob::TBlob(bool isUnicode) : pieceSize_(gDefaultPieceSize), isUnicode_(isUnicode) {}

TBlob::~TBlob() {
  // Destruction goes through Release(), which cannot throw; a broken mark
  // here would be the store's own fault and is not worth an abort.
  mark_ = 0;
  FreePieces();
  // The previous-value blob is held by reference, so it is released, not deleted.
  if (prev_) prev_->Release();
}

void TBlob::CheckValid() const {
  if (mark_ != kValidMark) throw EDAError("Invalid BLOB.");
}

void TBlob::SaveToRollback(uint32_t keep) {
  if (!cached_) throw EDAError("Blob must be in cached mode.");
  // The new blob takes over the whole chain, and each piece's owner is repointed so that FreePiece
  // and Cancel see the right blob.
  TBlob* rollback = new TBlob(isUnicode_);
  rollback->pieceSize_ = pieceSize_;
  rollback->first_ = first_;
  rollback->last_ = last_;
  for (TPieceHeader* p = first_; p; p = p->next)
    p->blob = rollback;
  first_ = last_ = nullptr;
  prev_ = rollback;
  // The change starts from the value as it was, so that a write into the
  // middle or a cut keeps the bytes it does not touch.
  for (TPieceHeader* p = rollback->first_; p && keep > 0; p = p->next) {
    // Each kept piece is copied into a new piece of exactly the copied length, with no spare
    // capacity. Example: pieces using 100 and 50 bytes with keep 120 give new pieces of 100 and
    // 20, and keep 0 copies nothing.
    uint32_t n = std::min(p->used, keep);
    if (n == 0) continue;
    TPieceHeader* copy = AppendPiece(n);
    std::memcpy(copy->Data(), p->Data(), n);
    copy->used = n;
    keep -= n;
  }
}

void TBlob::CheckCache(uint32_t keep) {
  // Only the first change of a cached run saves the old value; once prev_ is set, later changes
  // work on the copy directly.
  if (cached_ && !prev_) SaveToRollback(keep);
}

uint32_t TBlob::Size() {
  CheckValid();
  // Size walks the chain, so it costs one step per piece, and ReadAt and WriteAt call it each
  // time.
  uint32_t total = 0;
  for (TPieceHeader* p = first_; p; p = p->next)
    total += p->used;
  return total;
}

int TBlob::PieceCount() {
  CheckValid();
  int n = 0;
  for (TPieceHeader* p = first_; p; p = p->next)
    ++n;
  return n;
}

uint32_t TBlob::ReadAt(uint32_t pos, uint32_t count, void* dest) {
  CheckValid();
  if (!first_) return 0;
  uint32_t size = Size();
  if (pos > size) return 0;
  // A count of 0, or one running past the end, is cut to what remains. Example: pieces using 4 and
  // 6 bytes with pos 3 and count 5 copy one byte from the first piece at 3 and four from the
  // second at 0, and return 5.
  if (count == 0 || count > size - pos) count = size - pos;
  char* out = static_cast<char*>(dest);
  uint32_t done = 0;
  uint32_t start = 0;  // value position of the piece's first byte
  for (TPieceHeader* p = first_; p && done < count; p = p->next) {
    uint32_t end = start + p->used;
    if (pos + done < end) {
      uint32_t from = pos + done - start;
      uint32_t n = std::min(p->used - from, count - done);
      std::memcpy(out + done, p->Data() + from, n);
      done += n;
    }
    start = end;
  }
  return done;
}

TPieceHeader* TBlob::AppendPiece(uint32_t size) {
  // Header and data share one allocation, and Data() points just past the header.
  auto* piece = static_cast<TPieceHeader*>(std::malloc(sizeof(TPieceHeader) + size));
  if (!piece) throw std::bad_alloc();
  piece->blob = this;
  piece->size = size;
  piece->used = 0;
  piece->prev = last_;
  piece->next = nullptr;
  if (last_)
    last_->next = piece;
  else
    first_ = piece;
  last_ = piece;
  return piece;
}

uint32_t TBlob::WriteAt(uint32_t pos, uint32_t count, const void* source) {
  CheckValid();
  // UINT32_MAX keeps the whole old value in the copy, so the write lands on the full current
  // bytes.
  CheckCache(UINT32_MAX);
  uint32_t size = Size();
  // A pos past the end is moved to the end, so writes never leave a gap. A count of 0 returns that
  // position.
  if (pos > size) pos = size;
  if (count == 0) return pos;
  const char* in = static_cast<const char*>(source);
  uint32_t done = 0;
  uint32_t start = 0;
  for (TPieceHeader* p = first_; p && done < count; p = p->next) {
    // Inner pieces take writes over their used bytes only; the last one may
    // also fill its spare capacity.
    uint32_t room = p == last_ ? p->size : p->used;
    uint32_t at = pos + done;
    if (at < start + room) {
      uint32_t from = at - start;
      StorageAssert(from <= p->used, kModule);  // a write may not leave a gap
      uint32_t n = std::min(room - from, count - done);
      std::memcpy(p->Data() + from, in + done, n);
      p->used = std::max(p->used, from + n);
      done += n;
    }
    // start advances by the used bytes after the write, so it stays the value position of the next
    // piece.
    start += p->used;
  }
  while (done < count) {
    // The rest goes into new pieces, each with capacity min(pieceSize_, count), where count is the
    // whole write. Example: a last piece with capacity 8 and 5 used takes 3 bytes of a 6-byte
    // write at 5, a new 6-byte piece takes the other 3, and 11 is returned.
    TPieceHeader* p = AppendPiece(std::min(pieceSize_, count));
    uint32_t n = std::min(p->size, count - done);
    std::memcpy(p->Data(), in + done, n);
    p->used = n;
    done += n;
  }
  return pos + count;
}

void TBlob::CutTo(uint32_t size) {
  CheckValid();
  // Only the first |size| bytes are copied for the change to go on from.
  CheckCache(size);
  if (size == 0) {
    FreePieces();
    return;
  }
  uint32_t start = 0;
  // Pieces past the cut keep their memory with used set to 0, and ShrinkPieces frees them.
  // Example: pieces using 4, 6 and 5 cut to 7 become 4, 3 and 0.
  for (TPieceHeader* p = first_; p; p = p->next) {
    if (start >= size)
      p->used = 0;
    else if (start + p->used > size)
      p->used = size - start;
    start += p->used;
  }
}

void TBlob::ShrinkPieces() {
  CheckValid();
  TPieceHeader* p = first_;
  while (p) {
    // next is taken before the piece is freed or moved.
    TPieceHeader* next = p->next;
    if (p->used == 0) {
      FreePiece(p);
    } else if (p->used < p->size) {
      TPieceHeader* prev = p->prev;
      // realloc may move the piece, so both neighbours are relinked to the new address. If realloc
      // fails, the old piece stays whole and in place.
      auto* shrunk = static_cast<TPieceHeader*>(std::realloc(p, sizeof(TPieceHeader) + p->used));
      if (shrunk) {
        shrunk->size = shrunk->used;
        if (prev)
          prev->next = shrunk;
        else
          first_ = shrunk;
        if (next)
          next->prev = shrunk;
        else
          last_ = shrunk;
      }
    }
    p = next;
  }
}

void TBlob::FreePiece(TPieceHeader* piece) {
  StorageAssert(piece && piece->blob == this, kModule);
  if (piece->prev)
    piece->prev->next = piece->next;
  else
    first_ = piece->next;
  if (piece->next)
    piece->next->prev = piece->prev;
  else
    last_ = piece->prev;
  std::free(piece);
}

// Frees the chain without checking owners and without touching prev_; callers decide what becomes
// of the previous value.
void TBlob::FreePieces() {
  TPieceHeader* p = first_;
  while (p) {
    TPieceHeader* next = p->next;
    std::free(p);
    p = next;
  }
  first_ = last_ = nullptr;
}

void TBlob::Clear() {
  CheckValid();
  // In cached mode the old value goes to the previous-value blob, with nothing copied back.
  CheckCache(0);
  FreePieces();
}

std::string TBlob::AsString() {
  std::string value(Size(), '\0');
  if (!value.empty()) ReadAt(0, static_cast<uint32_t>(value.size()), value.data());
  return value;
}

void TBlob::SetAsString(std::string_view value) {
  // Clear runs first, so in cached mode the old value is saved once and WriteAt finds prev_
  // already set.
  Clear();
  if (!value.empty()) WriteAt(0, static_cast<uint32_t>(value.size()), value.data());
}

void TBlob::EnableCachedChange() {
  CheckValid();
  cached_ = true;
}

void TBlob::CommitCachedChange() {
  CheckValid();
  if (prev_) {
    prev_->Release();
    prev_ = nullptr;
  }
  cached_ = false;
}

void TBlob::CancelCachedChange() {
  CheckValid();
  if (prev_) {
    // The changed pieces are freed and the saved chain is moved back, so the previous-value blob
    // is empty when it is released.
    FreePieces();
    first_ = prev_->first_;
    last_ = prev_->last_;
    prev_->first_ = prev_->last_ = nullptr;
    for (TPieceHeader* p = first_; p; p = p->next)
      p->blob = this;
    prev_->Release();
    prev_ = nullptr;
  }
  cached_ = false;
}

TBlob* TBlob::TakePrevValue() {
  // cached_ stays set, so the next change saves the value again into a new previous-value blob.
  CheckValid();
  TBlob* prev = prev_;
  prev_ = nullptr;
  return prev;
}

}  // namespace calvora
