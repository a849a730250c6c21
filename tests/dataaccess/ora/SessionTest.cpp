// Sessions over the stand-in client library, found through ORACLE_HOME the
// way a user's installation is found, in both call styles.
#include "dataaccess/ora/OraSession.h"

#include <gtest/gtest.h>

#include <atomic>
#include <chrono>
#include <functional>
#include <string>
#include <thread>
#include <vector>

#include "dataaccess/ora/OCICommand.h"
#include "dataaccess/ora/OCIConnection.h"
#include "dataaccess/ora/OraSQL.h"
#include "dataaccess/ora/SQLMonitorHook.h"
#include "testing/ErrorOf.h"
#include "testing/StandIn.h"
#include "testing/Transport.h"

namespace calvora {
namespace {

using testing::ErrorCodeOf;
using testing::MessageOf;
using testing::TStandInDatabase;
using testing::TStandInScope;
using testing::TTransport;
using testing::TTransportKind;

// The client and server versions a case runs with, and the call style it
// must end up in; over the network transport the client is the transport
// itself, which has the OCI 8 calls only, whatever the server.
struct StyleCase {
  // Shown in failure output through PrintTo below, and used by the instantiation's name generator
  // to name each test.
  const char* name;
  const char* client;
  const char* server;
  // Passed to Options().SetUseOCI7 in the fixture, so a case can ask for the OCI 7 calls even with
  // a client that has the OCI 8 ones.
  bool useOCI7;
  // The call style that Connection().CallStyle() must report after Connect.
  TOCICallStyle style;
  // The network rows set this and leave the client version empty, since there the transport is the
  // client.
  TTransportKind transport = TTransportKind::kStandIn;
};

// Lets gtest print a case as its name instead of a dump of the struct's bytes.
void PrintTo(const StyleCase& c, std::ostream* out) {
  *out << c.name;
}

// Every SessionTest case runs once per row. The rows show how the style is chosen: OCI 7 when the
// client is 7.3, when the server is 7.3 under an 8.1 client, or when the row asks for it;
// otherwise OCI 8. Over the network transport it is always OCI 8, even against a 7.3 server.
const StyleCase kStyles[] = {
    {"Modern", "19.3.0.0.0", "19.3.0.0.0", false, kCallStyleOCI8},
    {"Client9", "9.2.0.1.0", "9.2.0.1.0", false, kCallStyleOCI8},
    // The server's version is read from its banner: all of "19.3.0.0.0".
    {"Client9Server19", "9.2.0.1.0", "19.3.0.0.0", false, kCallStyleOCI8},
    {"Client81", "8.1.7.0.0", "8.1.7.0.0", false, kCallStyleOCI8},
    {"Client9AsOCI7", "9.2.0.1.0", "9.2.0.1.0", true, kCallStyleOCI7},
    {"Client73", "7.3.4.0.0", "7.3.4.0.0", false, kCallStyleOCI7},
    {"Server73", "8.1.7.0.0", "7.3.4.0.0", false, kCallStyleOCI7},
    {"Net", "", "19.3.0.0.0", false, kCallStyleOCI8, TTransportKind::kNet},
    {"NetServer80", "", "8.0.6.0.0", false, kCallStyleOCI8, TTransportKind::kNet},
    {"NetServer73", "", "7.3.4.0.0", false, kCallStyleOCI8, TTransportKind::kNet},
};

class SessionTest : public ::testing::TestWithParam<StyleCase> {
 protected:
  SessionTest()
      : transport_(GetParam().transport, db_,
                   {{"CALVORA_STANDIN_CLIENT_VERSION", GetParam().client},
                    {"CALVORA_STANDIN_SERVER_VERSION", GetParam().server}}) {
    // One table whose columns cover an integer, a string, a decimal and a date, the four parameter
    // kinds that StatementsWithParametersReachTheDatabase binds.
    db_.Exec(
        "CREATE TABLE T(ID NUMBER(9) PRIMARY KEY, NAME VARCHAR2(30), AMOUNT NUMBER(12,2),"
        " CREATED DATE)");
    transport_.Attach(session_);
    // Set after Attach and before any Connect, so the choice is in place when the connection picks
    // its call style.
    session_.Options().SetUseOCI7(GetParam().useOCI7);
  }

