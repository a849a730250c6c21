/*
 * Hands out reference-counted byte buffers: requests up to 2000 bytes are carved from malloc'd
 * pages and recycled through one singly linked free list per 8-byte class, and larger ones get
 * their own malloc block. GetBuf chooses the class from the size and either pops a free buffer or
 * carves one from the current page. DisposeBuf reads the recorded size to send a released buffer
 * back to its class list or to free(). Pages are chained through their first pointer so that Clear
 * and the destructor can walk and free them. Large buffers are tracked in a set.
 */
#include "dataaccess/storage/StringHeap.h"

#include <cstdlib>
#include <cstring>
#include <new>

#include "dataaccess/storage/StorageErrors.h"

namespace calvora {

[[noreturn]] void AssertionFailure(const char* module) {
  throw EAssertionFailed(std::string("Assertion failure (") + module + ")");
}

void TSharedObject::Release() {
  StorageAssert(refCount_ > 0, "StringHeap");
  if (refCount_ == 1) {
    refCount_ = 0;
    delete this;
  } else {
    --refCount_;
  }
}

namespace {

// On a 64-bit host the link takes 8 bytes, which leaves 16376 bytes of each page for buffers.
constexpr int kLinkSize = sizeof(char*);  // page link and free-list link
constexpr int kPageFree = TStringHeap::kPageSize - kLinkSize;
// A page rest below this is given to the buffer just carved instead of being
// left as a sliver no class could use.
constexpr int kMinRest = 14;

char* LoadPtr(const char* at) {
  char* p;
  std::memcpy(&p, at, sizeof p);
  return p;
}
void StorePtr(char* at, char* p) {
  std::memcpy(at, &p, sizeof p);
}

// Rounds up to 8 bytes: sizes 1..8 give class 1, 2000 gives 250, and 2001 gives 251, which callers
// treat as large.
int ClassOf(uint32_t size) {
  return static_cast<int>((size + 7) / 8);
}

}  // namespace

TStringHeap::TStringHeap() = default;

// Large buffers survive Clear, so they are freed here; the set holds data pointers, hence the step
// back over the header.
TStringHeap::~TStringHeap() {
  Clear();
  for (char* buf : large_)
    std::free(buf - kHeaderSize);
}

uint32_t TStringHeap::BufSize(const char* buf) {
  uint32_t size;
  std::memcpy(&size, buf - kHeaderSize, sizeof size);
  return size;
}

uint16_t TStringHeap::RefWord(const char* buf) {
  uint16_t ref;
  std::memcpy(&ref, buf - 2, sizeof ref);
  return ref;
}

void TStringHeap::SetRef(char* buf, uint16_t ref) {
  std::memcpy(buf - 2, &ref, sizeof ref);
}

void TStringHeap::SetSize(char* buf, uint32_t size) {
  std::memcpy(buf - kHeaderSize, &size, sizeof size);
}

void TStringHeap::PushFree(char* buf, int cls) {
  SetRef(buf, kRefFree);
  StorePtr(buf, freeLists_[cls]);
  freeLists_[cls] = buf;
}

void TStringHeap::NewPage() {
  char* page = static_cast<char*>(std::malloc(kPageSize));
  if (!page) throw std::bad_alloc();
  StorePtr(page, page_);
  page_ = page;
  free_ = kPageFree;
}

// A popped free buffer keeps the size recorded when it was carved, which can exceed k*8 by an
// absorbed page rest.
char* TStringHeap::GetBuf(int64_t size) {
  if (size <= 0) return nullptr;
  empty_ = false;
  int64_t cls = (size + 7) / 8;
  if (cls > kClassCount) {
    if (size > UINT32_MAX - kHeaderSize) throw std::bad_alloc();
    char* block = static_cast<char*>(std::malloc(static_cast<size_t>(size) + kHeaderSize));
    if (!block) throw std::bad_alloc();
    char* buf = block + kHeaderSize;
    SetSize(buf, static_cast<uint32_t>(size));
    SetRef(buf, kRefFree + 1);
    large_.insert(buf);
    sysGetMem_ = true;
    return buf;
  }
  int k = static_cast<int>(cls);
  // A free buffer's reference word is 100, so the increment gives the single reference, 101.
  if (char* buf = freeLists_[k]) {
    freeLists_[k] = LoadPtr(buf);
    SetRef(buf, RefWord(buf) + 1);
    return buf;
  }
  // Example: a 13-byte request is class 2 and takes 16 data bytes plus the 6-byte header, 22 bytes
  // of page.
  int carved = k * 8 + kHeaderSize;
  if (!page_) {
    NewPage();
  } else if (carved > free_) {
    // The rest of the page becomes a free buffer of the largest class it holds.
    int restClass = (free_ - kHeaderSize) / 8;
    // Example: with 30 bytes left this gives class 3, a 24-byte buffer whose header fills the
    // other 6.
    if (restClass > 0) {
      char* rest = page_ + (kPageSize - free_) + kHeaderSize;
      SetSize(rest, static_cast<uint32_t>(restClass * 8));
      PushFree(rest, restClass);
    }
    NewPage();
  }
  char* buf = page_ + (kPageSize - free_) + kHeaderSize;
  uint32_t recorded = static_cast<uint32_t>(k * 8);
  free_ -= carved;
  if (free_ < kMinRest) {
    // The rest may not lift the buffer beyond the last class: its size
    // decides whether disposing gives it back to the system allocator.
    if (k < kClassCount) recorded += static_cast<uint32_t>(free_ / 8 * 8);
    // Example: if 10 bytes remain after a class 4 buffer, it records 40 and is later recycled as
    // class 5; a class 250 buffer stays at 2000 and the rest is lost.
    SetSize(buf, recorded);
    SetRef(buf, kRefFree + 1);
    NewPage();
    return buf;
  }
  SetSize(buf, recorded);
  SetRef(buf, kRefFree + 1);
  return buf;
}

void TStringHeap::DisposeBuf(char* buf) {
  if (!buf) return;
  uint16_t ref = RefWord(buf);
  if (ref <= kRefFree) throw EAssertionFailed("DisposeBuf failed");
  if (ref > kRefFree + 1) {
    SetRef(buf, ref - 1);
    return;
  }
  // Classification goes by the recorded size, so a buffer that absorbed a page rest joins the next
  // class up.
  int cls = ClassOf(BufSize(buf));
  if (cls > kClassCount) {
    large_.erase(buf);
    std::free(buf - kHeaderSize);
    return;
  }
  PushFree(buf, cls);
}

void TStringHeap::AddRefStr(char* buf) {
  uint16_t ref = RefWord(buf);
  // Refusing at 65535 keeps the word from wrapping around to read as free; at most 65435
  // references fit.
  if (ref <= kRefFree || ref == UINT16_MAX) throw EAssertionFailed("AddRefStr failed");
  SetRef(buf, ref + 1);
}

char* TStringHeap::CopyStr(std::string_view text, bool trim) {
  if (trim) {
    size_t n = text.size();
    while (n > 0 && text[n - 1] == ' ')
      --n;
    text = text.substr(0, n);
  }
  if (text.empty()) return nullptr;
  char* buf = GetBuf(static_cast<int64_t>(text.size()) + 1);
  std::memcpy(buf, text.data(), text.size());
  buf[text.size()] = '\0';
  return buf;
}

char* TStringHeap::CopyWideStr(std::u16string_view text, bool trim) {
  if (trim) {
    size_t n = text.size();
    while (n > 0 && text[n - 1] == u' ')
      --n;
    text = text.substr(0, n);
  }
  if (text.empty()) return nullptr;
  size_t bytes = (text.size() + 1) * sizeof(char16_t);
  char* buf = GetBuf(static_cast<int64_t>(bytes));
  std::memcpy(buf, text.data(), bytes - sizeof(char16_t));
  std::memset(buf + bytes - sizeof(char16_t), 0, sizeof(char16_t));
  return buf;
}

char* TStringHeap::ReplaceStr(char* old, std::string_view text, bool trim) {
  // Copying before disposing matters when `text` lies inside `old`: a last DisposeBuf writes a
  // free-list link over its first bytes.
  char* buf = CopyStr(text, trim);
  DisposeBuf(old);
  return buf;
}

void TStringHeap::Clear() {
  // empty_ is cleared by every GetBuf with a positive size, large ones included, so this skips
  // only a heap that gave out nothing since the last Clear.
  if (empty_) return;
  while (page_) {
    char* prev = LoadPtr(page_);
    std::free(page_);
    page_ = prev;
  }
  // Every small buffer handed out earlier now points into freed memory; page_ is null, so the next
  // small GetBuf starts a fresh page.
  free_ = 0;
  for (char*& head : freeLists_)
    head = nullptr;
  empty_ = true;
  sysGetMem_ = false;
}

}  // namespace calvora
