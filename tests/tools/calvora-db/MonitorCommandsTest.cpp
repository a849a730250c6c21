// calvora-db monitor as a process of its own, watching other calvora-db
// processes that run with --monitor.
#include <gtest/gtest.h>

#include <QCoreApplication>
#include <QDeadlineTimer>
#include <QDir>
#include <QLocalServer>
#include <QProcess>
#include <string>
#include <vector>

#ifndef _WIN32
#include <sys/socket.h>
#include <sys/un.h>
#include <unistd.h>
#endif

#include "platform/Process.h"
#include "testing/StandIn.h"
#include "tests/tools/calvora-db/RunTool.h"

namespace calvora::testing {
namespace {

// Each call gives a new name: the process id keeps separate test processes apart, and the counter
// keeps calls apart, e.g. pid 4242 gives "calvora-monitor-test-4242-1", then "-2".
std::string UniqueName() {
  static int n = 0;
  return "calvora-monitor-test-" + std::to_string(CurrentProcessId()) + "-" + std::to_string(++n);
}

// A running `calvora-db monitor` on a socket name of its own, which the
// tools started meanwhile find through CALVORA_SQL_MONITOR.
class TMonitorProcess {
 public:
  // The name goes into the environment before start, so the monitor child inherits it, and so does
  // every tool RunTool starts while this object lives. The variable is shared by the whole
  // process, so a second live instance would overwrite it, and either destructor would remove it.
  explicit TMonitorProcess(const std::vector<std::string>& args) : name_(UniqueName()) {
    setenv("CALVORA_SQL_MONITOR", name_.c_str(), 1);
    QStringList arguments{"monitor"};
    for (const auto& arg : args)
      arguments << QString::fromStdString(arg);
    process_.start(CALVORA_DB_PATH, arguments);
  }
  // A kill with a bounded wait ends a monitor that is still running. Removing the variable means
  // later tools find no monitor name unless a test sets one.
  ~TMonitorProcess() {
    if (process_.state() != QProcess::NotRunning) {
      process_.kill();
      process_.waitForFinished(10000);
    }
    unsetenv("CALVORA_SQL_MONITOR");
  }

  // Reads until |done| holds for what came, the process ended, or a
  // generous limit passed.
  template <typename Condition>
  bool ReadUntil(Condition done) {
    // Polls in 50 ms waits, appending what arrived on both streams, until the condition holds or
    // 30 s pass.
    QDeadlineTimer deadline(30000);
    while (!done()) {
      if (deadline.hasExpired()) return false;
      // The state is taken before reading, so when it says stopped, the read that follows already
      // holds all the output; the condition then decides, so a process that exits without the
      // awaited text gives false at once instead of waiting out the limit.
      bool running = process_.state() != QProcess::NotRunning;
      if (running) process_.waitForReadyRead(50);
      out_ += process_.readAllStandardOutput().toStdString();
      err_ += process_.readAllStandardError().toStdString();
      if (!running) return done();
    }
    return true;
  }
  bool Listening() {
    // The monitor reports its name on standard error once it listens; tests wait for this so that
    // no tool starts before there is a listener to find.
    return ReadUntil([&] { return err_.find("listening on " + name_) != std::string::npos; });
  }
  // Waits for |count| clients to have gone.
  bool ClientsGone(size_t count) {
    // E.g. with err_ holding "x gone\ny gone\n", Count gives 2, so ClientsGone(1) and
    // ClientsGone(2) both hold.
    return ReadUntil([&] { return Count(err_, " gone\n") >= count; });
  }
  // Ends the process as SIGTERM does; false when it did not end cleanly.
  bool Terminate() {
    process_.terminate();
    return Finished();
  }
  bool Finished() {
    // The result is ignored here; the reads below collect output written between the last poll and
    // the exit, and the state check reports a timeout as failure.
    ReadUntil([&] { return process_.state() == QProcess::NotRunning; });
    out_ += process_.readAllStandardOutput().toStdString();
    err_ += process_.readAllStandardError().toStdString();
    return process_.state() == QProcess::NotRunning &&
           process_.exitStatus() == QProcess::NormalExit && process_.exitCode() == 0;
  }

  const std::string& Name() const { return name_; }
  const std::string& Out() const { return out_; }
  const std::string& Err() const { return err_; }

 private:
  // Searches again from one past each hit, so overlapping hits count too; " gone\n" cannot overlap
  // itself, so each client line counts once.
  static size_t Count(const std::string& text, const std::string& part) {
    size_t n = 0;
    for (size_t at = text.find(part); at != std::string::npos; at = text.find(part, at + 1))
      ++n;
    return n;
  }

