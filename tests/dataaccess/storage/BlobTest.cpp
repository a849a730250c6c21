/*
 * Checks the behaviour of TBlob, a byte value kept in a chain of pieces reached from FirstPiece
 * through next. Each piece records its capacity in size and its filled bytes in used. Writes fill
 * spare room in the last piece before adding pieces, reads and writes clamp positions to the
 * value's size, and CutTo and ShrinkPieces trim the chain. A cached change keeps a copy of the
 * value from before the first change until that change is cancelled, committed or taken. BlobRef
 * holds one reference and releases it at the end of its scope.
 */
#include "dataaccess/storage/Blob.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "dataaccess/storage/StorageErrors.h"

namespace calvora {
namespace {

// Owns a blob through its reference.
struct BlobRef {
  TBlob* blob;
  // A pieceSize of 0 keeps the blob's default piece size.
  explicit BlobRef(uint32_t pieceSize = 0) : blob(new TBlob()) {
    if (pieceSize) blob->SetPieceSize(pieceSize);
  }
  ~BlobRef() { blob->Release(); }
  TBlob* operator->() { return blob; }
};

// Lists the used byte count of each piece, in chain order.
std::vector<uint32_t> Used(TBlob* blob) {
  std::vector<uint32_t> used;
  for (TPieceHeader* p = blob->FirstPiece(); p; p = p->next)
    used.push_back(p->used);
  return used;
}

TEST(BlobTest, DefaultPieceFillsSixtyFourKilobytes) {
  // The default piece size leaves room for the header, so a whole piece comes to 65536 bytes.
  EXPECT_EQ(TBlob::kDefaultPieceSize + sizeof(TPieceHeader), 65536u);
  BlobRef b;
  EXPECT_EQ(b->PieceSize(), TBlob::kDefaultPieceSize);
}

TEST(BlobTest, WriteBeyondSizeStartsAtSize) {
  BlobRef b;
  // On an empty blob the write starts at 0, not 5. The result is the end offset of the written
  // bytes.
  EXPECT_EQ(b->WriteAt(5, 10, "0123456789"), 10u);
  EXPECT_EQ(b->AsString(), "0123456789");
  // Position 100 is past the size of 10, so the bytes land at 10 and the end offset is 12.
  EXPECT_EQ(b->WriteAt(100, 2, "ab"), 12u);
  EXPECT_EQ(b->AsString(), "0123456789ab");
}

TEST(BlobTest, NewPiecesTakeMinOfPieceSizeAndWholeWrite) {
  BlobRef b(8);
  b->WriteAt(0, 20, "abcdefghijklmnopqrst");
  // Twenty bytes with a piece size of 8 make two full pieces, then a third piece of capacity 8
  // holding 4.
  EXPECT_EQ(Used(b.blob), (std::vector<uint32_t>{8, 8, 4}));
  // The last piece's spare capacity (8 - 4) is filled first.
  b->WriteAt(20, 3, "UVW");
  EXPECT_EQ(Used(b.blob), (std::vector<uint32_t>{8, 8, 7}));
  BlobRef small(100);
  small->WriteAt(0, 3, "abc");
  EXPECT_EQ(small->FirstPiece()->size, 3u);  // count of the write, not the setting
}

TEST(BlobTest, OverwriteAcrossPiecesKeepsLength) {
  BlobRef b(4);
  b->WriteAt(0, 10, "0123456789");
  // Five bytes at position 2 span the first two 4-byte pieces. The end offset is 7 and the size
  // stays 10.
  EXPECT_EQ(b->WriteAt(2, 5, "ABCDE"), 7u);
  EXPECT_EQ(b->AsString(), "01ABCDE789");
  EXPECT_EQ(b->Size(), 10u);
}

TEST(BlobTest, ReadAtCases) {
  BlobRef b(4);
  b->WriteAt(0, 10, "0123456789");
  struct Case {
    uint32_t pos, count;
    std::string expected;
  };
  // A count of 0 reads to the end, and reads stop at the size: position 8 with count 10 gives two
  // bytes. Any position at or past the size reads nothing.
  const Case cases[] = {{0, 0, "0123456789"}, {3, 4, "3456"}, {8, 10, "89"},
                        {10, 0, ""},          {11, 3, ""},    {2, 1, "2"}};
  for (const Case& c : cases) {
    char buf[16] = {};
    uint32_t n = b->ReadAt(c.pos, c.count, buf);
    EXPECT_EQ(std::string(buf, n), c.expected) << c.pos << "," << c.count;
  }
  BlobRef empty;
  char buf[4];
  EXPECT_EQ(empty->ReadAt(0, 0, buf), 0u);
}

TEST(BlobTest, CutToAndShrinkPieces) {
  BlobRef b(10);
  for (int i = 0; i < 3; ++i)
    b->WriteAt(b->Size(), 10, "abcdefghij");
  ASSERT_EQ(Used(b.blob), (std::vector<uint32_t>{10, 10, 10}));
  // Cutting to 15 keeps all three pieces and empties the ones past the cut.
  b->CutTo(15);
  EXPECT_EQ(Used(b.blob), (std::vector<uint32_t>{10, 5, 0}));
  EXPECT_EQ(b->AsString(), "abcdefghijabcde");
  // Frees the empty piece and trims the partly used one so that its capacity equals its used
  // count.
  b->ShrinkPieces();
  EXPECT_EQ(Used(b.blob), (std::vector<uint32_t>{10, 5}));
  EXPECT_EQ(b->FirstPiece()->next->size, 5u);
  // A write past a shrunk piece appends a new one.
  b->WriteAt(15, 2, "XY");
  EXPECT_EQ(b->AsString(), "abcdefghijabcdeXY");
  b->CutTo(0);
  EXPECT_EQ(b->PieceCount(), 0);
}

TEST(BlobTest, FreePieceOfAnotherBlobFailsCheck) {
  BlobRef a, b;
  a->WriteAt(0, 1, "a");
  // A piece must belong to the blob that frees it.
  EXPECT_THROW(b->FreePiece(a->FirstPiece()), EAssertionFailed);
}

TEST(BlobTest, CachedChangeStartsFromACopyOfTheValue) {
  // The previous value is kept whole, and the change itself starts from the
  // value as it was: a write into the middle keeps the bytes around it.
  struct Step {
    const char* name;
    void (*change)(TBlob*);
    std::string after;
  };
  const Step steps[] = {
      {"write at start", [](TBlob* b) { b->WriteAt(0, 3, "new"); }, "new3456789"},
      {"write inside", [](TBlob* b) { b->WriteAt(4, 2, "XY"); }, "0123XY6789"},
      {"write at end", [](TBlob* b) { b->WriteAt(10, 2, "XY"); }, "0123456789XY"},
      {"cut", [](TBlob* b) { b->CutTo(2); }, "01"},
      {"clear", [](TBlob* b) { b->Clear(); }, ""},
      {"replace", [](TBlob* b) { b->SetAsString("other"); }, "other"},
  };
  // A piece size of 3 spreads the ten bytes over four pieces, while 100 keeps them in one. Each
  // change is therefore checked both within a piece and across pieces.
  for (uint32_t pieceSize : {3u, 100u}) {
    for (const Step& s : steps) {
      BlobRef b(pieceSize);
      b->SetAsString("0123456789");
      b->EnableCachedChange();
      s.change(b.blob);
      EXPECT_EQ(b->AsString(), s.after) << s.name << " " << pieceSize;
      ASSERT_NE(b->PrevValue(), nullptr) << s.name;
      EXPECT_EQ(b->PrevValue()->AsString(), "0123456789") << s.name;
      b->WriteAt(b->Size(), 1, "!");  // later changes keep the first copy
      EXPECT_EQ(b->PrevValue()->AsString(), "0123456789") << s.name;
      // Cancelling puts the copied value back, drops the copy and ends the cached change.
      b->CancelCachedChange();
      EXPECT_EQ(b->AsString(), "0123456789") << s.name;
      EXPECT_EQ(b->PrevValue(), nullptr);
      EXPECT_FALSE(b->CachedChange());
    }
  }
}

TEST(BlobTest, CommitDropsPreviousValue) {
  BlobRef b;
  b->SetAsString("old");
  b->EnableCachedChange();
  b->SetAsString("new");
  // Commit keeps the new value and drops the copy. Later changes are no longer cached.
  b->CommitCachedChange();
  EXPECT_EQ(b->AsString(), "new");
  EXPECT_EQ(b->PrevValue(), nullptr);
  b->SetAsString("newer");  // no longer cached: no copy
  EXPECT_EQ(b->PrevValue(), nullptr);
}

TEST(BlobTest, PreviousValueInheritsUnicodeFlag) {
  // true sets the Unicode flag, which the copy must carry over.
  TBlob* b = new TBlob(true);
  b->SetAsString("x");
  b->EnableCachedChange();
  b->SetAsString("y");
  EXPECT_TRUE(b->PrevValue()->IsUnicode());
  // TakePrevValue hands the copy to the caller, who must then release it as well as the blob.
  TBlob* prev = b->TakePrevValue();
  EXPECT_EQ(b->PrevValue(), nullptr);
  EXPECT_EQ(prev->AsString(), "x");
  prev->Release();
  b->Release();
}

}  // namespace
}  // namespace calvora
