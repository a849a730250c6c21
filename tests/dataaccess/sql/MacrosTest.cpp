/*
 * Tests TMacros, which scans SQL text through a chosen lexer class for &-marked names, keeps one
 * macro per name and expands the references again with ApplyMacros. It also covers owner
 * notification, Assign, loading stored values with ReadData, and ScanBinds, which lists :-marked
 * bind parameters. Names compare without case, and a rescan keeps the value and active flag of
 * each macro still referenced. Errors from the lexer or from stored data leave the macro list, the
 * values and the text as they were.
 */
#include "dataaccess/sql/Macros.h"

#include <gtest/gtest.h>

#include <ostream>
#include <string>
#include <vector>

#include "dataaccess/DAError.h"
#include "dataaccess/sql/BindScan.h"
#include "dataaccess/sql/OraParser.h"

namespace calvora {
namespace {

// Owner stub that counts MacrosChanged calls, so tests can see when and how often TMacros reports
// a change.
class CountingOwner : public TMacrosOwner {
 public:
  void MacrosChanged(TMacros&) override { ++changes; }
  int changes = 0;
};

// Macro names in list order as stored, which is the order of first reference in the scanned text.
std::vector<std::string> Names(const TMacros& macros) {
  std::vector<std::string> names;
  for (int i = 0; i < macros.Count(); ++i)
    names.push_back(macros[i].Name());
  return names;
}

struct ScanCase {
  const char* name;
  TParserClass lexer;
  std::string text;
  std::vector<std::string> expected;
};

// Test listings show the case name, not the bytes of the case.
void PrintTo(const ScanCase& c, std::ostream* out) {
  *out << c.name;
}

class MacroScanTable : public ::testing::TestWithParam<ScanCase> {};

// A fresh TMacros for each row, so each scan starts from an empty list.
TEST_P(MacroScanTable, FindsNamesInOrder) {
  const ScanCase& c = GetParam();
  TMacros macros;
  macros.SetLexerClass(c.lexer);
  macros.ScanMacros(c.text);
  EXPECT_EQ(Names(macros), c.expected);
}

const TParserClass Ora = &TOraParser::Create;
const TParserClass Gen = &TParser::Create;

// The marker must be followed directly by a name or by certain symbols. "&*" yields *, and in Gen
// "&&A" yields "&", while a blank or a number after the marker yields nothing. References inside
// strings, comments and quoted names never count.
INSTANTIATE_TEST_SUITE_P(
    Cases, MacroScanTable,
    ::testing::Values(
        ScanCase{"OneReference", Ora, "SELECT * FROM T &WHERE_PART", {"WHERE_PART"}},
        ScanCase{"RepeatedOnce", Ora, "SELECT &T1.A FROM &T1, &t1", {"T1"}},
        ScanCase{"KeywordAsWritten", Ora, "&select * from t", {"select"}},
        ScanCase{"InsideStringNone", Ora, "SELECT '&NAME' FROM T", {}},
        ScanCase{"StringOfMarkerAloneNone", Ora, "SELECT * FROM T WHERE A='&'AND B=1", {}},
        ScanCase{"GenericStringOfMarkerAloneNone", Gen, "SELECT \"&\"X, '&'Y FROM T", {}},
        ScanCase{"InsideCommentNone", Ora, "SELECT 1 FROM T -- &NAME", {}},
        ScanCase{"InsideQuotedNameNone", Ora, "SELECT \"&NAME\" FROM T", {}},
        ScanCase{"BlankAfterMarkerNone", Ora, "SELECT & NAME FROM T", {}},
        ScanCase{"SymbolOfTableNames", Ora, "SELECT &* FROM T", {"*"}},
        ScanCase{"NumberNone", Ora, "SELECT &1 FROM T", {}},
        ScanCase{"SeveralInOrder", Ora, "SELECT &COLS FROM &TAB &WHERE", {"COLS", "TAB", "WHERE"}},
        ScanCase{"GenericDoubleQuoteIsString", Gen, "SELECT \"&A\" FROM &B", {"B"}},
        ScanCase{"GenericMarkerIsTableSymbol", Gen, "SELECT &&A", {"&"}}),
    [](const ::testing::TestParamInfo<ScanCase>& info) { return std::string(info.param.name); });

// The second scan drops A, which it no longer references, and adds C with an empty value and
// active. It keeps B's value 2 and its inactive flag because &b matches B without case. The list
// follows the new text, C before B, and B keeps its stored spelling. A scan with no references
// empties the list.
TEST(Macros, ScanKeepsValuesOfMacrosStillReferenced) {
  TMacros macros;
  macros.SetLexerClass(Ora);
  macros.ScanMacros("SELECT &A, &B FROM T");
  macros.FindMacro("A")->SetValue("1");
  macros.FindMacro("B")->SetValue("2");
  macros.FindMacro("B")->SetActive(false);
  macros.ScanMacros("SELECT &C, &b FROM T");
  EXPECT_EQ(Names(macros), (std::vector<std::string>{"C", "B"}));
  EXPECT_EQ(macros.FindMacro("B")->Value(), "2");
  EXPECT_FALSE(macros.FindMacro("B")->Active());
  EXPECT_EQ(macros.FindMacro("C")->Value(), "");
  EXPECT_TRUE(macros.FindMacro("C")->Active());
  EXPECT_EQ(macros.FindMacro("A"), nullptr);

  macros.ScanMacros("SELECT * FROM T");
  EXPECT_EQ(macros.Count(), 0);
}

// A lexer error aborts the scan and the expansion with no partial effect. The list still holds
// only A, and the text is unchanged, even though a reference came before the bad byte.
TEST(Macros, LexerErrorLeavesListAndText) {
  TMacros macros;
  macros.SetLexerClass(Ora);
  macros.ScanMacros("SELECT &A FROM T");
  EXPECT_THROW(macros.ScanMacros("SELECT &B \x01"), EParserError);
  EXPECT_EQ(Names(macros), std::vector<std::string>{"A"});
  std::string text = "SELECT &A \x01";
  EXPECT_THROW(macros.ApplyMacros(text), EParserError);
  EXPECT_EQ(text, "SELECT &A \x01");
}

struct ApplyCase {
  const char* name;
  std::string text;
  std::string expected;
};

// Test listings show the case name, not the bytes of the case.
void PrintTo(const ApplyCase& c, std::ostream* out) {
  *out << c.name;
}

class ApplyTable : public ::testing::TestWithParam<ApplyCase> {};

// Macros: WHERE_PART "WHERE A = 1"; OFF inactive "X"; T1 "EMP"; EMPTY "".
TEST_P(ApplyTable, ExpandsReferences) {
  TMacros macros;
  macros.SetLexerClass(Ora);
  macros.ScanMacros("&WHERE_PART &OFF &T1 &EMPTY");
  macros.FindMacro("WHERE_PART")->SetValue("WHERE A = 1");
  macros.FindMacro("OFF")->SetValue("X");
  macros.FindMacro("OFF")->SetActive(false);
  macros.FindMacro("T1")->SetValue("EMP");
  // A copy, since ApplyMacros rewrites its argument in place.
  std::string text = GetParam().text;
  macros.ApplyMacros(text);
  EXPECT_EQ(text, GetParam().expected);
}

// Only the marker and the name are replaced. An inactive macro or an empty value leaves nothing,
// an unknown name loses just its marker, and a lone trailing & vanishes. Strings, comments and
// quoted names are copied as they are.
INSTANTIATE_TEST_SUITE_P(
    Cases, ApplyTable,
    ::testing::Values(
        ApplyCase{"Active", "SELECT * FROM T &WHERE_PART", "SELECT * FROM T WHERE A = 1"},
        ApplyCase{"Inactive", "SELECT * FROM T &OFF", "SELECT * FROM T "},
        ApplyCase{"CaseIgnored", "SELECT * FROM &t1 E, &T1", "SELECT * FROM EMP E, EMP"},
        ApplyCase{"UnknownNameKept", "SELECT &NOPE FROM T", "SELECT NOPE FROM T"},
        ApplyCase{"EmptyValue", "SELECT 1 &EMPTY\r\nFROM T", "SELECT 1 \r\nFROM T"},
        ApplyCase{"StringCommentAndQuotesUntouched",
                  "select '&T1', \"&T1\" -- &T1\n/* &T1 */ from &T1 where x = 'it''s'",
                  "select '&T1', \"&T1\" -- &T1\n/* &T1 */ from EMP where x = 'it''s'"},
        ApplyCase{"BlankAfterMarkerKept", "SELECT & T1", "SELECT  T1"},
        ApplyCase{"MarkerAtEndVanishes", "SELECT 1 &", "SELECT 1 "},
        ApplyCase{"UnterminatedStringKept", "SELECT &T1 'abc", "SELECT EMP 'abc"},
        ApplyCase{"NumbersAndSymbolsKept", "a := 1.5 * :b / 2,c.d", "a := 1.5 * :b / 2,c.d"}),
    [](const ::testing::TestParamInfo<ApplyCase>& info) { return std::string(info.param.name); });

// No lexer class is set, yet the scan still finds A. RequireMacro matches without case and returns
// the same macro that FindMacro gives. A missing name throws EDAError naming it.
TEST(Macros, RequireMacroNamesTheMissingOne) {
  TMacros macros;
  macros.ScanMacros("SELECT &A");
  EXPECT_EQ(&macros.RequireMacro("a"), macros.FindMacro("A"));
  try {
    macros.RequireMacro("B");
    ADD_FAILURE();
  } catch (const EDAError& error) {
    EXPECT_EQ(error.Message(), "Macro B not found.");
  }
}

// Bytes from 128 up are letters in names, and case folding covers them. The byte 0xE0 in the scan
// matches 0xC0 in the lookup, 32 apart like a and A, while a plain A does not match.
TEST(Macros, AccentedNamesCompareWithoutCase) {
  TMacros macros;
  macros.SetLexerClass(Ora);
  macros.ScanMacros("SELECT &citt\xe0");
  EXPECT_NE(macros.FindMacro("CITT\xc0"), nullptr);
  EXPECT_EQ(macros.FindMacro("CITTA"), nullptr);
}

// ScanMacros notifies once for the whole scan. SetValue with the same value and SetActive with the
// current flag do not notify. BeginUpdate calls nest: changes inside them are held until the
// outermost EndUpdate, which reports them all with one call.
TEST(Macros, OwnerHearsOfChangesOutsideUpdates) {
  CountingOwner owner;
  TMacros macros(&owner);
  macros.ScanMacros("SELECT &A, &B");
  EXPECT_EQ(owner.changes, 1);
  TMacro& a = *macros.FindMacro("A");
  a.SetValue("x");
  EXPECT_EQ(owner.changes, 2);
  a.SetValue("x");  // same value: nothing to recompute
  a.SetActive(true);
  EXPECT_EQ(owner.changes, 2);
  a.SetActive(false);
  EXPECT_EQ(owner.changes, 3);

  macros.BeginUpdate();
  macros.BeginUpdate();
  a.SetValue("y");
  macros.FindMacro("B")->SetValue("z");
  macros.EndUpdate();
  EXPECT_EQ(owner.changes, 3);
  macros.EndUpdate();
  EXPECT_EQ(owner.changes, 4);
}

// Assign copies the list in order, with each macro's value and active flag.
TEST(Macros, AssignCopiesNamesValuesAndFlags) {
  TMacros source;
  source.ScanMacros("&A &B");
  source.FindMacro("B")->SetValue("v");
  source.FindMacro("B")->SetActive(false);
  TMacros copy;
  copy.Assign(source);
  EXPECT_EQ(Names(copy), (std::vector<std::string>{"A", "B"}));
  EXPECT_EQ(copy.FindMacro("B")->Value(), "v");
  EXPECT_FALSE(copy.FindMacro("B")->Active());
}

// Builds a byte string from ints, so stored data can be written with lengths and zero bytes
// inline.
std::string Bytes(std::initializer_list<int> bytes) {
  std::string s;
  for (int b : bytes)
    s += static_cast<char>(b);
  return s;
}

// Each entry is a length byte and the name, then a two-byte little-endian value length and the
// value. This layout starts with 'd' and 0 and ends each entry with an active byte. Names match
// without case, so bb loads BB.
TEST(Macros, ReadsStoredValuesInBothLayouts) {
  TMacros macros;
  macros.ScanMacros("&A &BB");
  macros.ReadData(Bytes({'d', 0, 1, 'A', 2, 0, 'x', 'y', 0, 2, 'b', 'b', 0, 0, 1}));
  EXPECT_EQ(macros.FindMacro("A")->Value(), "xy");
  EXPECT_FALSE(macros.FindMacro("A")->Active());
  EXPECT_EQ(macros.FindMacro("BB")->Value(), "");
  EXPECT_TRUE(macros.FindMacro("BB")->Active());

  // The older layout: no second marker byte, no active flags.
  macros.ReadData(Bytes({1, 2, 'B', 'B', 1, 0, 'q', 1, 'a', 0, 0}));
  EXPECT_EQ(macros.FindMacro("BB")->Value(), "q");
  EXPECT_EQ(macros.FindMacro("A")->Value(), "");
  // The older layout carries no flags, so A keeps the inactive state from the first read while its
  // value becomes empty.
  EXPECT_FALSE(macros.FindMacro("A")->Active());

  // A header with no entries loads nothing.
  TMacros none;
  none.ReadData(std::string_view("d\0", 2));
  EXPECT_EQ(none.Count(), 0);
}

// The length bytes E9 03, read little-endian, give 0x03E9 = 1001. Only the first 1000 bytes are
// kept and the 1001st, w, is skipped, so the next entry, B, is still read from the right place.
TEST(Macros, StoredValueAbove1000BytesIsCutAndTheRestPassed) {
  TMacros macros;
  macros.ScanMacros("&A &B");
  std::string data = Bytes({'d', 0, 1, 'A', 0xE9, 0x03});  // 1001 bytes
  data += std::string(1000, 'v') + "w";
  data += Bytes({1, 1, 'B', 1, 0, 'z', 1});
  macros.ReadData(data);
  EXPECT_EQ(macros.FindMacro("A")->Value(), std::string(1000, 'v'));
  EXPECT_EQ(macros.FindMacro("B")->Value(), "z");
}

// ReadData applies nothing when any entry fails. A's entry comes first with the value n, yet the
// unknown name C throws and A keeps "keep". A length of 5 with only one byte left also throws
// without changing anything.
TEST(Macros, BadStoredValuesChangeNothing) {
  TMacros macros;
  macros.ScanMacros("&A &B");
  macros.FindMacro("A")->SetValue("keep");
  try {
    macros.ReadData(Bytes({'d', 0, 1, 'A', 1, 0, 'n', 1, 1, 'C', 0, 0, 1}));
    ADD_FAILURE();
  } catch (const EDAError& error) {
    EXPECT_EQ(error.Message(), "Macro C not found.");
  }
  EXPECT_EQ(macros.FindMacro("A")->Value(), "keep");
  EXPECT_THROW(macros.ReadData(Bytes({'d', 0, 1, 'A', 5, 0, 'n'})), EDAError);
  EXPECT_EQ(macros.FindMacro("A")->Value(), "keep");
}

// One row of expected bind names. Each TBindName pairs a name with a flag that is true for quoted
// names.
struct BindCase {
  const char* name;
  const char* text;
  std::vector<TBindName> expected;
};

// Test listings show the case name, not the bytes of the case.
void PrintTo(const BindCase& c, std::ostream* out) {
  *out << c.name;
}

class BindTable : public ::testing::TestWithParam<BindCase> {};

TEST_P(BindTable, FindsParametersInOrder) {
  EXPECT_EQ(ScanBinds(GetParam().text), GetParam().expected);
}

// Names match without case and keep their first spelling, and unquoted keywords come back
// upper-cased while quoted names keep their case. := is an assignment, not a name, and names may
// be numbers. Scanning stops at TRIGGER, so trigger bodies yield nothing. A blank between the
// colon and the name is allowed, but a string after the colon is not.
INSTANTIATE_TEST_SUITE_P(
    Cases, BindTable,
    ::testing::Values(
        BindCase{"CaseIgnored", "SELECT * FROM T WHERE A = :A AND B = :a", {{"A", false}}},
        BindCase{"AssignmentIsNoParameter", "BEGIN :X := 1; END;", {{"X", false}}},
        BindCase{"InsideStringNone", "SELECT ':X' FROM DUAL", {}},
        BindCase{"InsideCommentNone", "SELECT 1 FROM DUAL -- :X\n/* :Y */", {}},
        BindCase{"Quoted", "SELECT * FROM T WHERE A = :\"Mixed\"", {{"Mixed", true}}},
        BindCase{"Number", "WHERE D = :1", {{"1", false}}},
        BindCase{
            "KeywordName", "SELECT :FROM, :select FROM T", {{"FROM", false}, {"SELECT", false}}},
        BindCase{"Order",
                 "UPDATE T SET B = :B, A = :A WHERE ID = :ID AND X = :b",
                 {{"B", false}, {"A", false}, {"ID", false}}},
        BindCase{"TriggerEndsScan",
                 "CREATE OR REPLACE TRIGGER TR BEFORE INSERT ON T FOR EACH ROW BEGIN :NEW.ID := "
                 ":OLD.ID; END;",
                 {}},
        BindCase{"BeforeTrigger", "SELECT :A FROM T; TRIGGER :B", {{"A", false}}},
        BindCase{"BlankAfterColonPassed", "SELECT : A FROM T", {{"A", false}}},
        BindCase{"StringAfterColonNone", "SELECT :'A', :=B FROM T", {}},
        BindCase{"UnterminatedQuoted", "SELECT :\"ab", {{"ab", true}}}),
    [](const ::testing::TestParamInfo<BindCase>& info) { return std::string(info.param.name); });

// The callback form reports each name as it is found, so A and B reach it before the unknown byte
// throws, and C is never reached.
TEST(BindScan, ReportsNamesFoundBeforeLexerError) {
  std::vector<TBindName> found;
  EXPECT_THROW(
      ScanBinds("SELECT :A, :B \x01 :C", [&](const TBindName& bind) { found.push_back(bind); }),
      EParserError);
  EXPECT_EQ(found, (std::vector<TBindName>{{"A", false}, {"B", false}}));
}

}  // namespace
}  // namespace calvora
