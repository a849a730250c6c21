/*
 * Checks LineList, the line container the merge works on: how SetText splits raw bytes into lines,
 * how lines are edited and copied between lists, and how they are written back. CR LF, a lone LF
 * or a lone CR each end a line, and a final line end adds no line. Bytes other than CR and LF pass
 * through untouched, NUL included. Writing puts CR LF after every line, whatever ending the line
 * was read with.
 */
#include "app/LineList.h"

#include <gtest/gtest.h>

#include "platform/Exception.h"
#include "testing/FaultyFileSystem.h"
#include "testing/TempDir.h"

namespace calvora {
namespace {

using Lines = std::vector<std::string>;

struct SplitCase {
  const char* name;
  std::string bytes;
  Lines expected;
};

// Test listings show the case name, not the bytes of the case.
void PrintTo(const SplitCase& c, std::ostream* out) {
  *out << c.name;
}

class LineListSplit : public ::testing::TestWithParam<SplitCase> {};

TEST_P(LineListSplit, SplitsLikeATextFile) {
  LineList list;
  list.SetText(GetParam().bytes);
  EXPECT_EQ(list.Lines(), GetParam().expected);
}

// The last argument names each instantiation after its case, so a failure reads as a case name
// such as LoneCr rather than an index.
INSTANTIATE_TEST_SUITE_P(
    Cases, LineListSplit,
    ::testing::Values(SplitCase{"Empty", "", {}}, SplitCase{"NoFinalLineEnd", "a\r\nb", {"a", "b"}},
                      SplitCase{"FinalCrLfAddsNoLine", "a\r\nb\r\n", {"a", "b"}},
                      SplitCase{"LoneLf", "a\nb\n", {"a", "b"}},
                      SplitCase{"LoneCr", "a\rb\r", {"a", "b"}},
                      SplitCase{"MixedEnds", "a\r\nb\nc\rd", {"a", "b", "c", "d"}},
                      SplitCase{"LfCrIsTwoEnds", "a\n\rb", {"a", "", "b"}},
                      SplitCase{"EmptyLinesKept", "\r\n\r\nx\r\n\r\n", {"", "", "x", ""}},
                      SplitCase{"OnlyLineEnd", "\r\n", {""}},
                      SplitCase{"CrCrLf", "a\r\r\nb", {"a", "", "b"}},
                      SplitCase{"BytesPassThrough",
                                std::string("\x80\xff\0\x87\r\n", 6),
                                {std::string("\x80\xff\0\x87", 4)}}),
    [](const auto& info) { return std::string(info.param.name); });

TEST(LineList, OnlyCrLineEndsStayLinear) {
  // Many lines separated by CR only: each search must not rescan the rest.
  std::string bytes;
  for (int i = 0; i < 200000; ++i)
    bytes += "x\r";
  LineList list;
  list.SetText(bytes);
  // The count is 200000, not 200001, because the final CR adds no empty line.
  EXPECT_EQ(list.Count(), 200000u);
}

TEST(LineList, PutAddAndLast) {
  LineList list;
  // Last on an empty list answers an empty text rather than failing.
  EXPECT_EQ(list.Last(), "");
  list.SetText("a\r\nb\r\n");
  list.Put(1, "changed");
  list.Put(1, "again");
  list.Add("c");
  EXPECT_EQ(list.Lines(), (Lines{"a", "again", "c"}));
  EXPECT_EQ(list.Last(), "c");
  EXPECT_EQ(list.Text(), "a\r\nagain\r\nc\r\n");
}

TEST(LineList, SaveWritesCrLfAfterEveryLineAndLoadsBack) {
  testing::TempDir dir;
  LineList list;
  // Ten bytes, with a high byte, a lone LF and no final line end; once saved they are 13 bytes,
  // because each of the three lines gets CR LF.
  list.SetText(std::string("A\xe0\r\nlast\nx", 10));
  const auto path = dir / "out.txt";
  list.SaveToFile(FileSystem::Default(), path);
  EXPECT_EQ(testing::TempDir::Read(path), std::string("A\xe0\r\nlast\r\nx\r\n", 13));
  LineList loaded;
  loaded.LoadFromFile(FileSystem::Default(), path);
  EXPECT_EQ(loaded.Lines(), list.Lines());
}

TEST(LineList, LargeLinesAreWrittenWhole) {
  testing::TempDir dir;
  LineList list;
  list.Add(std::string(3 << 20, 'x'));
  list.Add("y");
  const auto path = dir / "big.txt";
  list.SaveToFile(FileSystem::Default(), path);
  EXPECT_EQ(testing::TempDir::Read(path), std::string(3 << 20, 'x') + "\r\ny\r\n");
}

class MemoryFile : public WritableFile {
 public:
  std::string bytes;
  void Append(std::string_view piece) override { bytes.append(piece); }
  void Close() override {}
};

TEST(LineList, LinesSharedFromAnotherListKeepTheirBytesAndTypes) {
  LineList source;
  // The source lines are A1, "J2    ", B3, C4 and one empty line; the second CR LF of the final
  // pair ends that empty line.
  source.SetText("A1\r\nJ2    \r\nB3\nC4\r\n\r\n");
  LineList copy;
  copy.AddFrom(source, 0);
  copy.AddFrom(source, 1, 2);  // a prefix: written with its own CR LF
  copy.AddFrom(source, 2);     // a line that ended in a lone LF
  copy.AddFrom(source, 3);
  copy.AddFrom(source, 4);
  // A length of 0 takes an empty prefix, so the copy gets a second empty line.
  copy.AddFrom(source, 1, 0);
  copy.Add("Z");
  copy.Put(3, "X9");
  EXPECT_EQ(copy.Lines(), (Lines{"A1", "J2", "B3", "X9", "", "", "Z"}));
  // FirstByte answers -1 for an empty line and otherwise the first byte as an int.
  EXPECT_EQ((std::vector<int>{copy.FirstByte(0), copy.FirstByte(1), copy.FirstByte(3),
                              copy.FirstByte(4), copy.FirstByte(5), copy.FirstByte(6)}),
            (std::vector<int>{'A', 'J', 'X', -1, -1, 'Z'}));
  MemoryFile file;
  copy.WriteTo(file);
  EXPECT_EQ(file.bytes, "A1\r\nJ2\r\nB3\r\nX9\r\n\r\n\r\nZ\r\n");
  EXPECT_EQ(file.bytes, copy.Text());
}

TEST(LineList, FailedLoadKeepsContent) {
  testing::FaultyFileSystem fs;
  fs.failRead = true;
  testing::TempDir dir;
  LineList list;
  list.Add("kept");
  // The faulty file system fails the read, LoadFromFile throws EFOpenError, and the list keeps the
  // line it held before.
  EXPECT_THROW(list.LoadFromFile(fs, dir.Write("in.txt", "new\r\n")), EFOpenError);
  EXPECT_EQ(list.Lines(), Lines{"kept"});
}

}  // namespace
}  // namespace calvora
