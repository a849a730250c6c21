// TBlob: a long value of a stored record (LONG, LONG RAW, memo), held as a
// chain of pieces so that growing it never moves what is already there.
// Shared between record copies by reference count. During a cached change the
// value before the change moves to a previous-value blob on the first change,
// so that cancelling can give it back; the change itself starts from a copy
// of that value. Used by one thread at a time.
#pragma once

#include <cstdint>
#include <string>
#include <string_view>

#include "dataaccess/storage/StringHeap.h"

namespace calvora {

class TBlob;

// One piece of a blob: this header, then `size` bytes of which `used` belong
// to the value.
struct TPieceHeader {
  TBlob* blob;         // owning blob
  uint32_t size;       // capacity of the data that follows
  uint32_t used;       // bytes of the value held here
  TPieceHeader* prev;  // previous piece, or nullptr
  TPieceHeader* next;  // next piece, or nullptr
  char* Data() { return reinterpret_cast<char*>(this + 1); }
};

class TBlob : public TSharedObject {
 public:
  // With the header a full piece takes 64 KB.
  static constexpr uint32_t kDefaultPieceSize = 65536 - sizeof(TPieceHeader);
  static constexpr uint8_t kValidMark = 0xDD;

  explicit TBlob(bool isUnicode = false);

  // The piece size of new pieces, for every blob made from now on.
  static uint32_t DefaultPieceSize();
  static void SetDefaultPieceSize(uint32_t size);

  bool IsUnicode() const { return isUnicode_; }
  uint32_t PieceSize() const { return pieceSize_; }
  void SetPieceSize(uint32_t size) { pieceSize_ = size > 0 ? size : 1; }

  // Total of the used bytes of all pieces.
  uint32_t Size();
  // Copies up to `count` bytes from `pos` on (0 = all) into `dest` and returns
  // how many were copied; 0 without pieces or with `pos` beyond the size.
  uint32_t ReadAt(uint32_t pos, uint32_t count, void* dest);
  // Writes `count` bytes at `pos` (moved back to the size when beyond it) and
  // returns the end position of the write.
  uint32_t WriteAt(uint32_t pos, uint32_t count, const void* source);
  // Cuts the value to `size` bytes; 0 frees every piece.
  void CutTo(uint32_t size);
  // Trims every piece's capacity to its used bytes; frees empty pieces.
  void ShrinkPieces();
  // Frees every piece; the value becomes empty.
  void Clear();

  // The whole value, and replacing it.
  std::string AsString();
  void SetAsString(std::string_view value);

  // Cached change: from EnableCachedChange() on, the first change hands the
  // value over to a previous-value blob and goes on from a copy of it. Commit
  // drops the previous value, Cancel puts it back. In a stored record a
  // cached change lasts as long as the edit that made it (see MemData.h).
  void EnableCachedChange();
  void CommitCachedChange();
  void CancelCachedChange();
  bool CachedChange() const { return cached_; }
  TBlob* PrevValue() const { return prev_; }
  // Hands the previous-value blob (with its reference) to the caller and
  // forgets it.
  TBlob* TakePrevValue();

  TPieceHeader* FirstPiece() { return first_; }
  int PieceCount();
  // Frees one piece; it must belong to this blob.
  void FreePiece(TPieceHeader* piece);

 protected:
  ~TBlob() override;

 private:
  void CheckValid() const;
  // Hands the value to the previous-value blob when due, keeping the first
  // `keep` bytes of it for the change to go on from.
  void CheckCache(uint32_t keep);
  void SaveToRollback(uint32_t keep);
  void FreePieces();
  TPieceHeader* AppendPiece(uint32_t size);

  TPieceHeader* first_ = nullptr;
  TPieceHeader* last_ = nullptr;
  TBlob* prev_ = nullptr;
  uint32_t pieceSize_;
  bool cached_ = false;
  bool isUnicode_;
  uint8_t mark_ = kValidMark;
};

}  // namespace calvora
