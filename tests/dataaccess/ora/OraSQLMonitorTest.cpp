// The SQL monitor: when notices give output, the lines it builds and where
// they go. The outside program is played by a fake link here; the socket
// link has its own tests.
#include "dataaccess/ora/OraSQLMonitor.h"

#include <gtest/gtest.h>

#include <QCoreApplication>
#include <QElapsedTimer>
#include <QThread>
#include <string>
#include <vector>

#include "dataaccess/ora/OraQuery.h"
#include "dataaccess/ora/OraSQL.h"
#include "dataaccess/ora/OraSession.h"
#include "dataaccess/ora/SQLMonitorLink.h"
#include "dataaccess/ora/SQLMonitorText.h"
#include "testing/StandIn.h"

namespace calvora {
namespace {

// What the outside program would have seen.
struct TProgram {
  // When answers is false, Register reports failure before calling back with flags, so the monitor
  // never receives traceFlags or options.
  bool answers = true;
  uint32_t traceFlags = tfExecute | tfConnect | tfTransact;
  uint32_t options = toParams;
  std::vector<std::string> registered;
  std::vector<std::string> lines;
  // Incremented by each TFakeLink constructor and decremented by its destructor, so tests can see
  // when the monitor creates or releases its link.
  int links = 0;  // links alive
};

class TFakeLink : public TSQLMonitorLink {
 public:
  explicit TFakeLink(TProgram& program) : program_(program) { ++program_.links; }
  ~TFakeLink() override { --program_.links; }
  // Each registration attempt records the client name, even a failed one; only an answering
  // program passes its flags and options back through the callback.
  bool Register(const std::string& clientName, TFlagsCallback flags) override {
    program_.registered.push_back(clientName);
    if (!program_.answers) return false;
    flags(program_.traceFlags, program_.options);
    return true;
  }
  void AddStatement(const std::string& text) override { program_.lines.push_back(text); }

 private:
  TProgram& program_;
};

// One OnSQL event, its text and its kind flag. operator== and PrintTo let EXPECT_EQ compare whole
// vectors of them and print them readably.
struct TSQLCall {
  std::string text;
  int flag;
  bool operator==(const TSQLCall& o) const { return text == o.text && flag == o.flag; }
};

void PrintTo(const TSQLCall& c, std::ostream* out) {
  *out << "{\"" << c.text << "\", " << c.flag << "}";
}

class MonitorTest : public ::testing::Test {
 protected:
  MonitorTest() {
    // Every link the monitor asks for becomes a TFakeLink writing into program_. The factory in
    // place before is kept in previous_ so that the destructor can restore it.
    previous_ = SetSQLMonitorLinkFactory([this] { return std::make_unique<TFakeLink>(program_); });
    // Records every event and checks that the sender is this fixture's monitor.
    monitor_.OnSQL = [this](TOraSQLMonitor& sender, const std::string& text, int flag) {
      EXPECT_EQ(&sender, &monitor_);
      calls_.push_back({text, flag});
    };
    session_.setObjectName("Session1");
    session_.SetUsername("SCOTT");
    session_.SetServer("ORCL");
    sql_.setObjectName("SQL1");
  }
  ~MonitorTest() override { SetSQLMonitorLinkFactory(previous_); }

  // Sends one Execute notice to every monitor. before is true by default, and the tests pass false
  // to send the matching after-notice.
  void Execute(QObject* component, const std::string& text, const TParams* params,
               const std::string& step = "", bool before = true) {
    NotifySQLMonitors(
        [&](TSQLMonitorHook& m) { m.Execute(component, text, params, step, before); });
  }
  // Sends a connect notice before and then after, as a session would. The tests expect one event
  // and one line for the pair.
  void ConnectNotices() {
    NotifySQLMonitors([&](TSQLMonitorHook& m) { m.Connect(session_, true); });
    NotifySQLMonitors([&](TSQLMonitorHook& m) { m.Connect(session_, false); });
  }

