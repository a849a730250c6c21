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
  // Each NLS name must start a line, hence the newline put before it; the values are not checked.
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
  // ORACLE_HOME points at an empty temporary directory, so loading the client library fails and
  // the error must name home/lib/libclntsh.so as the path it tried.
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
  // The rows hold a tab and a backslash, a quote and a comma, a newline, and NULLs, so each output
  // format has to escape or quote them.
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
  // CSV lines end in CRLF. Fields holding a quote, comma or newline are quoted, with inner quotes
  // doubled. Tab and backslash pass through as they are, and NULL is an empty field.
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
  // :FROM is 2, so IDs 2 and 3 match, which gives two rows.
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
  // A --param without '=' is a usage error with exit code 2, unlike the SQL error above, which
  // exits with 1.
  EXPECT_EQ(usage.exitCode, 2);
}

}  // namespace
}  // namespace calvora::testing

#include <signal.h>
#include <sys/wait.h>
#include <unistd.h>

namespace calvora::testing {
namespace {

// calvora-db serve as a process of its own, on a free port.
class TServeProcess {
 public:
  explicit TServeProcess(const std::string& database) {
    int out[2];
    if (pipe(out) != 0) return;
    pid_ = fork();
    // The child points its standard output at the pipe and replaces itself with the tool; if execl
    // fails, _exit(127) ends it without running the parent's exit handlers.
    if (pid_ == 0) {
      dup2(out[1], 1);
      close(out[0]);
      close(out[1]);
      execl(CALVORA_DB_PATH, CALVORA_DB_PATH, "serve", "--port", "0", database.c_str(),
            static_cast<char*>(nullptr));
      _exit(127);
    }
    close(out[1]);
    std::string line;
    char c;
    // Reads one byte at a time up to the first newline or end of file, so nothing past the first
    // line is taken from the pipe.
    while (read(out[0], &c, 1) == 1 && c != '\n')
      line += c;
    close(out[0]);
    firstLine_ = line;
    const size_t colon = line.rfind(':');
    if (colon != std::string::npos) port_ = std::atoi(line.c_str() + colon + 1);
  }
  // Asks it to stop; its exit code.
  int Stop() {
    // pid_ is -1 when pipe or fork failed and 0 after an earlier Stop, so the destructor's call
    // after an explicit Stop returns without signalling again.
    if (pid_ <= 0) return -1;
    kill(pid_, SIGTERM);
    int status = 0;
    waitpid(pid_, &status, 0);
    pid_ = 0;
    return WIFEXITED(status) ? WEXITSTATUS(status) : -1;
  }
  ~TServeProcess() { Stop(); }
  const std::string& FirstLine() const { return firstLine_; }
  std::string Server() const { return "127.0.0.1:" + std::to_string(port_) + ":ORCL"; }

 private:
  pid_t pid_ = -1;
  int port_ = 0;
  std::string firstLine_;
};

TEST(ServeCommand, SqlAndConnectOverTheNetworkTransport) {
  TStandInDatabase db("Scott", "Tiger");
  db.Exec("CREATE TABLE T(ID NUMBER(9), NAME VARCHAR2(30)); INSERT INTO T VALUES(1, 'uno');");
  TServeProcess serve(db.Path());
  // A starts-with check; the constructor already took the port from this same line.
  ASSERT_EQ(serve.FirstLine().rfind("Listening on 127.0.0.1:", 0), 0u) << serve.FirstLine();

  ToolResult connect = RunTool({"connect", "--net", "SCOTT/Tiger@" + serve.Server()});
  ASSERT_EQ(connect.exitCode, 0) << connect.err;
  EXPECT_NE(connect.out.find("ServerVersion: 19.3.0.0.0\n"), std::string::npos) << connect.out;
  EXPECT_NE(connect.out.find("\nCharLength: 1\n"), std::string::npos) << connect.out;

  ToolResult insert = RunTool({"sql", "--net", "SCOTT/Tiger@" + serve.Server(),
                               "INSERT INTO T VALUES(:ID, 'due')", "--param", "ID=2"});
  ASSERT_EQ(insert.exitCode, 0) << insert.err;
  EXPECT_EQ(insert.out, "RowsProcessed: 1\n");
  ToolResult select =
      RunTool({"sql", "--net", "SCOTT/Tiger@" + serve.Server(), "SELECT * FROM T ORDER BY ID"});
  ASSERT_EQ(select.exitCode, 0) << select.err;
  EXPECT_EQ(select.out, "ID\tNAME\n1\tuno\n2\tdue\n");

  ToolResult wrong =
      RunTool({"sql", "--net", "SCOTT/nope@" + serve.Server(), "SELECT 1 FROM DUAL"});
  EXPECT_EQ(wrong.exitCode, 1);
  EXPECT_EQ(wrong.err.rfind("ORA-01017", 0), 0u) << wrong.err;
  // Ending serve with SIGTERM must give exit code 0.
  EXPECT_EQ(serve.Stop(), 0);
}

TEST(ServeCommand, RefusesWhatItCannotServe) {
  ToolResult missing = RunTool({"serve", "--port", "0", "/no/such/file.db"});
  EXPECT_EQ(missing.exitCode, 1);
  EXPECT_EQ(missing.err, "Cannot open file /no/such/file.db\n");
  // Without --port, the command is a usage error.
  ToolResult usage = RunTool({"serve", "x.db"});
  EXPECT_EQ(usage.exitCode, 1);
  EXPECT_EQ(usage.err.rfind("usage: calvora-db serve", 0), 0u) << usage.err;
}

}  // namespace
}  // namespace calvora::testing