  // Counts through db_ rather than through the session, so a row the session has inserted but not
  // committed counts as absent. The transaction tests rely on this.
  int Rows() { return std::stoi(db_.Value("SELECT COUNT(*) FROM T")); }

  TStandInDatabase db_;
  TTransport transport_;
  TOraSession session_;
};

TEST_P(SessionTest, ConnectsInTheCallStyleOfItsVersions) {
  session_.Connect();
  EXPECT_TRUE(session_.Connected());
  // The expected style comes from the kStyles row in use.
  EXPECT_EQ(session_.Connection().CallStyle(), GetParam().style);
  // The whole banner version is kept, as in "19.3.0.0.0", not just the major number.
  EXPECT_EQ(session_.ServerVersion(), GetParam().server);
  session_.Disconnect();
  EXPECT_FALSE(session_.Connected());
}

TEST_P(SessionTest, WrongPasswordIsOra01017AndLeavesTheSessionClosed) {
  session_.SetPassword("wrong");
  std::vector<int> seen;
  // Records each error code the handler receives. The bool out-parameter is left alone, so the
  // error still propagates.
  session_.OnError = [&](TOraSession&, const EDAError& e, bool&) { seen.push_back(e.ErrorCode()); };
  // ErrorCodeOf runs the lambda and returns the code of the error it raised.
  EXPECT_EQ(ErrorCodeOf([&] { session_.Connect(); }), 1017);
  EXPECT_FALSE(session_.Connected());
  // The handler runs exactly once for the failed connect.
  EXPECT_EQ(seen, std::vector<int>{1017});
  // The right password then connects on the same session.
  session_.SetPassword("tiger");
  // A failed connect leaves nothing behind that would stop a second Connect on the same object.
  session_.Connect();
  EXPECT_TRUE(session_.Connected());
}

TEST_P(SessionTest, StatementsWithParametersReachTheDatabase) {
  session_.Connect();
  // Parameters are bound by position, in the order :ID, :NAME, :AMOUNT, :CREATED. 3000000000 is
  // above 2147483647, the largest 32-bit signed value, so the ID has to travel as a 64-bit
  // integer.
  session_.ExecSQL("INSERT INTO T(ID, NAME, AMOUNT, CREATED) VALUES(:ID, :NAME, :AMOUNT, :CREATED)",
                   {TVariant::Integer(3000000000LL), TVariant::String("Rossi \x87 Bianchi"),
                    TVariant::Float(12.5),
                    TVariant::DateTime(EncodeDate(2026, 12, 13) + EncodeTime(10, 20, 30))});
  // The four columns are joined into one string so a single comparison checks them all. AMOUNT
  // reads back as 12.5, with no padding to its two declared decimals.
  EXPECT_EQ(db_.Value("SELECT ID || '|' || NAME || '|' || AMOUNT || '|' || CREATED FROM T"),
            "3000000000|Rossi \x87 Bianchi|12.5|2026-12-13 10:20:30");
}

TEST_P(SessionTest, AutoCommitCommitsEachStatementOutsideATransaction) {
  session_.Connect();
  // Auto-commit is on by default, so the row is visible through db_ at once.
  session_.ExecSQL("INSERT INTO T(ID) VALUES(1)");
  EXPECT_EQ(Rows(), 1);
  session_.SetAutoCommit(false);
  session_.ExecSQL("INSERT INTO T(ID) VALUES(2)");
  // With auto-commit off, the second row stays uncommitted and Rows() still sees one.
  EXPECT_EQ(Rows(), 1);
  session_.Commit();
  EXPECT_EQ(Rows(), 2);
}

TEST_P(SessionTest, TransactionsCommitAndRollBack) {
  session_.Connect();
  session_.StartTransaction();
  EXPECT_TRUE(session_.InTransaction());
  // The second StartTransaction is refused while the first stays open; the Rollback below still
  // ends that first one.
  EXPECT_EQ(MessageOf([&] { session_.StartTransaction(); }),
            "User transaction is already in progress.");
  session_.ExecSQL("INSERT INTO T(ID) VALUES(1)");
  // Inside a transaction, auto-commit is suspended.
  EXPECT_EQ(Rows(), 0);
  session_.Rollback();
  EXPECT_FALSE(session_.InTransaction());
  EXPECT_EQ(Rows(), 0);

  session_.StartTransaction();
  session_.ExecSQL("INSERT INTO T(ID) VALUES(2)");
  session_.Commit();
  EXPECT_EQ(Rows(), 1);
  // Auto-commit is back once the transaction ended.
  session_.ExecSQL("INSERT INTO T(ID) VALUES(3)");
  // Row 2 was committed and row 3 was auto-committed, giving 2.
  EXPECT_EQ(Rows(), 2);
}

TEST_P(SessionTest, SavepointsUndoPartOfATransaction) {
  session_.Connect();
  session_.StartTransaction();
  session_.ExecSQL("INSERT INTO T(ID) VALUES(1)");
  // Savepoint A falls between row 1 and row 2, so rolling back to it drops only row 2.
  session_.Savepoint("A");
  session_.ExecSQL("INSERT INTO T(ID) VALUES(2)");
  session_.RollbackToSavepoint("A");
  session_.Commit();
  // GROUP_CONCAT lists the IDs that are left: "1" alone.
  EXPECT_EQ(db_.Value("SELECT GROUP_CONCAT(ID) FROM T"), "1");
}

TEST_P(SessionTest, DisconnectingCommitsAnOpenTransaction) {
  session_.Connect();
  session_.StartTransaction();
  session_.ExecSQL("INSERT INTO T(ID) VALUES(1)");
  // Disconnect ends the open transaction by committing it, not by rolling it back.
  session_.Disconnect();
  EXPECT_EQ(Rows(), 1);
  EXPECT_FALSE(session_.InTransaction());
}

TEST_P(SessionTest, LostConnectionDisconnectsBeforeOnError) {
  session_.Connect();
  // Starts as true, so the check below fails if the handler never runs.
  bool connectedInHandler = true;
  session_.OnError = [&](TOraSession& s, const EDAError&, bool&) {
    connectedInHandler = s.Connected();
  };
  // Per the test name, the transport fails with code 3113 as a lost connection. The count is taken
  // after Connect, so the connect's own calls are not included.
  transport_.FailAfter(1, 3113);
  EXPECT_EQ(ErrorCodeOf([&] { session_.ExecSQL("INSERT INTO T(ID) VALUES(1)"); }), 3113);
  // By the time OnError runs, the session already reports itself disconnected.
  EXPECT_FALSE(connectedInHandler);
  EXPECT_FALSE(session_.Connected());
  // The session connects again afterwards.
  session_.Connect();
  session_.ExecSQL("INSERT INTO T(ID) VALUES(1)");
  EXPECT_EQ(Rows(), 1);
}

TEST_P(SessionTest, OnErrorMayEndTheOperationSilently) {
  session_.Connect();
  // Setting fail to false turns the error into EAbort, a silent abort, instead of rethrowing it.
  session_.OnError = [](TOraSession&, const EDAError&, bool& fail) { fail = false; };
  EXPECT_THROW(session_.ExecSQL("INSERT INTO NO_SUCH_TABLE VALUES(1)"), EAbort);
  // An ordinary SQL error, unlike a lost connection, leaves the session connected.
  EXPECT_TRUE(session_.Connected());
}

TEST_P(SessionTest, AskedCharacterLengthAndNlsValuesComeFromTheServer) {
  session_.Options().SetCharLength(0);
  session_.Options().SetDateFormat("YYYY-MM-DD");
  session_.Connect();
  EXPECT_EQ(session_.Connection().CharLength(), 1);
  EXPECT_EQ(session_.Connection().Nls(TOCIConnection::nlsDateFormat).value, "YYYY-MM-DD");
  // The date language is never set by the user here, so a non-empty value can only have come from
  // the server.
  EXPECT_FALSE(session_.Connection().Nls(TOCIConnection::nlsDateLanguage).value.empty());
  session_.Disconnect();
  // Values the server gave are cleared with the connection, the user's kept.
  EXPECT_TRUE(session_.Connection().Nls(TOCIConnection::nlsDateLanguage).value.empty());
  EXPECT_EQ(session_.Connection().Nls(TOCIConnection::nlsDateFormat).value, "YYYY-MM-DD");
}

// Names each instance after its row, for example
// Styles/SessionTest.ConnectsInTheCallStyleOfItsVersions/Client73.
INSTANTIATE_TEST_SUITE_P(Styles, SessionTest, ::testing::ValuesIn(kStyles),
                         [](const auto& info) { return std::string(info.param.name); });

// Cases that need one call style only: the modern client library's, or the
// network transport's.
class SessionModernTest : public ::testing::TestWithParam<TTransportKind> {
 protected:
  SessionModernTest() : transport_(GetParam(), db_) { transport_.Attach(session_); }

