// Reference-counted objects and the string heap of the record store.
//
// TStringHeap hands out short byte buffers carved from 16 KB pages in 250 size
// classes of 8 bytes each (8 to 2000 bytes) and recycles them per class; a
// whole heap is released at once by Clear(). Larger buffers are allocated one
// by one. Every buffer carries a reference word so that record copies can
// share a text. Used by one thread at a time; there is no locking.
//
// Layout of a small buffer inside a page (all values in host byte order):
//   uint32  size   the buffer's data bytes (its class x 8, plus any page rest)
//   uint16  ref    100 + number of references; 100 while the buffer is free
//   data           `size` bytes; a free buffer keeps the next free buffer of
//                  its class in its first pointer-sized bytes
// A page starts with a pointer to the previous page. A large buffer has the
// same 6-byte header in front of its data.
#pragma once

#include <cstddef>
#include <cstdint>
#include <string_view>
#include <unordered_set>

namespace calvora {

// A reference count that starts at 1. Release() destroys the object when the
// last reference goes.
class TSharedObject {
 public:
  TSharedObject() = default;
  TSharedObject(const TSharedObject&) = delete;
  TSharedObject& operator=(const TSharedObject&) = delete;

  void AddRef() { ++refCount_; }
  // Drops one reference; destroys the object at the last one.
  void Release();
  int RefCount() const { return refCount_; }

 protected:
  virtual ~TSharedObject() = default;

 private:
  int refCount_ = 1;
};

class TStringHeap {
 public:
  static constexpr int kPageSize = 16384;
  static constexpr int kClassCount = 250;
  static constexpr int kMaxSmallSize = kClassCount * 8;  // 2000
  static constexpr int kHeaderSize = 6;                  // size + reference word
  static constexpr uint16_t kRefFree = 100;

  TStringHeap();
  ~TStringHeap();
  TStringHeap(const TStringHeap&) = delete;
  TStringHeap& operator=(const TStringHeap&) = delete;

  // A buffer of at least `size` bytes with one reference, or nullptr for a
  // size of 0 or less.
  char* GetBuf(int64_t size);
  // Drops one reference and recycles the buffer at the last one. nullptr is
  // ignored. Raises EAssertionFailed("DisposeBuf failed") for a free buffer.
  void DisposeBuf(char* buf);
  // Adds a reference. Raises EAssertionFailed("AddRefStr failed") for a free
  // buffer.
  void AddRefStr(char* buf);
  // A NUL-terminated copy of `text`; with `trim`, trailing blanks (code 32)
  // are left out. An empty result gives nullptr.
  char* CopyStr(std::string_view text, bool trim = false);
  // The same with 16-bit characters and a 16-bit terminator.
  char* CopyWideStr(std::u16string_view text, bool trim = false);
  // CopyStr(text, trim), then DisposeBuf(old).
  char* ReplaceStr(char* old, std::string_view text, bool trim = false);
  // Frees every page at once and empties the free lists. Large buffers stay
  // valid until disposed (or until the heap goes).
  void Clear();

  bool Empty() const { return empty_; }
  bool HasLargeBuffers() const { return sysGetMem_; }

  // The data bytes a buffer offers (its class x 8 for small ones) and its
  // reference word; for tests and checks.
  static uint32_t BufSize(const char* buf);
  static uint16_t RefWord(const char* buf);

 private:
  void NewPage();
  static void SetRef(char* buf, uint16_t ref);
  static void SetSize(char* buf, uint32_t size);
  void PushFree(char* buf, int cls);

  char* freeLists_[kClassCount + 1] = {};  // index = class, 1..250
  char* page_ = nullptr;                   // current page, linked to older ones
  int free_ = 0;                           // free bytes left in the current page
  bool empty_ = true;
  bool sysGetMem_ = false;
  std::unordered_set<char*> large_;  // live large buffers (data pointers)
};

}  // namespace calvora
