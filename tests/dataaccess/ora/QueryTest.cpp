// Query data sets over the stand-in client library.
#include "dataaccess/ora/OraQuery.h"

#include <gtest/gtest.h>

#include <QCoreApplication>
#include <QElapsedTimer>
#include <functional>
#include <string>
#include <vector>

#include "dataaccess/dataset/DataSource.h"
#include "dataaccess/ora/OCIRecordSet.h"
#include "dataaccess/ora/SQLMonitorHook.h"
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

// Runs once per entry of kQueryStyles. The style picks the transport, the client version reported
// through the transport's settings, and whether the session uses OCI 7. DEPT has three rows and
// EMP three, and department 30 has no employees.
class QueryTest : public ::testing::TestWithParam<TQueryStyle> {
 protected:
  QueryTest()
      : transport_(GetParam().transport, db_,
                   {{"CALVORA_STANDIN_CLIENT_VERSION", GetParam().client}}) {
    db_.Exec(
        "CREATE TABLE DEPT(ID NUMBER(9) NOT NULL PRIMARY KEY, NAME VARCHAR2(30));"
        "CREATE TABLE EMP(ID NUMBER(9) NOT NULL, DEPT_ID NUMBER(9), NAME VARCHAR2(30),"
        " SALARY NUMBER(9,2), BIG NUMBER(10), NOTE VARCHAR2(4000), HIRED DATE);"
        "INSERT INTO DEPT VALUES(10, 'Vendite');"
        "INSERT INTO DEPT VALUES(20, 'Acquisti');"
        "INSERT INTO DEPT VALUES(30, 'Vuoto');"
        "INSERT INTO EMP VALUES(1, 10, 'Rossi', 1500.5, 1, 'nota', '2020-01-02 00:00:00');"
        "INSERT INTO EMP VALUES(2, 10, 'Bianchi', 1200, 2, NULL, NULL);"
        "INSERT INTO EMP VALUES(3, 20, 'Verdi', 1800, 3, NULL, NULL);");
    transport_.Attach(session_);
    session_.Options().SetUseOCI7(GetParam().useOCI7);
    query_.SetSession(&session_);
  }

  // Walks the data set from First until Eof and collects the field's text, leaving the data set at
  // Eof.
  std::vector<std::string> Column(TDataSet& dataSet, const char* field) {
    std::vector<std::string> values;
    for (dataSet.First(); !dataSet.Eof(); dataSet.Next())
      values.push_back(dataSet.FieldByName(field).AsString());
    return values;
  }

  // A recursive query inserts the values 1 to count into N: FillNumbers(60) gives sixty rows.
  void FillNumbers(int count) {
    db_.Exec(
        "CREATE TABLE N(I NUMBER(9));"
        "WITH RECURSIVE C(I) AS (SELECT 1 UNION ALL SELECT I + 1 FROM C WHERE I < " +
        std::to_string(count) + ") INSERT INTO N SELECT I FROM C;");
  }

  TStandInDatabase db_;
  TTransport transport_;
  TOraSession session_;
  TOraQuery query_;
};

TEST_P(QueryTest, OpeningConnectsTheSession) {
  query_.SetSQL("SELECT NAME FROM EMP ORDER BY ID");
  EXPECT_FALSE(session_.Connected());
  query_.Open();
  EXPECT_TRUE(session_.Connected());
  EXPECT_EQ(Column(query_, "NAME"), (std::vector<std::string>{"Rossi", "Bianchi", "Verdi"}));
  // Disconnecting closes the query.
  session_.Disconnect();
  EXPECT_FALSE(query_.Active());
}

// The statement is refused before it runs: no row has been renamed to X.
TEST_P(QueryTest, AStatementWithoutRowsIsRefusedAsAQuery) {
  query_.SetSQL("UPDATE EMP SET NAME = 'X'");
  EXPECT_EQ(MessageOf([&] { query_.Open(); }), "SQL statement doesn't return rows");
  EXPECT_FALSE(query_.Active());
  EXPECT_EQ(db_.Value("SELECT COUNT(*) FROM EMP WHERE NAME = 'X'"), "0");
}