  TStandInDatabase db_;
  TTransport transport_;
  TOraSession session_;
};

TEST_P(SessionModernTest, ConnectStringIsReadAndWritten) {
  struct Case {
    const char* text;
    const char* user;
    const char* password;
    const char* server;
    const char* readBack;
  };
  // Each row lists: text, user, password, server, and what ConnectString() gives back. The
  // read-back drops a "/" that has no password after it: "/@orcl" comes back as "@orcl", while
  // "/tiger" stays.
  const Case cases[] = {
      {"scott", "scott", "", "", "scott"},
      {"scott/tiger", "scott", "tiger", "", "scott/tiger"},
      {"scott@orcl", "scott", "", "orcl", "scott@orcl"},
      {"scott/tiger@orcl", "scott", "tiger", "orcl", "scott/tiger@orcl"},
      {"/@orcl", "", "", "orcl", "@orcl"},
      {"/tiger", "", "tiger", "", "/tiger"},
      // A "/" after the "@" is the server's (host:port/service).
      {"scott@db:1521/svc", "scott", "", "db:1521/svc", "scott@db:1521/svc"},
      {"scott/tiger@db:1521/svc", "scott", "tiger", "db:1521/svc", "scott/tiger@db:1521/svc"},
  };
  for (const Case& c : cases) {
    // A fresh session for each row, never connected, so only parsing and formatting are checked.
    TOraSession session;
    session.SetConnectString(c.text);
    EXPECT_EQ(session.Username(), c.user) << c.text;
    EXPECT_EQ(session.Password(), c.password) << c.text;
    EXPECT_EQ(session.Server(), c.server) << c.text;
    EXPECT_EQ(session.ConnectString(), c.readBack) << c.text;
  }
}

TEST_P(SessionModernTest, SameConnectStringKeepsTheConnection) {
  session_.Connect();
  int disconnects = 0;
  // Installed after the connect, so only disconnects caused by the setters below are counted.
  session_.AfterDisconnect = [&](TOraSession&) { ++disconnects; };
  // Setting the unchanged string keeps the live connection.
  session_.SetConnectString(session_.ConnectString());
  EXPECT_TRUE(session_.Connected());
  // Any real change to the server disconnects, and exactly once.
  session_.SetServer(session_.Server() + "x");
  EXPECT_FALSE(session_.Connected());
  EXPECT_EQ(disconnects, 1);
}

TEST_P(SessionModernTest, EventsComeInOrder) {
  std::vector<std::string> events;
  session_.BeforeConnect = [&](TOraSession&) { events.push_back("BeforeConnect"); };
  session_.AfterConnect = [&](TOraSession& s) {
    // "AfterConnect?" would show that AfterConnect ran before Connected() became true. The
    // expected list rules that out.
    events.push_back(s.Connected() ? "AfterConnect" : "AfterConnect?");
  };
  session_.BeforeDisconnect = [&](TOraSession&) { events.push_back("BeforeDisconnect"); };
  session_.AfterDisconnect = [&](TOraSession&) { events.push_back("AfterDisconnect"); };
  session_.OnConnectChange = [&](TOraSession&, bool on) {
    events.push_back(on ? "Change(true)" : "Change(false)");
  };
  session_.Connect();
  session_.Disconnect();
  // Change(...) always follows the matching After event, for connect and for disconnect alike.
  EXPECT_EQ(events,
            (std::vector<std::string>{"BeforeConnect", "AfterConnect", "Change(true)",
                                      "BeforeDisconnect", "AfterDisconnect", "Change(false)"}));
}

TEST_P(SessionModernTest, MissingDatabaseIsOra12154) {
  if (transport_.Net()) GTEST_SKIP() << "the test server serves one database under any SID";
  session_.SetServer(db_.Path() + ".missing");
  EXPECT_EQ(ErrorCodeOf([&] { session_.Connect(); }), 12154);
  EXPECT_FALSE(session_.Connected());
}

TEST_P(SessionModernTest, UnknownCharsetFailsTheConnect) {
  session_.Options().SetCharset("NO_SUCH_CHARSET");
  // The unknown charset fails the connect with a message that names it, and the session stays
  // closed.
  EXPECT_EQ(MessageOf([&] { session_.Connect(); }), "Cannot find charset NO_SUCH_CHARSET");
  EXPECT_FALSE(session_.Connected());
}

TEST_P(SessionModernTest, OperationsOnAClosedSessionAreRefused) {
  // The session is never connected in this test. Each transaction operation must be refused with
  // the same message, including those that would only end a transaction.
  const std::function<void()> operations[] = {
      [&] { session_.StartTransaction(); },
      [&] { session_.Commit(); },
      [&] { session_.Rollback(); },
      [&] { session_.Savepoint("A"); },
      [&] { session_.RollbackToSavepoint("A"); },
  };
  for (const auto& operation : operations)
    EXPECT_EQ(MessageOf(operation), "Operation is not allowed when the connection is closed");
}

TEST_P(SessionModernTest, LargestStringSizeFollowsTheCharacterLength) {
  session_.Connect();
  // At the default character length the largest string is 4000.
  EXPECT_EQ(session_.Connection().GetProp(prMaxStringSize).AsInteger(), 4000);
  session_.Disconnect();
  session_.Options().SetCharLength(2);
  session_.Connect();
  // With CharLength 2 it becomes 4000 / 2 = 2000, so the limit is in bytes divided by the bytes
  // per character.
  EXPECT_EQ(session_.Connection().GetProp(prMaxStringSize).AsInteger(), 2000);
}

TEST_P(SessionModernTest, ConnectionPropertiesByNumber) {
  TOCIConnection& connection = session_.Connection();
  // Properties are reached by number, and work on a connection that was never opened.
  connection.SetProp(prDateFormat, TVariant::String("DD.MM.YYYY"));
  EXPECT_EQ(connection.GetProp(prDateFormat).AsString(), "DD.MM.YYYY");
  connection.SetProp(prConnAutoCommit, TVariant::Boolean(false));
  EXPECT_FALSE(connection.GetProp(prConnAutoCommit).AsBoolean());
  // An unknown number is an assertion failure, whether read or written.
  EXPECT_THROW(connection.SetProp(999, TVariant::Integer(1)), EAssertionFailed);
  EXPECT_THROW(connection.GetProp(999), EAssertionFailed);
  // prMaxStringSize can be read but not set.
  EXPECT_THROW(connection.SetProp(prMaxStringSize, TVariant::Integer(1)), EAssertionFailed);
}

TEST_P(SessionModernTest, TheFirstSessionIsTheDefaultAndLendsItsHome) {
  // The first session created, here the fixture's, is the default one.
  TOraSession* first = TOraSession::DefaultSession();
  ASSERT_NE(first, nullptr);
  first->SetHome(ohHome2);
  {
    TOraSession later;
    // A session created later takes its home from the default session.
    EXPECT_EQ(later.Home(), ohHome2);
    // Sessions() lists sessions in creation order, so the newest is last.
    EXPECT_EQ(TOraSession::Sessions().back(), &later);
  }
  // The home is put back because later sessions would inherit ohHome2 from the default session.
  first->SetHome(ohDefault);
}

class TRefusingDialog : public TCustomConnectDialog {
 public:
  // Counts each time the dialog is shown and answers with whatever the test set in answer.
  bool Execute(TOraSession&) override {
    ++shown;
    return answer;
  }
  bool answer = false;
  int shown = 0;
};

TEST_P(SessionModernTest, ConnectPromptAsksTheInstalledDialog) {
  TRefusingDialog dialog;
  session_.SetConnectDialog(&dialog);
  session_.SetConnectPrompt(true);

  // Without a provider nobody is asked.
  session_.Connect();
  EXPECT_EQ(dialog.shown, 0);
  session_.Disconnect();

  // The provider returns a different dialog object, yet the counts below are on the installed one:
  // with a provider present, the session asks the dialog it was given. previous is kept to restore
  // the provider at the end.
  auto previous = SetConnectDialogProvider([] { return std::make_unique<TRefusingDialog>(); });
  // A refusal abandons the connect silently...
  session_.Connect();
  EXPECT_EQ(dialog.shown, 1);
  EXPECT_FALSE(session_.Connected());
  // ...but fails a connect that a loading form asked for.
  session_.BeginLoading();
  // While loading, SetConnected(true) is only recorded; the connect itself is made at EndLoading.
  session_.SetConnected(true);
  EXPECT_FALSE(session_.Connected());
  // At EndLoading a refusal raises this error, where a plain Connect would have returned silently.
  EXPECT_EQ(MessageOf([&] { session_.EndLoading(); }), "Cannot connect to database.");
  // Once the dialog accepts, the connect goes ahead.
  dialog.answer = true;
  session_.Connect();
  EXPECT_TRUE(session_.Connected());
  SetConnectDialogProvider(previous);
}

TEST_P(SessionModernTest, ConnectedWhileLoadingIsAppliedAtTheEndUnlessNeverConnect) {
  session_.BeginLoading();
  session_.SetConnected(true);
  EXPECT_FALSE(session_.Connected());
  // The connect that SetConnected recorded during loading is made here.
  session_.EndLoading();
  EXPECT_TRUE(session_.Connected());

  TOraSession other;
  // Prompt is off and the connect string is set, so nothing but NeverConnect can keep this session
  // closed.
  other.SetConnectPrompt(false);
  other.SetConnectString(transport_.ConnectString());
  other.Options().SetNeverConnect(true);
  other.BeginLoading();
  other.SetConnected(true);
  other.EndLoading();
  EXPECT_FALSE(other.Connected());
}

TEST_P(SessionModernTest, CommandsNeedAConnectedSession) {
  TOCICommand command;
  command.SetSQL("INSERT INTO ACCOUNTS VALUES('A', 'B')");
  // A command with no connection fails before it touches the SQL.
  EXPECT_EQ(MessageOf([&] { command.Execute(); }), "Session is not defined");
  command.SetConnection(&session_.Connection());
  // A command with a connection that is not open does not open it.
  EXPECT_EQ(MessageOf([&] { command.Execute(); }), "Session is not connected");
  TOraSQL sql;
  sql.SetSQL("INSERT INTO ACCOUNTS VALUES('A', 'B')");
  // TOraSQL reports a missing session in its own words.
  EXPECT_EQ(MessageOf([&] { sql.Execute(); }), "Connection is not defined.");
  // An SQL object connects its session when it must.
  sql.SetSession(&session_);
  // Unlike TOCICommand, TOraSQL opens a closed session before executing.
  sql.Execute();
  EXPECT_TRUE(session_.Connected());
  // The count is read through db_, so it confirms the insert reached the table.
  EXPECT_EQ(db_.Value("SELECT COUNT(*) FROM ACCOUNTS"), "2");
}

TEST_P(SessionModernTest, ParseErrorOffsetPointsIntoTheTextAsGiven) {
  session_.Connect();
  TOraSQL sql;
  sql.SetSession(&session_);
  // CR LF pairs become one byte on the way to the server.
  sql.SetSQL("\r\n  INSERT INTO T(ID)\r\nVALUEZ (1)");
  EXPECT_NE(ErrorCodeOf([&] { sql.Execute(); }), 0);
  // The prefix is 2 + 2 + 17 + 2 = 23 bytes. Normalized, the text is "INSERT INTO T(ID)\nVALUEZ
  // (1)", where the error sits at 18; ErrorOffset maps that back to 23 in the text as given.
  EXPECT_EQ(sql.ErrorOffset(), static_cast<int>(std::string("\r\n  INSERT INTO T(ID)\r\n").size()));
}

// Notices reach the monitors twice, before and after.
class TRecordingMonitor : public TSQLMonitorHook {
 public:
  // Registers in the constructor and removes itself in the destructor, so the monitor hears only
  // for as long as the object lives.
  TRecordingMonitor() { AddSQLMonitorHook(this); }
  ~TRecordingMonitor() override { RemoveSQLMonitorHook(this); }
  void Connect(TOraSession&, bool before) override { Add("Connect", before); }
  void Disconnect(TOraSession&, bool before) override { Add("Disconnect", before); }
  void Commit(TOraSession&, bool before) override { Add("Commit", before); }
  void Rollback(TOraSession&, bool before) override { Add("Rollback", before); }
  // Savepoint notices come once, without a before or after mark.
  void Savepoint(TOraSession&, const std::string& name) override { lines.push_back("SP " + name); }
  void RollbackToSavepoint(TOraSession&, const std::string& name) override {
    lines.push_back("RTS " + name);
  }
  void Execute(QObject*, const std::string& sql, const TParams*, const std::string&,
               bool before) override {
    Add(sql, before);
  }
  // "+" marks the notice sent before the action and "-" the one sent after it.
  void Add(const std::string& what, bool before) { lines.push_back((before ? "+" : "-") + what); }
  std::vector<std::string> lines;
};

TEST_P(SessionModernTest, MonitorsHearConnectsTransactionsAndStatements) {
  TRecordingMonitor monitor;
  session_.Connect();
  session_.ExecSQL("INSERT INTO ACCOUNTS VALUES('A', 'B')");
  session_.Commit();
  session_.Disconnect();
  // Each action's "+" comes before its "-". A connected session's Disconnect still gives a Commit
  // pair only because of the explicit Commit above.
  EXPECT_EQ(monitor.lines, (std::vector<std::string>{
                               "+Connect", "-Connect", "+INSERT INTO ACCOUNTS VALUES('A', 'B')",
                               "-INSERT INTO ACCOUNTS VALUES('A', 'B')", "+Commit", "-Commit",
                               "+Disconnect", "-Disconnect"}));
}

TEST_P(SessionModernTest, MissingClientLibraryLeavesTheSessionClosed) {
  if (transport_.Net()) GTEST_SKIP() << "the network transport needs no client library";
  // An empty temporary directory, with no client library under it.
  testing::TempDir home;
  setenv("ORACLE_HOME", home.Path().c_str(), 1);
  // Unloads the library so the next connect searches again under the new ORACLE_HOME.
  UnloadOCI();
  EXPECT_EQ(MessageOf([&] { session_.Connect(); }),
            "Cannot find OCI DLL: " + (home / "lib" / "libclntsh.so").string());
  EXPECT_FALSE(session_.Connected());
  setenv("ORACLE_HOME", TStandInScope::Home().c_str(), 1);
  session_.Connect();
  EXPECT_TRUE(session_.Connected());
}

TEST_P(SessionModernTest, AnotherHomeDisconnectsEverySessionAndReloadsTheLibrary) {
  if (transport_.Net())
    GTEST_SKIP() << "a home chooses a client library; the network transport uses none";
  TOraSession other;
  other.SetConnectPrompt(false);
  other.SetConnectString(db_.ConnectString());
  // other is connected under the default home before the home changes.
  other.Connect();
  ASSERT_TRUE(OCISettings().loaded);
  // Connecting with another home disconnects every session, moves them all to that home and
  // reloads the library, as the three checks below show.
  session_.SetHome(ohHome1);
  session_.Connect();
  EXPECT_FALSE(other.Connected());
  EXPECT_EQ(other.Home(), ohHome1);
  EXPECT_EQ(OCISettings().homeChoice, ohHome1);
  session_.Disconnect();
  // Back to the default, so later tests find the library they expect.
  session_.SetHome(ohDefault);
  session_.Connect();
  EXPECT_EQ(OCISettings().homeChoice, ohDefault);
}

INSTANTIATE_TEST_SUITE_P(Transports, SessionModernTest,
                         ::testing::Values(TTransportKind::kStandIn, TTransportKind::kNet),
                         [](const auto& info) {
                           // Gives instance names ending in /StandIn or /Net.
                           return info.param == TTransportKind::kNet ? "Net" : "StandIn";
                         });

// A client of the session, as a data set is.
class TClient : public QObject, public TSessionClient {
 public:
  // Records each connection change it is told about.
  void SessionConnectChange(bool connected) override {
    events.push_back(connected ? "connected" : "disconnected");
  }
  void SessionFieldDefsChanged() override { events.push_back("fields"); }
  std::vector<std::string> events;
};

TEST_P(SessionModernTest, ClientsHearConnectsAndFieldChanges) {
  TClient client;
  session_.RegisterClient(&client);
  session_.Connect();
  // Each real change of a field option sends one "fields" notice; setting the same value again
  // sends none, so the two notices come from this line and the next-but-one.
  session_.Options().SetEnableIntegers(false);
  session_.Options().SetEnableIntegers(false);  // no change, no notice
  session_.Options().SetEnableNumbers(true);
  session_.Disconnect();
  // After this the connect below reaches no client, so "disconnected" is the last event.
  session_.UnregisterClient(&client);
  session_.Connect();
  EXPECT_EQ(client.events,
            (std::vector<std::string>{"connected", "fields", "fields", "disconnected"}));
}

TEST_P(SessionModernTest, ThreadSafetyHoldsOtherThreadsOffTheConnection) {
  session_.Connect();
  std::atomic<bool> released{false};
  bool releasedFirst = false;
  std::thread worker;
  {
    // While this lock is held, the worker's Execute has to wait.
    auto lock = session_.Connection().Lock();
    worker = std::thread([&] {
      TOCICommand command(&session_.Connection());
      command.SetSQL("INSERT INTO ACCOUNTS VALUES('X', 'Y')");
      command.Execute();
      // Read after Execute returns; it is true only if Execute waited until the main thread set
      // released.
      releasedFirst = released;
    });
    // Gives the worker time to reach Execute while the lock is still held.
    std::this_thread::sleep_for(std::chrono::milliseconds(50));
    // Set while the lock is held; the lock is released when the block closes.
    released = true;
  }
  // The join orders the worker's write of releasedFirst before the check below.
  worker.join();
  EXPECT_TRUE(releasedFirst);
}

TEST(NormalizeSQLText, LineEndsBecomeLfOutsideStringsAndOffsetsMapBack) {
  struct Case {
    const char* text;
    const char* normalized;
  };
  // Leading and trailing blanks are trimmed, and CR LF or a lone CR becomes LF. Inside a string
  // literal line ends are kept. A quote inside a line or block comment does not start a string,
  // and a doubled quote stays inside its literal.
  const Case cases[] = {
      {"  SELECT 1\r\nFROM DUAL \r\n", "SELECT 1\nFROM DUAL"},
      {"A\rB", "A\nB"},
      {"'x\r\ny' \r\n", "'x\r\ny'"},
      {"-- it's\r\nA\r\n", "-- it's\nA"},
      {"/* it's */\r\n'a\rb'", "/* it's */\n'a\rb'"},
      {"'it''s\r\n'\r\n", "'it''s\r\n'"},
  };
  for (const Case& c : cases) {
    std::vector<int> offsets;
    // offsets receives, for each byte of the result, its index in the text as given.
    std::string normalized = NormalizeSQLText(c.text, &offsets);
    EXPECT_EQ(normalized, c.normalized) << c.text;
    ASSERT_EQ(offsets.size(), normalized.size());
    for (size_t i = 0; i < normalized.size(); ++i) {
      char original = c.text[offsets[i]];
      // Each byte maps to the same byte in the input, or an LF maps to the CR it came from, so a
      // CR LF pair maps to its CR.
      EXPECT_TRUE(original == normalized[i] || (original == '\r' && normalized[i] == '\n'))
          << c.text << " at " << i;
    }
  }
}

}  // namespace
}  // namespace calvora
