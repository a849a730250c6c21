/*
 * Pins down MergeFiles, which builds a result list from a Vantor list and a Quelda list of records
 * whose first byte gives the type. The cases show which types each side contributes and in what
 * order, how J lines are cut and joined, and how the last lines of both inputs make one closing
 * tail line. Merge builds both lists from plain lines and returns the result's lines. Record and
 * Patterned make lines whose length and positions can be checked byte by byte.
 */
#include "app/MergeFiles.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

namespace calvora {
namespace {

using Lines = std::vector<std::string>;

LineList ListOf(const Lines& lines) {
  LineList list;
  for (const auto& line : lines)
    list.Add(line);
  return list;
}

Lines Merge(const Lines& vantor, const Lines& quelda) {
  LineList v = ListOf(vantor), q = ListOf(quelda), result;
  MergeFiles(v, q, result);
  return result.Lines();
}

// A complete record: |content| padded with blanks to 1897 bytes, then 'A'.
std::string Record(const std::string& content) {
  std::string line = content;
  // resize pads short content and cuts content longer than 1897 bytes, so every Record is 1898
  // bytes.
  line.resize(1897, ' ');
  return line + "A";
}

// |length| bytes starting with |type|, the rest a repeating pattern that
// makes every position recognisable.
std::string Patterned(char type, size_t length, char base = 'a') {
  std::string line(1, type);
  for (size_t i = 1; i < length; ++i)
    line.push_back(static_cast<char>(base + i % 26));
  return line;
}

struct SelectionCase {
  const char* name;
  Lines vantor;
  Lines quelda;
  Lines expectedBeforeTail;
};

// Test listings show the case name, not the bytes of the case.
void PrintTo(const SelectionCase& c, std::ostream* out) {
  *out << c.name;
}

class MergeSelection : public ::testing::TestWithParam<SelectionCase> {};

TEST_P(MergeSelection, KeepsRecordTypesInOrder) {
  const SelectionCase& c = GetParam();
  Lines result = Merge(c.vantor, c.quelda);
  ASSERT_FALSE(result.empty());
  result.pop_back();  // the tail record has tests of its own
  EXPECT_EQ(result, c.expectedBeforeTail);
}

INSTANTIATE_TEST_SUITE_P(
    Cases, MergeSelection,
    ::testing::Values(
        SelectionCase{"DropsVantorCAndHAndQueldaA",
                      {"A1", "C1", "B1", "D1", "H1", "I1", "Z1"},
                      {"A2", "H2", "Z2"},
                      {"A1", "B1", "D1", "H2", "I1"}},
        SelectionCase{"KeepsFileOrderWithoutSorting",
                      {"A1", "D1", "B1", "G1", "E1", "F1"},
                      {"Z"},
                      {"A1", "D1", "B1", "G1", "E1", "F1"}},
        SelectionCase{"IgnoresSmallLettersDigitsBlanksAndEmptyLines",
                      {"a1", "1", " A", "", "B1", "Z"},
                      {"h2", "", "H2", "Z"},
                      {"B1", "H2"}},
        SelectionCase{"TakesOnlyHAndJFromQuelda", {"Z"}, {"A2", "B2", "I2", "H2", "Z2"}, {"H2"}},
        SelectionCase{"PutsQueldaHBeforeVantorIAndJ",
                      {"J1 ", "I1", "A1", "Z"},
                      {"H2", "H3", "Z"},
                      {"A1", "H2", "H3", "I1", "J1"}}),
    [](const auto& info) { return std::string(info.param.name); });

TEST(MergeFiles, VantorJIsCutBeforeItsLastByteAndRightTrimmed) {
  const std::string content = Patterned('J', 1500);
  // The 'A' is the last byte of the third line and is cut; the tab, blank, control byte and NUL
  // before it are then trimmed.
  const Lines result = Merge({Record(content), "J", std::string("J\t \x01\0A", 6)}, {"Z"});
  ASSERT_EQ(result.size(), 4u);
  EXPECT_EQ(result[0], content);
  EXPECT_EQ(result[1], "") << "a lone J keeps nothing";
  EXPECT_EQ(result[2], "J") << "tab, blank and control bytes are trimmed";
}

TEST(MergeFiles, QueldaJDataIsAppendedPaddedAndMarked) {
  const std::string vantorJ = Patterned('J', 1500);
  const std::string queldaContent = Patterned('J', 300, 'A');
  const Lines result = Merge({Record(vantorJ), "Z"}, {Record(queldaContent), "Z"});
  ASSERT_EQ(result.size(), 2u);
  // queldaContent is 300 bytes, so 211 bytes are carried from offset 89; 1500 + 211 = 1711 bytes
  // are padded to 1897 and closed with 'A'.
  const std::string carried =
      queldaContent.substr(89);  // up to position 1700, trailing blanks gone
  EXPECT_EQ(result[0], Record(vantorJ + carried));
  EXPECT_EQ(result[0].size(), 1898u);
}

TEST(MergeFiles, JoinedJContentOfFullLengthIsNeitherPaddedNorCut) {
  const std::string vantorJ = Patterned('J', 1800);
  const std::string queldaContent = Patterned('J', 1895, 'A');
  const Lines result = Merge({Record(vantorJ), "Z"}, {Record(queldaContent), "Z"});
  // 1800 + 1806 = 3606 bytes already exceed 1897, so no blanks are added and nothing is cut; only
  // the 'A' follows.
  EXPECT_EQ(result[0], vantorJ + queldaContent.substr(89) + "A");
  EXPECT_EQ(result[0].size(), 1800u + 1806u + 1u);
}

TEST(MergeFiles, ShortQueldaJCarriesNothingButStillCloses) {
  // 92 bytes or fewer carry nothing; the last line is padded and closed.
  const Lines result = Merge({"I1", "Z"}, {Patterned('J', 92), "Z"});
  EXPECT_EQ(result[0], Record("I1"));
  // A last line of 1898 bytes just gets a second marker.
  const Lines full = Merge({Record("I1"), "Z"}, {"J", "Z"});
  EXPECT_EQ(full[0], Record("I1") + "A");
}

TEST(MergeFiles, EveryFurtherQueldaJFollowsThePreviousMarker) {
  const std::string first = Patterned('J', 300, 'A');
  const std::string second = Patterned('J', 200, 'a');
  const Lines result = Merge({"J1xA", "Z"}, {Record(first), Record(second), "Z"});
  ASSERT_EQ(result.size(), 2u);
  // J1x is Vantor's J1xA without its last byte; the first carried part fills that line to a closed
  // record, and the second part goes after its marker and gets a marker of its own.
  EXPECT_EQ(result[0], Record("J1x" + first.substr(89)) + second.substr(89) + "A");
}

TEST(MergeFiles, QueldaJWithoutVantorJLandsOnTheLastLine) {
  const std::string h = Record(Patterned('H', 1000));
  const Lines result = Merge({"Z"}, {h, Record(Patterned('J', 500)), "Z"});
  ASSERT_EQ(result.size(), 2u);
  // Here the last result line is the Quelda H record, which already ends in 'A', so the J data
  // follows that marker and gets a new one.
  EXPECT_EQ(result[0], h + Patterned('J', 500).substr(89) + "A");
}

TEST(MergeFiles, QueldaJOnAnEmptyResultAddsTheLine) {
  const Lines result = Merge({}, {"J", ""});
  ASSERT_EQ(result.size(), 2u);
  EXPECT_EQ(result[0], Record(""));
  EXPECT_EQ(result[1], "A") << "tail of two empty last lines";
}

TEST(MergeFiles, TailTakesPositions61To69FromQuelda) {
  const std::string vantorZ = Record(Patterned('Z', 1897, 'a'));
  const std::string queldaZ = Record(Patterned('Z', 1897, 'A'));
  const Lines result = Merge({vantorZ}, {queldaZ});
  ASSERT_EQ(result.size(), 1u);
  std::string expected = vantorZ;
  // Zero-based offsets 60 to 68 are positions 61 to 69; every other byte, marker included, is
  // Vantor's.
  expected.replace(60, 9, queldaZ.substr(60, 9));
  EXPECT_EQ(result[0], expected);
}

TEST(MergeFiles, TailWithShortQueldaLastLineSkipsItsPositions) {
  const std::string vantorZ = Record(Patterned('Z', 1897));
  const Lines result = Merge({vantorZ}, {Patterned('Z', 60)});
  EXPECT_EQ(result.back(), vantorZ.substr(0, 60) + vantorZ.substr(69) + "A");
  // 60 bytes, then the 1829 from offset 69 on, which include Vantor's own 'A', then the new 'A':
  // 1890 in all.
  EXPECT_EQ(result.back().size(), 1890u);
}

TEST(MergeFiles, TailWithShortVantorLastLine) {
  const std::string queldaZ = Record(Patterned('Z', 1897, 'A'));
  EXPECT_EQ(Merge({Patterned('Z', 69)}, {queldaZ}).back(),
            Patterned('Z', 60) + queldaZ.substr(60, 9) + "A");
  EXPECT_EQ(Merge({"Z9"}, {queldaZ}).back(), "Z9" + queldaZ.substr(60, 9) + "A");
  // Two 11-byte lines of no listed type still make the tail; the Quelda line is too short to lend
  // anything.
  EXPECT_EQ(Merge({"MFileVantor"}, {"MFileQuelda"}), Lines{"MFileVantorA"});
}

TEST(MergeFiles, TailFillsFromVantorUpTo1897Bytes) {
  // A Vantor last line longer than a record contributes only up to 1897.
  const std::string vantorZ = Patterned('Z', 2500);
  const Lines result = Merge({vantorZ}, {Patterned('Z', 64)});
  EXPECT_EQ(result.back(), vantorZ.substr(0, 60) + Patterned('Z', 64).substr(60) +
                               vantorZ.substr(69, 1897 - 64) + "A");
  EXPECT_EQ(result.back().size(), 1898u);
}

TEST(MergeFiles, HighBytesAndNulPassThrough) {
  const std::string line = std::string("A\x80\xff\0\x87 x", 7);
  const Lines result = Merge({line, "Z"}, {"Z"});
  EXPECT_EQ(result[0], line);
}

TEST(MergeFiles, InputsAreUnchangedAndRunsRepeat) {
  LineList vantor = ListOf({"A1", "J" + std::string(10, 'v') + "   A", "Z1"});
  LineList quelda = ListOf({"H2", Record(Patterned('J', 400)), "Z2"});
  const Lines vantorBefore = vantor.Lines(), queldaBefore = quelda.Lines();
  LineList result;
  result.Add("old content");
  MergeFiles(vantor, quelda, result);
  const Lines first = result.Lines();
  MergeFiles(vantor, quelda, result);
  EXPECT_EQ(result.Lines(), first);
  EXPECT_EQ(vantor.Lines(), vantorBefore);
  EXPECT_EQ(quelda.Lines(), queldaBefore);
  // The old content is gone and a second run gives the same lines, so each run clears the result
  // first.
  EXPECT_EQ(first.front(), "A1");
}

TEST(MergeFiles, ResultOutlivesItsInputs) {
  LineList result;
  {
    LineList vantor, quelda;
    vantor.SetText("A1\r\nB1\r\nZ1\r\n");
    quelda.SetText("H2\r\nZ2\r\n");
    MergeFiles(vantor, quelda, result);
    // Changing and then destroying the inputs leaves the result's lines intact, so the result does
    // not depend on the inputs' storage.
    vantor.SetText("changed");
  }
  EXPECT_EQ(result.Lines(), (Lines{"A1", "B1", "H2", "Z1A"}));
}

}  // namespace
}  // namespace calvora