// NUMBER(9) becomes an integer, while NUMBER(9,2) and NUMBER(10) become floats; a NOT NULL column
// is required. With integers disabled and long strings off, ID turns float and the 4000-character
// NOTE turns into a memo.
TEST_P(QueryTest, NumberColumnsBecomeIntegersOrFloats) {
  query_.SetSQL("SELECT ID, SALARY, BIG, NOTE FROM EMP");
  query_.Open();
  EXPECT_EQ(query_.FieldByName("ID").DataType(), ftInteger);
  EXPECT_EQ(query_.FieldByName("SALARY").DataType(), ftFloat);
  EXPECT_EQ(query_.FieldByName("BIG").DataType(), ftFloat);
  EXPECT_EQ(query_.FieldByName("NOTE").DataType(), ftString);
  EXPECT_EQ(query_.FieldByName("NOTE").Size(), 4000);
  EXPECT_TRUE(query_.FieldByName("ID").Required());
  query_.Close();

  session_.Options().SetEnableIntegers(false);
  query_.OptionsDS().SetLongStrings(false);
  query_.Open();
  EXPECT_EQ(query_.FieldByName("ID").DataType(), ftFloat);
  EXPECT_EQ(query_.FieldByName("NOTE").DataType(), ftMemo);
  query_.First();
  EXPECT_EQ(query_.FieldByName("NOTE").AsString(), "nota");
}

// With 60 rows and FetchRows 25, AfterFetch sees 25, 50 and then 60 rows loaded, all by the time
// Open returns.
TEST_P(QueryTest, RowsComeInBlocksOfFetchRows) {
  FillNumbers(60);
  query_.SetFetchRows(25);
  std::vector<int> blocks;
  query_.AfterFetch = [&](TDataSet&) { blocks.push_back(query_.Data().RecordCount()); };
  query_.SetSQL("SELECT I FROM N ORDER BY I");
  query_.Open();
  EXPECT_EQ(query_.FieldByName("I").AsInteger(), 1);
  EXPECT_EQ(query_.RecordCount(), 60);
  EXPECT_EQ(blocks, (std::vector<int>{25, 50, 60}));
  query_.Last();
  EXPECT_EQ(query_.FieldByName("I").AsInteger(), 60);
  EXPECT_EQ(query_.RecNo(), 60);
}

TEST_P(QueryTest, BeforeFetchMayCancelTheFetch) {
  FillNumbers(60);
  query_.SetFetchRows(25);
  int fetches = 0;
  // The first fetch is allowed and every later one cancelled, so only its 25 rows are loaded.
  query_.BeforeFetch = [&](TDataSet&, bool& cancel) { cancel = ++fetches > 1; };
  query_.SetSQL("SELECT I FROM N ORDER BY I");
  query_.Open();
  EXPECT_EQ(query_.RecordCount(), 25);
}

// The query is opened inside an open transaction, and the test database still sees three rows, so
// opening committed nothing. The insert later run through Execute, with no transaction started, is
// visible straight away, and it leaves the query inactive.
TEST_P(QueryTest, ASelectNeverCommitsAnInsertOnAnAutoCommitSessionDoes) {
  session_.Connect();
  session_.StartTransaction();
  session_.ExecSQL("INSERT INTO DEPT VALUES(40, 'Nuovo')");
  query_.SetSQL("SELECT * FROM DEPT");
  query_.Open();
  EXPECT_EQ(db_.Value("SELECT COUNT(*) FROM DEPT"), "3");  // still uncommitted
  session_.Rollback();
  query_.Close();

  TOraQuery insert;
  insert.SetSession(&session_);
  insert.SetSQL("INSERT INTO DEPT VALUES(:ID, :NAME)");
  insert.ParamByName("ID").SetAsInteger(50);
  insert.ParamByName("NAME").SetAsString("Nuovo");
  insert.Execute();
  EXPECT_FALSE(insert.Active());
  EXPECT_EQ(insert.RowsProcessed(), 1);
  EXPECT_EQ(db_.Value("SELECT NAME FROM DEPT WHERE ID = 50"), "Nuovo");
}

TEST_P(QueryTest, ParametersSelectTheRows) {
  query_.SetSQL("SELECT NAME FROM EMP WHERE DEPT_ID = :DEPT ORDER BY ID");
  ASSERT_EQ(query_.Params().Count(), 1);
  query_.ParamByName("DEPT").SetAsInteger(10);
  query_.Open();
  EXPECT_EQ(Column(query_, "NAME"), (std::vector<std::string>{"Rossi", "Bianchi"}));
  query_.Close();
  query_.ParamByName("DEPT").SetAsInteger(20);
  query_.Open();
  EXPECT_EQ(Column(query_, "NAME"), (std::vector<std::string>{"Verdi"}));
}

