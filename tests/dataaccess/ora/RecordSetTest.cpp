// The record set of a query over the stand-in client library: describing,
// defining and fetching into the record store, in both call styles.
#include "dataaccess/ora/OCIRecordSet.h"

#include <gtest/gtest.h>

#include <functional>
#include <string>
#include <vector>

#include "dataaccess/ora/OCIConnection.h"
#include "dataaccess/ora/OraLob.h"
#include "dataaccess/ora/OraSession.h"
#include "dataaccess/ora/OraTypes.h"
#include "testing/ErrorOf.h"
#include "testing/StandIn.h"
#include "testing/Transport.h"
#include "tests/dataaccess/ora/QueryStyles.h"

namespace calvora {
namespace {

using testing::kQueryStyles;
using testing::MessageOf;
using testing::TQueryStyle;
using testing::TStandInDatabase;
using testing::TTransport;
using testing::TTransportKind;

class RecordSetTest : public ::testing::TestWithParam<TQueryStyle> {
 protected:
  RecordSetTest()
      : transport_(GetParam().transport, db_,
                   {{"CALVORA_STANDIN_CLIENT_VERSION", GetParam().client}}) {
    // Row 1 fills every column, while row 2 sets only ID, so every other column of row 2 is null.
    // The columns cover each kind that ColumnsBecomeFieldsOfTheirKind expects.
    db_.Exec(
        "CREATE TABLE T(ID NUMBER(9) NOT NULL, BIG NUMBER(10), AMOUNT NUMBER(9,2), X NUMBER,"
        " NAME VARCHAR2(30), WIDE VARCHAR2(4000), CODE CHAR(3), CREATED DATE, SHORTRAW RAW(16),"
        " LONGRAW RAW(40));"
        "INSERT INTO T VALUES(1, 12345678901, 10.25, 0.5, 'Rossi', 'w', 'AB', "
        "'2026-12-13 10:20:30', X'0102', X'00FF');"
        "INSERT INTO T(ID) VALUES(2);");
    // The transport is attached and the call style is chosen before Connect. Connect opens the
    // connection that the record set is then pointed at.
    transport_.Attach(session_);
    session_.Options().SetUseOCI7(GetParam().useOCI7);
    session_.Connect();
    set_.SetConnection(&session_.Connection());
  }

  // Opens the rows of N(I NUMBER(9)), filled by |fill|, in the order they
  // were inserted, |fetchRows| at a time.
  void OpenNumbers(const std::string& fill, int fetchRows) {
    // Table N is created on each call, so a test can call OpenNumbers only once.
    db_.Exec("CREATE TABLE N(I NUMBER(9));" + fill);
    // The fetch size has to be set before Open so that the first block already uses it.
    set_.SetProp(prFetchRows, TVariant::Integer(fetchRows));
    // Ordering by rowid keeps the rows in the order they were inserted, which the block counts and
    // the failing-row test rely on.
    set_.Command().SetSQL("SELECT I FROM N ORDER BY rowid");
    set_.Open();
  }
  // Inserts 1 to 60. With 25 rows per fetch, the blocks hold 25, 25 and 10 rows.
  static constexpr const char* kSixtyNumbers =
      "WITH RECURSIVE C(I) AS (SELECT 1 UNION ALL SELECT I + 1 FROM C WHERE I < 60)"
      " INSERT INTO N SELECT I FROM C;";

  // Every row the record set holds, each value as text, "NULL" for nulls.
  std::vector<std::vector<std::string>> Rows() {
    std::vector<std::vector<std::string>> rows;
    // One buffer of RecordSize bytes is reused for every record read.
    std::vector<char> rec(set_.RecordSize());
    // Rewinding first makes Rows start at the first held record, whatever position earlier reads
    // left behind.
    set_.SetToBegin();
    while (set_.GetNextRecord(rec.data())) {
      std::vector<std::string> row;
      for (int i = 0; i < set_.Fields().Count(); ++i) {
        const TFieldDesc& f = set_.Fields()[i];
        // The null flag is checked before the value is read, so a null is written as "NULL" and
        // never as the text of an empty value.
        row.push_back(set_.GetNull(f, rec.data()) ? "NULL" : set_.Value(f, rec.data()).AsString());
      }
      rows.push_back(row);
    }
    return rows;
  }

