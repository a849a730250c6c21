#include <gtest/gtest.h>

#include "testing/StandIn.h"
#include "tests/tools/calvora-db/RunTool.h"

namespace calvora::testing {
namespace {

TEST(ConnectCommand, PrintsWhatTheServerSaysOfTheSession) {
  TStandInScope scope({{"CALVORA_STANDIN_SERVER_VERSION", "19.3.0.0.0"}});
  TStandInDatabase db("Scott", "Tiger");
  ToolResult result = RunTool({"connect", "SCOTT/Tiger@" + db.Path()});
  ASSERT_EQ(result.exitCode, 0) << result.err;
  EXPECT_NE(result.out.find("ServerVersion: 19.3.0.0.0\n"), std::string::npos) << result.out;
  for (const char* name : {"NLS_DATE_LANGUAGE: ", "NLS_DATE_FORMAT: ", "NLS_NUMERIC_CHARACTERS: ",
                           "NLS_TIMESTAMP_FORMAT: ", "NLS_TIMESTAMP_TZ_FORMAT: "})
    EXPECT_NE(result.out.find(std::string("\n") + name), std::string::npos) << name;
  EXPECT_NE(result.out.find("\nCharLength: 1\n"), std::string::npos) << result.out;
  EXPECT_TRUE(result.err.empty()) << result.err;
}

TEST(ConnectCommand, FailuresGoToStandardErrorWithExitCode1) {
  TStandInScope scope;
  TStandInDatabase db;
  ToolResult wrong = RunTool({"connect", "SCOTT/nope@" + db.Path()});
  EXPECT_EQ(wrong.exitCode, 1);
  EXPECT_EQ(wrong.err.rfind("ORA-01017", 0), 0u) << wrong.err;
  EXPECT_TRUE(wrong.out.empty());
}

TEST(ConnectCommand, AMissingClientLibraryNamesThePathTried) {
  TempDir home;
  TStandInScope scope;
  setenv("ORACLE_HOME", home.Path().c_str(), 1);
  TStandInDatabase db;
  ToolResult result = RunTool({"connect", db.ConnectString()});
  EXPECT_EQ(result.exitCode, 1);
  EXPECT_NE(result.err.find((home / "lib" / "libclntsh.so").string()), std::string::npos)
      << result.err;
  EXPECT_EQ(result.err.rfind("Cannot ", 0), 0u) << result.err;
}

}  // namespace
}  // namespace calvora::testing

namespace calvora::testing {
namespace {

class SqlCommand : public ::testing::Test {
 protected:
  SqlCommand() {
    db_.Exec(
        "CREATE TABLE T(ID NUMBER(9), AMOUNT NUMBER(12,2), NAME VARCHAR2(30), DAY DATE);"
        "INSERT INTO T VALUES(1, 0.1, 'a\tb\\c', '2026-12-13 10:20:30');"
        "INSERT INTO T VALUES(2, 1234567.5, 'say \"hi\", ok', NULL);"
        "INSERT INTO T VALUES(3, NULL, 'two\nlines', NULL);");
  }
  TStandInScope scope_;
  TStandInDatabase db_;
};

TEST_F(SqlCommand, QueriesPrintAHeaderAndOneLinePerRow) {
  ToolResult r = RunTool({"sql", db_.ConnectString(), "SELECT * FROM T ORDER BY ID"});
  ASSERT_EQ(r.exitCode, 0) << r.err;
  EXPECT_EQ(r.out,
            "ID\tAMOUNT\tNAME\tDAY\n"
            "1\t0.1\ta\\tb\\\\c\t2026-12-13 10:20:30\n"
            "2\t1234567.5\tsay \"hi\", ok\tNULL\n"
            "3\tNULL\ttwo\\nlines\tNULL\n");
}

TEST_F(SqlCommand, CsvQuotesAsRfc4180AndLeavesNullsEmpty) {
  ToolResult r =
      RunTool({"sql", "--csv", db_.ConnectString(), "SELECT ID, AMOUNT, NAME FROM T ORDER BY ID"});
  ASSERT_EQ(r.exitCode, 0) << r.err;
  EXPECT_EQ(r.out,
            "ID,AMOUNT,NAME\r\n"
            "1,0.1,a\tb\\c\r\n"
            "2,1234567.5,\"say \"\"hi\"\", ok\"\r\n"
            "3,,\"two\nlines\"\r\n");
}

TEST_F(SqlCommand, ParametersAndOtherStatements) {
  ToolResult update = RunTool({"sql", db_.ConnectString(), "--param", "FROM=2",
                               "UPDATE T SET NAME = 'x' WHERE ID >= :FROM"});
  ASSERT_EQ(update.exitCode, 0) << update.err;
  EXPECT_EQ(update.out, "RowsProcessed: 2\n");
  EXPECT_EQ(db_.Value("SELECT COUNT(*) FROM T WHERE NAME = 'x'"), "2");
  ToolResult select = RunTool({"sql", db_.ConnectString(), "--fetch-rows", "1", "--param", "ID=3",
                               "SELECT NAME FROM T WHERE ID = :ID"});
  EXPECT_EQ(select.out, "NAME\nx\n");
}

TEST_F(SqlCommand, ErrorsGoToStandardError) {
  ToolResult r = RunTool({"sql", db_.ConnectString(), "SELECT * FROM NO_SUCH_TABLE"});
  EXPECT_EQ(r.exitCode, 1);
  EXPECT_EQ(r.err.rfind("ORA-00942", 0), 0u) << r.err;
  EXPECT_TRUE(r.out.empty());
  ToolResult usage =
      RunTool({"sql", db_.ConnectString(), "--param", "NOEQUALS", "SELECT 1 FROM DUAL"});
  EXPECT_EQ(usage.exitCode, 2);
}

}  // namespace
}  // namespace calvora::testing