TEST_P(QueryTest, DetailFollowsItsMasterAndRefreshesOnlyWhenAValueChanged) {
  TOraQuery master;
  master.SetSession(&session_);
  master.SetSQL("SELECT ID, NAME FROM DEPT ORDER BY ID");
  TDataSource masterSource;
  masterSource.SetDataSet(&master);

  query_.SetSQL("SELECT NAME FROM EMP ORDER BY ID");
  query_.SetMasterSource(&masterSource);
  query_.SetMasterFields("ID");
  query_.SetDetailFields("DEPT_ID");
  // The detail's condition uses the master field as parameter :ID and is placed before ORDER BY,
  // after a "\r".
  EXPECT_EQ(query_.ComposedSQLText(), "SELECT NAME FROM EMP\rWHERE DEPT_ID = :ID  ORDER BY ID");
  int refreshes = 0;
  query_.AfterRefresh = [&](TDataSet&) { ++refreshes; };

  master.Open();
  query_.Open();
  EXPECT_EQ(Column(query_, "NAME"), (std::vector<std::string>{"Rossi", "Bianchi"}));
  master.Next();
  EXPECT_EQ(refreshes, 1);
  EXPECT_EQ(Column(query_, "NAME"), (std::vector<std::string>{"Verdi"}));
  // The third department, 30, has no employees, so the detail is empty.
  master.Next();
  EXPECT_TRUE(query_.IsEmpty());
  // Moving to the same master values again changes nothing.
  refreshes = 0;
  master.Refresh();
  EXPECT_EQ(refreshes, 0);
  // Making the master follow its own detail is refused.
  EXPECT_EQ(MessageOf([&] {
              TDataSource detailSource;
              detailSource.SetDataSet(&query_);
              master.SetMasterSource(&detailSource);
            }),
            "Circular datalinks are not allowed");
}

// The macro &TABLE takes the value EMP. The filter is stored trimmed, and a filter the server
// refuses is taken back.
TEST_P(QueryTest, ConditionsAndMacrosRecomposeTheStatement) {
  query_.SetSQL("SELECT NAME FROM &TABLE ORDER BY ID");
  ASSERT_EQ(query_.Macros().Count(), 1);
  query_.Macros()[0].SetValue("EMP");
  query_.SetFilterSQL("  DEPT_ID = 10  ");
  EXPECT_EQ(query_.FilterSQL(), "DEPT_ID = 10");
  query_.Open();
  EXPECT_EQ(Column(query_, "NAME"), (std::vector<std::string>{"Rossi", "Bianchi"}));
  // A bad condition is taken back and the data set stays as it was.
  EXPECT_NE(MessageOf([&] { query_.SetFilterSQL("NO_SUCH_COLUMN = 1"); }), "(no error)");
  EXPECT_EQ(query_.FilterSQL(), "DEPT_ID = 10");
  query_.Close();
  // The conditions leave the unfiltered text alone but still apply: department 10 with salary over
  // 1300 leaves Rossi at 1500.5 and drops Bianchi at 1200.
  query_.AddCondition("SALARY > 1300");
  query_.AddCondition("ID > 0");
  EXPECT_EQ(query_.UnfilteredSQLText(), "SELECT NAME FROM EMP ORDER BY ID");
  query_.Open();
  EXPECT_EQ(Column(query_, "NAME"), (std::vector<std::string>{"Rossi"}));
}

// Of the values 1 to 60, forty are over 20. The count comes from a wrapping statement that drops
// ORDER BY, while only the first block of 10 rows is loaded.
TEST_P(QueryTest, QueryRecCountAsksTheServer) {
  FillNumbers(60);
  query_.OptionsDS().SetQueryRecCount(true);
  query_.SetFetchRows(10);
  query_.SetSQL("SELECT I FROM N WHERE I > :FROM ORDER BY I");
  query_.ParamByName("FROM").SetAsInteger(20);
  query_.Open();
  EXPECT_EQ(query_.RecordCount(), 40);
  EXPECT_EQ(query_.Data().RecordCount(), 10);  // without fetching them
  EXPECT_EQ(query_.RecordCountSQL(), "SELECT Count(*) FROM (\rSELECT I FROM N WHERE I > :FROM)");
}