  TStandInDatabase db_;
  TTransport transport_;
  TOraSession session_;
  TOCIRecordSet set_;
};

TEST_P(RecordSetTest, ColumnsBecomeFieldsOfTheirKind) {
  struct Case {
    const char* name;
    uint16_t dataType;
    uint16_t length;
    bool fixed;
    bool required;
  };
  // A length of 0 in a case means the length is not checked (CREATED). NUMBER(9) becomes an
  // integer but NUMBER(10) becomes a float. NOT NULL makes a field required, CHAR makes it fixed,
  // and the wider VARCHAR2 and RAW columns take the extended kinds.
  const Case cases[] = {
      {"ID", dtInteger, 9, false, true},          {"BIG", dtFloat, 10, false, false},
      {"AMOUNT", dtFloat, 9, false, false},       {"X", dtFloat, 38, false, false},
      {"NAME", dtString, 30, false, false},       {"WIDE", dtExtString, 4000, false, false},
      {"CODE", dtString, 3, true, false},         {"CREATED", dtDateTime, 0, false, false},
      {"SHORTRAW", dtVarBytes, 16, false, false}, {"LONGRAW", dtExtVarBytes, 40, false, false},
  };
  set_.Command().SetSQL("SELECT * FROM T");
  // Prepare alone describes the columns; nothing is fetched.
  set_.Prepare();
  ASSERT_EQ(set_.Fields().Count(), static_cast<int>(std::size(cases)));
  for (size_t i = 0; i < std::size(cases); ++i) {
    const TFieldDesc& f = set_.Fields()[static_cast<int>(i)];
    EXPECT_EQ(f.name, cases[i].name);
    EXPECT_EQ(f.dataType, cases[i].dataType) << f.name;
    if (cases[i].length) {
      EXPECT_EQ(f.length, cases[i].length) << f.name;
    }
    EXPECT_EQ(f.fixed, cases[i].fixed) << f.name;
    EXPECT_EQ(f.required, cases[i].required) << f.name;
  }
}

TEST_P(RecordSetTest, SettingsChangeTheKinds) {
  // Both settings must be in place before Prepare, which is where the kinds are chosen.
  session_.Options().SetEnableIntegers(false);
  set_.SetProp(prLongStrings, TVariant::Boolean(false));
  set_.Command().SetSQL("SELECT ID, WIDE, NAME FROM T");
  set_.Prepare();
  EXPECT_EQ(set_.Fields()[0].dataType, dtFloat);  // every NUMBER a float
  EXPECT_EQ(set_.Fields()[1].dataType, dtMemo);   // 4000 bytes: a memo
  EXPECT_EQ(set_.Fields()[1].subDataType, 1);
  EXPECT_EQ(set_.Fields()[2].dataType, dtString);
  set_.Open();
  set_.FetchAll();
  // Changing the kinds does not change the values read back as text.
  EXPECT_EQ(Rows()[0], (std::vector<std::string>{"1", "w", "Rossi"}));
}

TEST_P(RecordSetTest, ValuesArriveWithTheirNulls) {
  set_.Command().SetSQL("SELECT * FROM T ORDER BY ID");
  set_.Open();
  set_.FetchAll();
  auto rows = Rows();
  ASSERT_EQ(rows.size(), 2u);
  // CHAR values lose the blanks that fill them out.
  EXPECT_EQ(rows[0],
            (std::vector<std::string>{"1", "12345678901", "10.25", "0.5", "Rossi", "w", "AB",
                                      rows[0][7], "\x01\x02", std::string("\0\xFF", 2)}));
  // The date's text depends on the date format, so it was taken from the row itself above. Here
  // the raw field value is compared as a day number instead.
  std::vector<char> rec(set_.RecordSize());
  set_.SetToBegin();
  ASSERT_TRUE(set_.GetNextRecord(rec.data()));
  TDateTime created = set_.GetFieldValue(set_.Fields()[7], rec.data()).AsFloat();
  EXPECT_DOUBLE_EQ(created, EncodeDate(2026, 12, 13) + EncodeTime(10, 20, 30));
  // Row 2 reads as null in every column except ID.
  EXPECT_EQ(rows[1], (std::vector<std::string>{"2", "NULL", "NULL", "NULL", "NULL", "NULL", "NULL",
                                               "NULL", "NULL", "NULL"}));
}

// Fetch appends a block and returns true while rows remain. RecordCount counts all rows held so
// far: 25, 50 and then 60.
TEST_P(RecordSetTest, RowsComeInBlocksOfFetchRows) {
  OpenNumbers(kSixtyNumbers, 25);
  std::vector<int> counts;
  while (set_.Fetch())
    counts.push_back(set_.RecordCount());
  EXPECT_EQ(counts, (std::vector<int>{25, 50, 60}));
  EXPECT_TRUE(set_.FetchedAll());
  EXPECT_EQ(set_.RowsFetched(), 60);
  // Once everything has been fetched, further calls keep returning false.
  EXPECT_FALSE(set_.Fetch());
}

// With 2 rows per block, the first block holds 1 and 2. The second block holds 3 and then fails on
// 'abc', so row 5 is never read.
TEST_P(RecordSetTest, ARowThatCannotBeReadEndsTheFetchWithItsError) {
  // SQLite keeps what it is given: the fourth row holds no number.
  OpenNumbers(
      "INSERT INTO N VALUES(1); INSERT INTO N VALUES(2); INSERT INTO N VALUES(3);"
      "INSERT INTO N VALUES('abc'); INSERT INTO N VALUES(5);",
      2);
  // The first block reads cleanly.
  ASSERT_TRUE(set_.Fetch());
  EXPECT_EQ(MessageOf([&] { set_.Fetch(); }), "ORA-01722: invalid number");
  // The row before the failing one in its block is kept.
  EXPECT_EQ(set_.RowsFetched(), 3);
  EXPECT_EQ(Rows(), (std::vector<std::vector<std::string>>{{"1"}, {"2"}, {"3"}}));
}

// In uni-directional mode each fetch replaces the rows held. After two blocks of 25, only rows 26
// to 50 remain.
TEST_P(RecordSetTest, UniDirectionalKeepsOnlyTheLastBlock) {
  set_.SetProp(prUniDirectional, TVariant::Boolean(true));
  OpenNumbers(kSixtyNumbers, 25);
  set_.Fetch();
  set_.Fetch();
  auto rows = Rows();
  ASSERT_EQ(rows.size(), 25u);
  EXPECT_EQ(rows.front()[0], "26");
}

TEST_P(RecordSetTest, AStatementThatIsNoQueryIsRefusedBeforeItRuns) {
  set_.Command().SetSQL("UPDATE T SET NAME = 'X'");
  EXPECT_EQ(MessageOf([&] { set_.Open(); }), "SQL statement doesn't return rows");
  EXPECT_FALSE(set_.Active());
  // The unchanged name shows that the UPDATE never ran.
  EXPECT_EQ(db_.Value("SELECT NAME FROM T WHERE ID = 1"), "Rossi");
}

TEST_P(RecordSetTest, ReopenRunsTheStatementAgain) {
  set_.Command().SetSQL("SELECT ID FROM T ORDER BY ID");
  set_.Open();
  set_.FetchAll();
  EXPECT_EQ(Rows().size(), 2u);
  db_.Exec("INSERT INTO T(ID) VALUES(3)");
  // Reopen runs the statement again, so the row inserted after the first open is seen: 2 rows
  // become 3.
  set_.Reopen();
  set_.FetchAll();
  EXPECT_EQ(Rows().size(), 3u);
}

TEST_P(RecordSetTest, ParametersAreBoundBeforeTheQueryRuns) {
  set_.Command().SetSQL("SELECT NAME FROM T WHERE ID = :ID");
  // The parameter is found by name once the SQL is set. Its type, direction and value are filled
  // in before Open binds them.
  TOraParamDesc* id = set_.Command().FindParam("ID");
  ASSERT_NE(id, nullptr);
  id->dataType = dtInteger;
  id->paramType = ptInput;
  id->value = TVariant::Integer(1);
  set_.Open();
  set_.FetchAll();
  EXPECT_EQ(Rows(), (std::vector<std::vector<std::string>>{{"Rossi"}}));
}

TEST_P(RecordSetTest, LargeObjectsAreReadWhole) {
  db_.Exec(
      "CREATE TABLE L(ID NUMBER(9), C CLOB, B BLOB);"
      "INSERT INTO L VALUES(1, 'testo lungo', X'00010203');"
      "INSERT INTO L VALUES(2, NULL, NULL);");
  set_.Command().SetSQL("SELECT C, B FROM L ORDER BY ID");
  // Under the OCI 7 style the refusal comes from Open itself, before any row is read.
  if (GetParam().useOCI7) {
    // Locators belong to the OCI 8 calls.
    EXPECT_EQ(MessageOf([&] { set_.Open(); }), "Need Oracle 8 Call Interface");
    return;
  }
  set_.Open();
  set_.FetchAll();
  EXPECT_EQ(set_.Fields()[0].dataType, dtOraClob);
  EXPECT_EQ(set_.Fields()[1].dataType, dtOraBlob);
  // The null CLOB and the null BLOB of row 2 both read as null.
  EXPECT_EQ(Rows(), (std::vector<std::vector<std::string>>{
                        {"testo lungo", std::string("\0\1\2\3", 4)}, {"NULL", "NULL"}}));
}

TEST_P(RecordSetTest, DeferredLargeObjectsAreReadAtTheirFirstUse) {
  if (GetParam().useOCI7) GTEST_SKIP() << "locators belong to the OCI 8 calls";
  db_.Exec("CREATE TABLE L(C CLOB); INSERT INTO L VALUES('rinviato');");
  // Each pass closes the set before changing the property and the SQL. On the first pass that
  // Close meets a set that was never opened.
  for (bool deferred : {false, true}) {
    set_.Close();
    set_.SetProp(prDeferredLobRead, TVariant::Boolean(deferred));
    set_.Command().SetSQL("SELECT C FROM L");
    set_.Open();
    set_.FetchAll();
    std::vector<char> rec(set_.RecordSize());
    set_.SetToBegin();
    ASSERT_TRUE(set_.GetNextRecord(rec.data()));
    // The record holds a LOB object rather than the data itself.
    auto* lob = static_cast<TOraLob*>(set_.GetObject(set_.Fields()[0], rec.data()));
    ASSERT_NE(lob, nullptr);
    // Without deferral the LOB is loaded during the fetch; with deferral it is loaded only when
    // its value is first asked for.
    EXPECT_EQ(lob->Loaded(), !deferred);
    EXPECT_EQ(set_.Value(set_.Fields()[0], rec.data()).AsString(), "rinviato");
    EXPECT_TRUE(lob->Loaded());
  }
}

TEST_P(RecordSetTest, ScrollableCursorsNeedTheOCI9Calls) {
  // The property is set on the command, and the check happens at Open.
  set_.Command().SetProp(prScrollableCursor, TVariant::Boolean(true));
  set_.Command().SetSQL("SELECT ID FROM T ORDER BY ID");
  // The network transport has the OCI 8 calls only (no OCIStmtFetch2).
  if (GetParam().useOCI7 || transport_.Net()) {
    EXPECT_EQ(MessageOf([&] { set_.Open(); }), "Need Oracle 9 Call Interface");
    return;
  }
  set_.Open();
  set_.FetchAll();
  EXPECT_EQ(Rows(), (std::vector<std::vector<std::string>>{{"1"}, {"2"}}));
}

TEST_P(RecordSetTest, FieldsAsStringReadsEveryColumnAsText) {
  set_.Command().SetProp(prFieldsAsString, TVariant::Boolean(true));
  // The date format is set before Open so that the date column's text follows it.
  session_.Options().SetDateFormat("YYYY-MM-DD HH24:MI:SS");
  set_.Command().SetSQL("SELECT ID, AMOUNT, CREATED FROM T WHERE ID = 1");
  set_.Open();
  set_.FetchAll();
  for (int i = 0; i < 3; ++i)
    EXPECT_EQ(set_.Fields()[i].dataType, dtString) << i;
  EXPECT_EQ(set_.Fields()[2].length, 21);
  EXPECT_EQ(Rows(), (std::vector<std::vector<std::string>>{{"1", "10.25", "2026-12-13 10:20:30"}}));
}

TEST_P(RecordSetTest, WideNumbersKeepTheirExactFormOnlyThroughTheClientLibrary) {
  session_.Options().SetEnableNumbers(true);
  set_.Command().SetSQL("SELECT X, BIG FROM T WHERE ID = 1");
  set_.Open();
  set_.FetchAll();
  // The exact form needs the client library's number functions: over the
  // network transport a NUMBER of more than 15 digits stays a float.
  EXPECT_EQ(set_.Fields()[0].dataType, transport_.Net() ? dtFloat : dtNumber);
  EXPECT_EQ(set_.Fields()[1].dataType, dtFloat);  // NUMBER(10)
  EXPECT_EQ(Rows(), (std::vector<std::vector<std::string>>{{"0.5", "12345678901"}}));
}

// Runs the fixture's tests once per query style, each named by its style's name.
INSTANTIATE_TEST_SUITE_P(Styles, RecordSetTest, ::testing::ValuesIn(kQueryStyles),
                         [](const auto& info) { return std::string(info.param.name); });

// No connection is needed: the range check happens as soon as the property is set.
TEST(RecordSet, FetchRowsOutsideItsRangeIsRefused) {
  TOCIRecordSet set;
  // Both values just outside 1..10000 are refused.
  for (int rows : {0, 10001})
    EXPECT_EQ(MessageOf([&] { set.SetProp(prFetchRows, TVariant::Integer(rows)); }),
              "FetchRows must be 1..10000.");
  set.SetProp(prFetchRows, TVariant::Integer(10000));
  EXPECT_EQ(set.FetchRows(), 10000);
}

// Each case pairs a byte sequence with the exact text it must produce: zero, whole numbers,
// negatives, fractions and a forty-digit value.
TEST(NumberBytesToText, WritesEveryDigit) {
  struct Case {
    std::vector<unsigned char> bytes;
    const char* text;
  };
  const Case cases[] = {
      {{0x80}, "0"},
      {{0xC1, 0x02}, "1"},
      {{0xC2, 0x02}, "100"},
      {{0xC2, 0x02, 0x18}, "123"},
      {{0x3D, 0x64, 0x4E, 0x66}, "-123"},
      {{0xC0, 0x33}, "0.5"},
      {{0xC1, 0x02, 0x33}, "1.5"},
      {{0x3E, 0x63, 0x33, 0x66}, "-2.5"},
      {{0xBF, 0x02}, "0.0001"},
      {{0xD4, 0x0B}, "1000000000000000000000000000000000000000"},  // 10 x 100^19
  };
  for (const Case& c : cases)
    EXPECT_EQ(NumberBytesToText(c.bytes.data(), c.bytes.size()), c.text);
}

}  // namespace
}  // namespace calvora