  TSQLMonitorLinkFactory previous_;
  TProgram program_;
  TOraSession session_;
  TOraSQL sql_;
  TOraSQLMonitor monitor_;
  std::vector<TSQLCall> calls_;
};

// Even with the dialog and SQL monitor options set, an inactive monitor raises no event, registers
// no link and never calls the debug hook.
TEST_F(MonitorTest, InactiveMonitorGivesNothingAnywhere) {
  int dialogs = 0;
  auto previousHook = SetSQLDebugHook([&](auto...) { ++dialogs; });
  monitor_.SetOptions(moDialog | moSQLMonitor);
  ConnectNotices();
  Execute(&sql_, "SELECT 1 FROM dual", nullptr);
  NotifySQLMonitors([&](TSQLMonitorHook& m) { m.Savepoint(session_, "A"); });
  EXPECT_TRUE(calls_.empty());
  EXPECT_TRUE(program_.registered.empty());
  EXPECT_EQ(dialogs, 0);
  SetSQLDebugHook(previousHook);
}

TEST_F(MonitorTest, SessionLinesWithoutDescription) {
  monitor_.SetActive(true);
  // Each paired notice gives a single event. Savepoint notices come singly, and every text has the
  // form "kind: user@server".
  auto notice = [&](auto&& send) {
    NotifySQLMonitors([&](TSQLMonitorHook& m) { send(m, true); });
    NotifySQLMonitors([&](TSQLMonitorHook& m) { send(m, false); });
  };
  notice([&](TSQLMonitorHook& m, bool before) { m.Connect(session_, before); });
  notice([&](TSQLMonitorHook& m, bool before) { m.Commit(session_, before); });
  notice([&](TSQLMonitorHook& m, bool before) { m.Rollback(session_, before); });
  NotifySQLMonitors([&](TSQLMonitorHook& m) { m.Savepoint(session_, "SP1"); });
  NotifySQLMonitors([&](TSQLMonitorHook& m) { m.RollbackToSavepoint(session_, "SP1"); });
  notice([&](TSQLMonitorHook& m, bool before) { m.Disconnect(session_, before); });
  EXPECT_EQ(calls_, (std::vector<TSQLCall>{{"Connect: SCOTT@ORCL", tkConnect},
                                           {"Commit: SCOTT@ORCL", tkTransact},
                                           {"Rollback: SCOTT@ORCL", tkTransact},
                                           {"Savepoint SP1: SCOTT@ORCL", tkTransact},
                                           {"Rollback to savepoint SP1: SCOTT@ORCL", tkTransact},
                                           {"Disconnect: SCOTT@ORCL", tkConnect}}));
  std::vector<std::string> texts;
  for (const TSQLCall& c : calls_)
    texts.push_back(c.text);
  // Without moHandled, each line sent to the program is exactly the event's text.
  EXPECT_EQ(program_.lines, texts);
  // Pins the numeric values of the kind flags.
  EXPECT_EQ(tkConnect, 5);
  EXPECT_EQ(tkTransact, 6);
  EXPECT_EQ(tkExecute, 1);
}

// With moHandled, the program's lines add a bracketed "name$identity" description of the component
// and of its session. The session's own line ends with "] ", and a step such as Prepare shows in
// brackets after "SQL Execute".
TEST_F(MonitorTest, HandledAddsTheDescriptionOfComponentAndSession) {
  monitor_.SetOptions(moSQLMonitor | moHandled);
  monitor_.SetActive(true);
  sql_.SetSession(&session_);
  QObject loose;
  loose.setObjectName("Loose");
  ConnectNotices();
  Execute(&sql_, "DELETE FROM T", nullptr, "Prepare");
  Execute(&loose, "SELECT 1 FROM dual", nullptr);
  const std::string session = "Session1$" + IdentityText(&session_);
  const std::string sql = "SQL1$" + IdentityText(&sql_);
  EXPECT_EQ(program_.lines,
            (std::vector<std::string>{
                "Connect: SCOTT@ORCL [" + session + "] ",
                "SQL Execute [Prepare] [" + sql + "; " + session + "] : DELETE FROM T",
                "SQL Execute [Loose$" + IdentityText(&loose) + "] : SELECT 1 FROM dual"}));
  // The event gets the statement alone.
  EXPECT_EQ(calls_[1], (TSQLCall{"DELETE FROM T", tkExecute}));
  // Without a session the description names the component only.
  sql_.SetSession(nullptr);
  // With its session cleared, the SQL component is described alone.
  Execute(&sql_, "X", nullptr);
  EXPECT_EQ(program_.lines.back(), "SQL Execute [" + sql + "] : X");
}

// The after-notice adds nothing, so only one event is expected. The event joins the statement and
// the parameter listing with "\r\n", while the program receives them as two separate lines. Each
// entry reads ":name(type,direction)=value", a string shows its length, as VARCHAR[3] for "abc",
// and the integer entry keeps a trailing space before the break.
TEST_F(MonitorTest, StatementWithTwoParameters) {
  monitor_.SetActive(true);
  TParams params;
  params.Add("ID", ptInput).SetAsInteger(7);
  params.Add("NAME", ptInputOutput).SetAsString("abc");
  Execute(&sql_, "UPDATE T SET NAME = :NAME WHERE ID = :ID", &params);
  Execute(&sql_, "UPDATE T SET NAME = :NAME WHERE ID = :ID", &params, "", false);
  const std::string listing = ":ID(INTEGER,IN)=7 \r\n:NAME(VARCHAR[3],IN/OUT)='abc'";
  EXPECT_EQ(calls_, (std::vector<TSQLCall>{
                        {"UPDATE T SET NAME = :NAME WHERE ID = :ID\r\n" + listing, tkExecute}}));
  EXPECT_EQ(program_.lines, (std::vector<std::string>{
                                "SQL Execute: UPDATE T SET NAME = :NAME WHERE ID = :ID", listing}));
}

// A string parameter with no value lists as VARCHAR[0] with <NULL>, and an empty parameter set
// adds no listing at all. The step Refresh reaches the program's line but not the event's text.
TEST_F(MonitorTest, NullStringParameterAndNoParameters) {
  monitor_.SetActive(true);
  TParams params;
  TParam& name = params.Add("NAME", ptInput);
  name.SetDataType(ftString);
  Execute(&sql_, "INSERT INTO T(NAME) VALUES(:NAME)", &params, "Refresh");
  TParams none;
  Execute(&sql_, "COMMIT", &none);
  EXPECT_EQ(calls_,
            (std::vector<TSQLCall>{
                {"INSERT INTO T(NAME) VALUES(:NAME)\r\n:NAME(VARCHAR[0],IN)=<NULL>", tkExecute},
                {"COMMIT", tkExecute}}));
  EXPECT_EQ(program_.lines,
            (std::vector<std::string>{"SQL Execute [Refresh]: INSERT INTO T(NAME) VALUES(:NAME)",
                                      ":NAME(VARCHAR[0],IN)=<NULL>", "SQL Execute: COMMIT"}));
}

// The program's trace flags choose which kinds of line reach it, and toParams adds the parameter
// listing. Events still arrive three per round: connect, execute and commit. A is added without a
// direction, so its listing shows the type alone.
TEST_F(MonitorTest, TraceFlagsGateOnlyTheOutsideProgram) {
  struct Case {
    uint32_t flags, options;
    std::vector<std::string> lines;
  };
  const std::string listing = ":A(INTEGER)=1";
  const std::vector<Case> cases = {
      {tfExecute | tfConnect | tfTransact,
       toParams,
       {"Connect: SCOTT@ORCL", "SQL Execute: S", listing, "Commit: SCOTT@ORCL"}},
      {tfExecute | tfConnect | tfTransact,
       0,
       {"Connect: SCOTT@ORCL", "SQL Execute: S", "Commit: SCOTT@ORCL"}},
      {tfConnect, toParams, {"Connect: SCOTT@ORCL"}},
      {tfExecute, toParams, {"SQL Execute: S", listing}},
      {tfTransact, 0, {"Commit: SCOTT@ORCL"}},
      {0, toParams, {}},
  };
  TParams params;
  params.Add("A").SetAsInteger(1);
  for (const Case& c : cases) {
    program_.traceFlags = c.flags;
    program_.options = c.options;
    program_.lines.clear();
    calls_.clear();
    // Activating registers again, so the monitor picks up this case's flags.
    monitor_.SetActive(true);
    EXPECT_EQ(monitor_.TraceFlags(), c.flags);
    ConnectNotices();
    Execute(&sql_, "S", &params);
    NotifySQLMonitors([&](TSQLMonitorHook& m) { m.Commit(session_, true); });
    EXPECT_EQ(program_.lines, c.lines) << "flags " << c.flags << " options " << c.options;
    EXPECT_EQ(calls_.size(), 3u) << "flags " << c.flags;
    monitor_.SetActive(false);
  }
  // Without moSQLMonitor the program hears nothing whatever it asks for.
  program_.lines.clear();
  monitor_.SetOptions(moHandled);
  monitor_.SetActive(true);
  ConnectNotices();
  EXPECT_TRUE(program_.lines.empty());
  // The last case left three events in calls_, and this connect adds one more, making four.
  EXPECT_EQ(calls_.size(), 4u);
}

// The link exists only while the monitor is active with moSQLMonitor. Changing options releases it
// or creates a new one, and deactivating also clears the trace flags.
TEST_F(MonitorTest, TheLinkLivesWhileActiveWithSQLMonitor) {
  monitor_.SetActive(true);
  EXPECT_EQ(program_.links, 1);
  EXPECT_TRUE(monitor_.Linked());
  ASSERT_EQ(program_.registered.size(), 1u);
  EXPECT_FALSE(program_.registered[0].empty());
  monitor_.SetOptions(moHandled);
  EXPECT_EQ(program_.links, 0);
  monitor_.SetOptions(moSQLMonitor);
  EXPECT_EQ(program_.links, 1);
  monitor_.SetActive(false);
  EXPECT_EQ(program_.links, 0);
  EXPECT_EQ(monitor_.TraceFlags(), 0u);
}

// When registration fails the link is released at once, yet events still reach OnSQL.
TEST_F(MonitorTest, AProgramThatDoesNotAnswerLeavesOnlyTheEvent) {
  program_.answers = false;
  monitor_.SetActive(true);
  EXPECT_FALSE(monitor_.Linked());
  EXPECT_EQ(program_.links, 0);
  ConnectNotices();
  EXPECT_EQ(calls_, (std::vector<TSQLCall>{{"Connect: SCOTT@ORCL", tkConnect}}));
}

TEST_F(MonitorTest, ActiveSetWhileLoadingTakesEffectWhenLoadingEnds) {
  {
    // While loading, SetActive records the state but takes no effect. Notices give no events and
    // no link is made until the scope ends.
    TLoadingScope loading({&monitor_});
    monitor_.SetActive(true);
    EXPECT_TRUE(monitor_.Active());
    ConnectNotices();
    EXPECT_TRUE(calls_.empty());
    EXPECT_EQ(program_.links, 0);
  }
  EXPECT_EQ(program_.links, 1);
  ConnectNotices();
  EXPECT_EQ(calls_.size(), 1u);
  EXPECT_EQ(program_.lines.size(), 1u);
}

// With moDialog, the hook sees every component, once per statement, from the before-notice only,
// and an empty step arrives as "Execute". With moCustom added, only a component whose Debug is on
// is shown, so a plain QObject never is. Without moDialog the hook sees nothing.
TEST_F(MonitorTest, DebugHookGetsStatementsByOptionsAndDebug) {
  struct Seen {
    QObject* component;
    std::string sql, step;
    const TParams* params;
  };
  std::vector<Seen> seen;
  auto previousHook = SetSQLDebugHook([&](QObject* component, const std::string& sql,
                                          const std::string& step, const TParams* params) {
    seen.push_back({component, sql, step, params});
  });
  QObject plain;
  TParams params;
  struct Case {
    const char* what;
    TMonitorOptions options;
    bool debug;
    QObject* component;
    bool shown;
  };
  const Case cases[] = {
      {"dialog for all", moDialog, false, &sql_, true},
      {"dialog for all, plain object", moDialog, false, &plain, true},
      {"custom, Debug off", moDialog | moCustom, false, &sql_, false},
      {"custom, Debug on", moDialog | moCustom, true, &sql_, true},
      {"custom, object without Debug", moDialog | moCustom, true, &plain, false},
      {"no dialog", moSQLMonitor, true, &sql_, false},
  };
  monitor_.SetActive(true);
  for (const Case& c : cases) {
    seen.clear();
    monitor_.SetOptions(c.options);
    sql_.SetDebug(c.debug);
    Execute(c.component, "SELECT * FROM T", &params);
    Execute(c.component, "SELECT * FROM T", &params, "", false);
    ASSERT_EQ(seen.size(), c.shown ? 1u : 0u) << c.what;
    if (!c.shown) continue;
    EXPECT_EQ(seen[0].component, c.component) << c.what;
    EXPECT_EQ(seen[0].sql, "SELECT * FROM T") << c.what;
    EXPECT_EQ(seen[0].step, "Execute") << c.what;
    EXPECT_EQ(seen[0].params, &params) << c.what;
  }
  seen.clear();
  monitor_.SetOptions(moDialog);
  // A given step passes through unchanged, and absent parameters arrive as a null pointer.
  Execute(&sql_, "SELECT * FROM T", nullptr, "Prepare");
  ASSERT_EQ(seen.size(), 1u);
  EXPECT_EQ(seen[0].step, "Prepare");
  EXPECT_EQ(seen[0].params, nullptr);
  SetSQLDebugHook(previousHook);
}

// The event runs at once on the worker's thread, while the program's line is queued for the
// monitor's thread and arrives only when that thread's event loop runs.
TEST_F(MonitorTest, LinesFromAnotherThreadReachTheProgramOnTheMonitorsThread) {
  monitor_.SetActive(true);
  QThread* sentFrom = nullptr;
  std::unique_ptr<QThread> worker(QThread::create([&] {
    Execute(&sql_, "SELECT 1 FROM dual", nullptr);
    sentFrom = QThread::currentThread();
  }));
  worker->start();
  worker->wait();
  // The event runs where the notice came from; the program's line waits
  // for the monitor's thread.
  EXPECT_EQ(calls_.size(), 1u);
  EXPECT_TRUE(program_.lines.empty());
  QElapsedTimer timer;
  timer.start();
  while (program_.lines.empty() && timer.elapsed() < 10000)
    QCoreApplication::processEvents(QEventLoop::AllEvents, 10);
  EXPECT_EQ(program_.lines, (std::vector<std::string>{"SQL Execute: SELECT 1 FROM dual"}));
  EXPECT_NE(sentFrom, QThread::currentThread());
}

// Notices of a real session over the stand-in client library.
class MonitorSessionTest : public MonitorTest {
 protected:
  // Creates table T and points the session at the test database, with no prompt before connecting.
  MonitorSessionTest() {
    db_.Exec("CREATE TABLE T(ID NUMBER(9) PRIMARY KEY, NAME VARCHAR2(30))");
    session_.SetConnectPrompt(false);
    session_.SetConnectString(db_.ConnectString());
  }
  testing::TStandInScope scope_;
  testing::TStandInDatabase db_;
};

TEST_F(MonitorSessionTest, ASessionsWorkInLines) {
  monitor_.SetActive(true);
  // The user part of each text is SCOTT followed by the database's path.
  const std::string user = "SCOTT@" + db_.Path();
  session_.Connect();
  session_.StartTransaction();
  sql_.SetSession(&session_);
  sql_.SetSQL("INSERT INTO T(ID, NAME) VALUES(:ID, :NAME)");
  sql_.Params().ParamByName("ID").SetAsInteger(1);
  sql_.Params().ParamByName("NAME").SetAsString("Rossi");
  sql_.Execute();
  session_.Savepoint("SP1");
  session_.RollbackToSavepoint("SP1");
  session_.Commit();
  session_.Rollback();
  session_.Disconnect();
  // StartTransaction runs a block whose OUT parameter lists as null. Savepoint and
  // rollback-to-savepoint each give a transaction event followed by the statement that performs
  // them, while Commit and Rollback give only the transaction event.
  EXPECT_EQ(calls_,
            (std::vector<TSQLCall>{
                {"Connect: " + user, tkConnect},
                {"begin  :result := sys.dbms_transaction.local_transaction_id(true); end;\r\n"
                 ":result(VARCHAR[0],OUT)=<NULL>",
                 tkExecute},
                {"INSERT INTO T(ID, NAME) VALUES(:ID, :NAME)\r\n"
                 ":ID(INTEGER)=1 \r\n:NAME(VARCHAR[5])='Rossi'",
                 tkExecute},
                {"Savepoint SP1: " + user, tkTransact},
                {"SAVEPOINT SP1", tkExecute},
                {"Rollback to savepoint SP1: " + user, tkTransact},
                {"ROLLBACK TO SAVEPOINT SP1", tkExecute},
                {"Commit: " + user, tkTransact},
                {"Rollback: " + user, tkTransact},
                {"Disconnect: " + user, tkConnect},
            }));
  // Listings are lines of their own.
  EXPECT_EQ(program_.lines.size(), calls_.size() + 2);
}

// A data set's changes reach the server through statements of its own
// (the key's sequence, the insert, the delete): the monitor shows each one
// with its parameters, as it shows the data set's query.
TEST_F(MonitorSessionTest, TheStatementsOfADataSetsChangesAreLines) {
  // The sequence is created, and the session connected, before the monitor is activated, so
  // neither statement appears among the events.
  session_.Connect();
  session_.ExecSQL("CREATE SEQUENCE T_SEQ START WITH 7");
  TOraQuery query;
  query.SetSession(&session_);
  query.SetSQL("SELECT ID, NAME FROM T");
  query.SetKeyFields("ID");
  query.SetKeySequence("T_SEQ");
  monitor_.SetActive(true);
  query.Open();
  query.Append();
  query.FieldByName("NAME").SetAsString("Rossi");
  query.Post();
  query.Delete();
  // The sequence starts at 7, so the new row's key is 7, and the delete finds the row again by
  // :OLD_ID 7. The generated statements break their lines with "\r".
  EXPECT_EQ(calls_, (std::vector<TSQLCall>{
                        {"SELECT ID, NAME FROM T", tkExecute},
                        {"SELECT T_SEQ.NEXTVAL FROM DUAL", tkExecute},
                        {"INSERT INTO T\r  (ID, NAME)\rVALUES\r  (:ID, :NAME)\r\n"
                         ":ID(INTEGER)=7 \r\n:NAME(VARCHAR[5])='Rossi'",
                         tkExecute},
                        {"DELETE FROM T\rWHERE\r  ID = :OLD_ID\r\n:OLD_ID(INTEGER)=7", tkExecute},
                    }));
}

}  // namespace
}  // namespace calvora