// FetchRows accepts 1 to 10000. Once the query is open a change is refused and 500 stays. An
// unknown property id fails an assertion, and a query with no session cannot open.
TEST_P(QueryTest, SettingsAreCheckedAndReachTheRecordSet) {
  EXPECT_EQ(MessageOf([&] { query_.SetFetchRows(0); }), "FetchRows must be 1..10000.");
  query_.SetFetchRows(500);
  EXPECT_EQ(query_.GetProp(prFetchRows).AsInteger(), 500);
  query_.SetSQL("SELECT * FROM DEPT");
  query_.Open();
  EXPECT_NE(MessageOf([&] { query_.SetFetchRows(10); }), "(no error)");
  EXPECT_EQ(query_.FetchRows(), 500);
  EXPECT_THROW(query_.SetProp(999, TVariant::Integer(1)), EAssertionFailed);
  TOraQuery lonely;
  lonely.SetSQL("SELECT * FROM DUAL");
  EXPECT_EQ(MessageOf([&] { lonely.Open(); }), "Connection is not defined.");
}

TEST_P(QueryTest, FieldsReadTheirKinds) {
  query_.SetSQL("SELECT ID, SALARY, HIRED, NOTE FROM EMP WHERE ID = 1");
  query_.Open();
  EXPECT_EQ(query_.FieldByName("ID").AsInteger(), 1);
  EXPECT_DOUBLE_EQ(query_.FieldByName("SALARY").AsFloat(), 1500.5);
  EXPECT_DOUBLE_EQ(query_.FieldByName("HIRED").AsDateTime(), EncodeDate(2020, 1, 2));
  EXPECT_EQ(query_.FieldByName("NOTE").AsString(), "nota");
  EXPECT_EQ(MessageOf([&] { query_.FieldByName("MISSING"); }), "Field 'MISSING' not found");
  EXPECT_TRUE(query_.Locate("ID", TVariant::Integer(1)));
}

// Names each instance after its style.
INSTANTIATE_TEST_SUITE_P(Styles, QueryTest, ::testing::ValuesIn(kQueryStyles),
                         [](const auto& info) { return std::string(info.param.name); });

class QueryNonBlocking : public ::testing::TestWithParam<TTransportKind> {};

// A non-blocking open disables controls until AfterExecute reports success. The loop pumps events
// for up to ten seconds while waiting for it. A session without thread safety then refuses a
// non-blocking open.
TEST_P(QueryNonBlocking, RunsOnAWorkerAndShowsTheRowsWhenDone) {
  TStandInDatabase db;
  TTransport transport(GetParam(), db);
  db.Exec("CREATE TABLE T(ID NUMBER(9)); INSERT INTO T VALUES(7);");
  TOraSession session;
  transport.Attach(session);
  TOraQuery query;
  query.SetSession(&session);
  query.SetNonBlocking(true);
  query.SetSQL("SELECT ID FROM T");
  bool done = false;
  query.AfterExecute = [&](TDataSet&, bool ok) { done = ok; };
  query.Open();
  EXPECT_TRUE(query.ControlsDisabled());
  QElapsedTimer timer;
  timer.start();
  while (!done && timer.elapsed() < 10000)
    QCoreApplication::processEvents(QEventLoop::AllEvents, 10);
  ASSERT_TRUE(done);
  EXPECT_FALSE(query.ControlsDisabled());
  EXPECT_EQ(query.FieldByName("ID").AsInteger(), 7);

  query.Close();
  session.SetThreadSafety(false);
  EXPECT_EQ(MessageOf([&] { query.Open(); }), "Session must be Thread Safety");
  EXPECT_FALSE(query.Active());
}

INSTANTIATE_TEST_SUITE_P(Transports, QueryNonBlocking,
                         ::testing::Values(TTransportKind::kStandIn, TTransportKind::kNet),
                         [](const auto& info) {
                           // Gives each instance a readable suffix in the test names.
                           return info.param == TTransportKind::kNet ? "Net" : "StandIn";
                         });

}  // namespace
}  // namespace calvora