  std::string name_;
  QProcess process_;
  std::string out_, err_;
};

// The scope is declared before the database, so it is built first and destroyed last.
class MonitorCommand : public ::testing::Test {
 protected:
  TStandInScope scope_;
  TStandInDatabase db_;
};

TEST_F(MonitorCommand, PrintsTheConnectAndDisconnectOfAnotherProgram) {
  TMonitorProcess monitor({"--params"});
  ASSERT_TRUE(monitor.Listening()) << monitor.Err();
  ToolResult connect = RunTool({"connect", "--monitor", db_.ConnectString()});
  ASSERT_EQ(connect.exitCode, 0) << connect.err;
  EXPECT_NE(connect.out.find("ServerVersion: "), std::string::npos);
  // Waiting until the monitor reports the client gone makes sure the Disconnect line is printed
  // before the monitor is ended.
  ASSERT_TRUE(monitor.ClientsGone(1)) << monitor.Err();
  EXPECT_TRUE(monitor.Terminate()) << monitor.Err();
  const std::string account = "SCOTT@" + db_.Path();
  // Exactly these two lines: a bare connect runs no statement, so --params adds nothing.
  EXPECT_EQ(monitor.Out(), "Connect: " + account + "\nDisconnect: " + account + "\n");
  EXPECT_NE(monitor.Err().find("calvora-db registered"), std::string::npos) << monitor.Err();
}

TEST_F(MonitorCommand, PrintsTheStatementsOfSqlWithTheirParameters) {
  db_.Exec(
      "CREATE TABLE T(A NUMBER(9), B VARCHAR2(10));"
      "INSERT INTO T VALUES(1, 'x'); INSERT INTO T VALUES(2, 'y');");
  TMonitorProcess monitor({"--params"});
  ASSERT_TRUE(monitor.Listening()) << monitor.Err();
  ToolResult query = RunTool({"sql", "--monitor", db_.ConnectString(), "--param", "A=1", "--param",
                              "B=x", "SELECT * FROM T WHERE A = :A AND B = :B"});
  ASSERT_EQ(query.exitCode, 0) << query.err;
  EXPECT_EQ(query.out, "A\tB\n1\tx\n");
  ToolResult update =
      RunTool({"sql", "--monitor", db_.ConnectString(), "UPDATE T SET B = 'z' WHERE A = 2"});
  ASSERT_EQ(update.exitCode, 0) << update.err;
  EXPECT_EQ(update.out, "RowsProcessed: 1\n");
  ASSERT_TRUE(monitor.ClientsGone(2)) << monitor.Err();
  EXPECT_TRUE(monitor.Terminate()) << monitor.Err();
  const std::string account = "SCOTT@" + db_.Path();
  const std::string out = monitor.Out();
  const std::string expected[] = {
      "Connect: " + account + "\n",
      "SQL Execute: SELECT * FROM T WHERE A = :A AND B = :B\n"
      ":A(VARCHAR[1],IN)='1' \r\n:B(VARCHAR[1],IN)='x'\n",
      "Disconnect: " + account + "\n",
      "Connect: " + account + "\n",
      "SQL Execute: UPDATE T SET B = 'z' WHERE A = 2\n",
      "Commit: " + account + "\n",
      "Disconnect: " + account + "\n",
  };
  // In this order, other statements (the transaction's id) between them.
  size_t at = 0;
  // Each search starts just after the previous match, so the lines must appear in this order; e.g.
  // a Commit line printed before the UPDATE line would not be found.
  for (const std::string& line : expected) {
    size_t found = out.find(line, at);
    ASSERT_NE(found, std::string::npos) << "missing: " << line << "\nin:\n" << out;
    at = found + line.size();
  }
}

TEST_F(MonitorCommand, TraceKindsChooseTheLines) {
  const std::string account = "SCOTT@" + db_.Path();
  // A bare connect gives only Connect and Disconnect lines, so kind lists without connect, and an
  // empty list, print nothing.
  const std::vector<std::pair<std::vector<std::string>, std::string>> cases = {
      {{"--trace", "connect"}, "Connect: " + account + "\nDisconnect: " + account + "\n"},
      {{"--trace", "sql,transact"}, ""},
      {{"--trace", ""}, ""},
  };
  // Each iteration builds and destroys its own monitor, so each case uses a new name and no output
  // carries over.
  for (const auto& [args, expected] : cases) {
    TMonitorProcess monitor(args);
    ASSERT_TRUE(monitor.Listening()) << monitor.Err();
    ToolResult connect = RunTool({"connect", db_.ConnectString(), "--monitor"});
    ASSERT_EQ(connect.exitCode, 0) << connect.err;
    ASSERT_TRUE(monitor.ClientsGone(1)) << monitor.Err();
    EXPECT_TRUE(monitor.Terminate()) << monitor.Err();
    EXPECT_EQ(monitor.Out(), expected) << args[1];
  }
}

TEST_F(MonitorCommand, EndsAfterCountLinesWhileTheProgramGoesOn) {
  // With --count 1, the monitor is expected to end by itself after one line, so Finished, not
  // Terminate, collects its exit.
  TMonitorProcess monitor({"--count", "1"});
  ASSERT_TRUE(monitor.Listening()) << monitor.Err();
  ToolResult connect = RunTool({"connect", "--monitor", db_.ConnectString()});
  // The monitor leaves in the middle; the watched program does not notice.
  EXPECT_EQ(connect.exitCode, 0) << connect.err;
  EXPECT_TRUE(connect.err.empty()) << connect.err;
  EXPECT_TRUE(monitor.Finished()) << monitor.Err();
  EXPECT_EQ(monitor.Out(), "Connect: SCOTT@" + db_.Path() + "\n");
}

TEST_F(MonitorCommand, WithoutAMonitorTheSwitchChangesNothing) {
  // No monitor listens on this new name; the watched run must print what the plain run prints and
  // leave standard error empty.
  setenv("CALVORA_SQL_MONITOR", UniqueName().c_str(), 1);
  ToolResult plain = RunTool({"connect", db_.ConnectString()});
  ToolResult watched = RunTool({"connect", "--monitor", db_.ConnectString()});
  unsetenv("CALVORA_SQL_MONITOR");
  EXPECT_EQ(watched.exitCode, 0) << watched.err;
  EXPECT_EQ(watched.out, plain.out);
  EXPECT_EQ(watched.err, "");
}

TEST_F(MonitorCommand, BadArgumentsAreUsageErrors) {
  for (const std::vector<std::string>& args :
       {std::vector<std::string>{"monitor", "--trace", "sql,fetch"},
        std::vector<std::string>{"monitor", "--count"},
        std::vector<std::string>{"monitor", "--count", "-1"},
        std::vector<std::string>{"monitor", "--verbose"}}) {
    ToolResult result = RunTool(args);
    EXPECT_EQ(result.exitCode, 1) << args.back();
    // rfind(prefix, 0) == 0 is a starts-with test, since a search starting at 0 can only match
    // there.
    EXPECT_EQ(result.err.rfind("calvora-db monitor: ", 0), 0u) << result.err;
  }
}

TEST_F(MonitorCommand, ASecondMonitorOnTheSameNameIsRefused) {
  TMonitorProcess first({});
  ASSERT_TRUE(first.Listening()) << first.Err();
  // This run inherits the first monitor's name from the environment, so it tries to listen on the
  // same name.
  ToolResult second = RunTool({"monitor"});
  EXPECT_EQ(second.exitCode, 1);
  EXPECT_NE(second.err.find("cannot listen on " + first.Name()), std::string::npos) << second.err;
  // The first one still hears its programs.
  ToolResult connect = RunTool({"connect", "--monitor", db_.ConnectString()});
  ASSERT_TRUE(first.ClientsGone(1)) << first.Err();
  EXPECT_TRUE(first.Terminate());
  // The output starting with "Connect: " shows that the first monitor kept serving after the
  // second was refused.
  EXPECT_EQ(first.Out().rfind("Connect: ", 0), 0u) << first.Out();
}

#ifndef _WIN32
TEST_F(MonitorCommand, ASocketLeftBehindIsReplaced) {
  const std::string name = UniqueName();
  // What a monitor that was killed leaves: a socket file nobody listens on.
  QLocalServer::removeServer(QString::fromStdString(name));
  std::string path = (QDir::tempPath() + "/").toStdString() + name;
  int fd = socket(AF_UNIX, SOCK_STREAM, 0);
  sockaddr_un address{};
  address.sun_family = AF_UNIX;
  // sun_path must hold the path and a terminating zero; address was zero-filled, so the copy needs
  // no explicit terminator.
  ASSERT_LT(path.size(), sizeof address.sun_path);
  std::copy(path.begin(), path.end(), address.sun_path);
  ASSERT_EQ(bind(fd, reinterpret_cast<sockaddr*>(&address), sizeof address), 0);
  // Closing without listen leaves the socket file on disk with nobody listening on it.
  close(fd);

  setenv("CALVORA_SQL_MONITOR", name.c_str(), 1);
  // With --count 0, the run must end by itself with exit code 0 after reporting that it listens on
  // the name, so it got past the stale file.
  ToolResult result = RunTool({"monitor", "--count", "0"});
  unsetenv("CALVORA_SQL_MONITOR");
  EXPECT_EQ(result.exitCode, 0) << result.err;
  EXPECT_NE(result.err.find("listening on " + name), std::string::npos) << result.err;
  // Removes the socket file the monitor left behind.
  QLocalServer::removeServer(QString::fromStdString(name));
}
#endif

}  // namespace
}  // namespace calvora::testing
