#include "dataaccess/storage/StringHeap.h"

#include <gtest/gtest.h>

#include <cstring>
#include <vector>

#include "dataaccess/storage/StorageErrors.h"

namespace calvora {
namespace {

TEST(StringHeapTest, SizeClassesAndLargeBoundary) {
  struct Case {
    int size;
    uint32_t bufSize;
    bool large;
  };
  const Case cases[] = {
      {1, 8, false},       {8, 8, false},      {9, 16, false},
      {2000, 2000, false}, {2001, 2001, true}, {100000, 100000, true},
  };
  for (const Case& c : cases) {
    TStringHeap heap;
    char* buf = heap.GetBuf(c.size);
    ASSERT_NE(buf, nullptr) << c.size;
    EXPECT_EQ(TStringHeap::BufSize(buf), c.bufSize) << c.size;
    EXPECT_EQ(TStringHeap::RefWord(buf), 101) << c.size;
    EXPECT_EQ(heap.HasLargeBuffers(), c.large) << c.size;
    std::memset(buf, 'x', c.size);  // the whole size is usable
    heap.DisposeBuf(buf);
  }
}

TEST(StringHeapTest, ZeroOrNegativeSizeGivesNone) {
  TStringHeap heap;
  EXPECT_EQ(heap.GetBuf(0), nullptr);
  EXPECT_EQ(heap.GetBuf(-5), nullptr);
  EXPECT_TRUE(heap.Empty());
  heap.DisposeBuf(nullptr);  // ignored
}

TEST(StringHeapTest, FreedBufferIsReusedBySameClass) {
  TStringHeap heap;
  char* a = heap.GetBuf(10);
  char* keep = heap.GetBuf(10);
  heap.DisposeBuf(a);
  EXPECT_EQ(TStringHeap::RefWord(a), 100);
  EXPECT_NE(heap.GetBuf(30), a);  // another class does not take it
  char* b = heap.GetBuf(16);      // same class 2
  EXPECT_EQ(b, a);
  EXPECT_EQ(TStringHeap::RefWord(b), 101);
  heap.DisposeBuf(keep);
}

TEST(StringHeapTest, AddRefKeepsBufferUntilLastDispose) {
  TStringHeap heap;
  char* buf = heap.CopyStr("shared");
  heap.AddRefStr(buf);
  EXPECT_EQ(TStringHeap::RefWord(buf), 102);
  heap.DisposeBuf(buf);
  EXPECT_EQ(TStringHeap::RefWord(buf), 101);
  EXPECT_STREQ(buf, "shared");
  heap.DisposeBuf(buf);
  EXPECT_EQ(TStringHeap::RefWord(buf), 100);
  EXPECT_THROW(heap.DisposeBuf(buf), EAssertionFailed);
  try {
    heap.AddRefStr(buf);
    FAIL();
  } catch (const EAssertionFailed& e) {
    EXPECT_STREQ(e.what(), "AddRefStr failed");
  }
  try {
    heap.DisposeBuf(buf);
    FAIL();
  } catch (const EAssertionFailed& e) {
    EXPECT_STREQ(e.what(), "DisposeBuf failed");
  }
}

TEST(StringHeapTest, CopyStrTrimsOnlyBlanksAndTerminates) {
  TStringHeap heap;
  struct Case {
    const char* text;
    bool trim;
    const char* expected;  // nullptr: no buffer
  };
  const Case cases[] = {
      {"abc  ", true, "abc"}, {"abc  ", false, "abc  "}, {"abc\t", true, "abc\t"},
      {"   ", true, nullptr}, {"", false, nullptr},      {" a", true, " a"},
  };
  for (const Case& c : cases) {
    char* buf = heap.CopyStr(c.text, c.trim);
    if (!c.expected) {
      EXPECT_EQ(buf, nullptr) << c.text;
      continue;
    }
    ASSERT_NE(buf, nullptr);
    EXPECT_STREQ(buf, c.expected);
    EXPECT_GE(TStringHeap::BufSize(buf), std::strlen(c.expected) + 1);
    heap.DisposeBuf(buf);
  }
}

TEST(StringHeapTest, WideCopyHasWideTerminator) {
  TStringHeap heap;
  char* buf = heap.CopyWideStr(u"ab  ", true);
  ASSERT_NE(buf, nullptr);
  char16_t chars[3];
  std::memcpy(chars, buf, sizeof chars);
  EXPECT_EQ(chars[0], u'a');
  EXPECT_EQ(chars[1], u'b');
  EXPECT_EQ(chars[2], 0);
  EXPECT_EQ(heap.CopyWideStr(u"  ", true), nullptr);
  heap.DisposeBuf(buf);
}

TEST(StringHeapTest, ReplaceStrDisposesOld) {
  TStringHeap heap;
  char* old = heap.CopyStr("first");
  char* now = heap.ReplaceStr(old, "second value");
  EXPECT_STREQ(now, "second value");
  EXPECT_EQ(TStringHeap::RefWord(old), 100);
  heap.DisposeBuf(now);
}

TEST(StringHeapTest, PageRestBecomesFreeBufferAndPagesFillUp) {
  TStringHeap heap;
  // Carve 2000-byte buffers until a page runs out; the rest of the page
  // must come back as a free buffer of the largest class it holds.
  std::vector<char*> bufs;
  for (int i = 0; i < 9; ++i)  // the ninth starts the second page
    bufs.push_back(heap.GetBuf(2000));
  for (size_t i = 1; i < 8; ++i) {
    EXPECT_EQ(bufs[i] - bufs[i - 1], 2006);  // carved one after another
  }
  // The rest of the first page (16376 - 8 * 2006 = 328 bytes) is a free
  // buffer of class (328 - 6) / 8 = 40, handed out to a 320-byte request.
  char* rest = heap.GetBuf(320);
  EXPECT_EQ(TStringHeap::BufSize(rest), 320u);
  EXPECT_EQ(rest, bufs[7] + 2000 + 6);
}

TEST(StringHeapTest, SmallPageRestJoinsTheLastBuffer) {
  TStringHeap heap;
  // 16376 free bytes; 2006 * 8 = 16048 leaves 328; a 312-byte request takes
  // 318 and leaves 10 (< 14), which joins it rounded down to 8.
  for (int i = 0; i < 8; ++i)
    heap.GetBuf(2000);
  char* last = heap.GetBuf(312);
  EXPECT_EQ(TStringHeap::BufSize(last), 320u);
  char* next = heap.GetBuf(8);      // from a new page
  EXPECT_NE(next, last + 320 + 6);  // not carved after it
}

TEST(StringHeapTest, PageRestJoiningALargestClassBufferKeepsItInThePage) {
  TStringHeap heap;
  // 16376 - 7 * 2006 - 318 = 2016 free bytes: a 2000-byte buffer takes 2006
  // and leaves 10 (< 14), which would raise it to 2008 bytes, beyond the
  // last class. It must still go back to the page's free list, not to the
  // system allocator.
  for (int i = 0; i < 7; ++i)
    heap.GetBuf(2000);
  heap.GetBuf(312);
  char* last = heap.GetBuf(2000);
  EXPECT_FALSE(heap.HasLargeBuffers());
  EXPECT_GE(TStringHeap::BufSize(last), 2000u);
  heap.DisposeBuf(last);
  EXPECT_EQ(TStringHeap::RefWord(last), 100);
  EXPECT_EQ(heap.GetBuf(1999), last);  // recycled by its class
}

TEST(StringHeapTest, ClearDropsPagesButNotLargeBuffers) {
  TStringHeap heap;
  char* small = heap.CopyStr("small");
  (void)small;
  std::string longText(3000, 'L');
  char* large = heap.CopyStr(longText);
  EXPECT_TRUE(heap.HasLargeBuffers());
  heap.Clear();
  EXPECT_TRUE(heap.Empty());
  EXPECT_FALSE(heap.HasLargeBuffers());
  EXPECT_EQ(std::string(large), longText);  // still valid
  heap.DisposeBuf(large);
  heap.Clear();  // nothing happens on an empty heap
  EXPECT_TRUE(heap.Empty());
}

class Counted : public TSharedObject {
 public:
  explicit Counted(int* destroyed) : destroyed_(destroyed) {}
  ~Counted() override { ++*destroyed_; }

 private:
  int* destroyed_;
};

TEST(SharedObjectTest, LastReleaseDestroys) {
  int destroyed = 0;
  auto* object = new Counted(&destroyed);
  EXPECT_EQ(object->RefCount(), 1);
  object->AddRef();
  object->Release();
  EXPECT_EQ(destroyed, 0);
  object->Release();
  EXPECT_EQ(destroyed, 1);
}

}  // namespace
}  // namespace calvora
