/*
 * Manages sessions and their one connection each. Every session is kept in a process-wide list
 * guarded by a mutex, and option setters pass values straight on to the owned TOCIConnection.
 * Connecting runs in this order: optional prompt, BeforeConnect, home choice, monitor notice,
 * connection setup under a wait scope, a second notice, then clients and events. Disconnecting
 * mirrors that and commits an open user transaction first. StartTransaction turns autocommit off
 * and records the server's transaction id; every path that ends the transaction clears the id and
 * restores AutoCommit. ExecSQL and ListCompileErrors run on an internal SQL object made on first
 * use.
 */
#include "dataaccess/ora/OraSession.h"

#include <algorithm>
#include <mutex>
#include <utility>

#include "dataaccess/net/NetClient.h"
#include "dataaccess/ora/OCICommand.h"
#include "dataaccess/ora/OCIConnection.h"
#include "dataaccess/ora/OraSQL.h"
#include "dataaccess/ora/SQLMonitorHook.h"
#include "dataaccess/sql/CompileErrors.h"

namespace calvora {

namespace {

// The listing's buffer: a PL/SQL text variable holds at most this much.
constexpr int kCompileListingSize = 32767;
constexpr const char* kNotConnected = "Operation is not allowed when the connection is closed";
// With true the package opens a transaction if none is open, so the id returned names the one
// StartTransaction begins; without the argument, InTransaction only reads the current id to
// compare.
constexpr const char* kStartTransactionId =
    "begin  :result := sys.dbms_transaction.local_transaction_id(true); end;";
constexpr const char* kTransactionId =
    "begin  :result := sys.dbms_transaction.local_transaction_id; end;";

// Function-local statics are built on the first call, so the list, provider and hooks exist before
// any session is constructed, whenever that happens.
std::mutex& ListMutex() {
  static std::mutex mutex;
  return mutex;
}

std::vector<TOraSession*>& SessionList() {
  static std::vector<TOraSession*> list;
  return list;
}

// Empty until a program installs a provider; DoConnect then skips the prompt entirely, even when a
// ConnectDialog is set.
TConnectDialogProvider& DialogProvider() {
  static TConnectDialogProvider provider;
  return provider;
}

// Either member may be empty; StartWait and StopWait test each one before calling it.
TWaitHooks& WaitHooks() {
  static TWaitHooks hooks;
  return hooks;
}

// Stops the wait however the operation ends.
class TWaitScope {
 public:
  // StopWait runs in the destructor, so a throwing Connect still ends the wait.
  TWaitScope() { StartWait(); }
  ~TWaitScope() { StopWait(); }
  TWaitScope(const TWaitScope&) = delete;
  TWaitScope& operator=(const TWaitScope&) = delete;
};

}  // namespace

// std::exchange hands back the previous provider, so a caller can put it back later.
TConnectDialogProvider SetConnectDialogProvider(TConnectDialogProvider provider) {
  return std::exchange(DialogProvider(), std::move(provider));
}

TWaitHooks SetWaitHooks(TWaitHooks hooks) {
  return std::exchange(WaitHooks(), std::move(hooks));
}

void StartWait() {
  if (WaitHooks().start) WaitHooks().start();
}

void StopWait() {
  if (WaitHooks().stop) WaitHooks().stop();
}

// Options.

void TOraSessionOptions::SetCharset(std::string value) {
  charset_ = std::move(value);
  session_.connection_->SetProp(prCharset, TVariant::String(charset_));
}

void TOraSessionOptions::SetCharLength(int value) {
  charLength_ = value;
  session_.connection_->SetProp(prCharLength, TVariant::Integer(value));
}

void TOraSessionOptions::SetConvertEOL(bool on) {
  convertEOL_ = on;
  session_.connection_->SetProp(prConvertEOL, TVariant::Boolean(on));
}

void TOraSessionOptions::SetDateFormat(std::string value) {
  dateFormat_ = std::move(value);
  session_.connection_->SetProp(prDateFormat, TVariant::String(dateFormat_));
}

void TOraSessionOptions::SetDateLanguage(std::string value) {
  dateLanguage_ = std::move(value);
  session_.connection_->SetProp(prDateLanguage, TVariant::String(dateLanguage_));
}

// The early return means clients hear of field changes only on a real change; the setting shapes
// their field definitions, so they are told to rebuild them.
void TOraSessionOptions::SetEnableIntegers(bool on) {
  if (on == enableIntegers_) return;
  enableIntegers_ = on;
  session_.connection_->SetProp(prEnableIntegers, TVariant::Boolean(on));
  session_.FieldDefsChanged();
}

void TOraSessionOptions::SetEnableNumbers(bool on) {
  if (on == enableNumbers_) return;
  enableNumbers_ = on;
  session_.connection_->SetProp(prEnableNumbers, TVariant::Boolean(on));
  session_.FieldDefsChanged();
}

// Order matters: the session disconnects before the client library's environment is released, and
// the flag changes only after that.
void TOraSessionOptions::SetNet(bool on) {
  if (on == net_) return;
  session_.Disconnect();
  ReleaseOCI();
  net_ = on;
  if (on) {
    session_.connection_->SetCallStyle(kCallStyleOCI8);
    try {
      InstallNetClient();
    } catch (...) {
      // A failed install leaves the flag off, so the session does not report a transport that is
      // not in place.
      net_ = false;
      throw;
    }
  } else {
    RemoveNetClient();
    session_.connection_->SetCallStyle(useOCI7_ ? kCallStyleOCI7 : kCallStyleNone);
  }
  // Only the flag is copied to the other sessions; they are not disconnected here.
  for (TOraSession* session : TOraSession::Sessions())
    session->options_.net_ = on;
}

// Session.

TOraSession::TOraSession(QObject* owner)
    : QObject(owner), options_(*this), connection_(std::make_unique<TOCIConnection>()) {
  // Every connection error goes through HandleError, which may disconnect on a fatal error before
  // OnError sees it.
  connection_->SetErrorCallback(
      [this](const EOraError& error, bool& fail) { HandleError(error, fail); });
  // The lock covers both reading the first session and appending, so two sessions made at once
  // agree on which one came first.
  std::lock_guard<std::mutex> lock(ListMutex());
  auto& list = SessionList();
  // A new session takes the home and the Net flag of the default session, keeping these
  // process-wide settings in agreement.
  if (!list.empty()) {
    home_ = list.front()->home_;
    // The value only: the transport is in place already, or not.
    options_.net_ = list.front()->options_.Net();
  }
  // Appending keeps creation order, so the first session made stays the default until it is
  // destroyed.
  list.push_back(this);
}

TOraSession::~TOraSession() {
  // Set before disconnecting, so DoDisconnect swallows a fatal error instead of throwing from the
  // destructor.
  destroying_ = true;
  try {
    DoDisconnect();
  } catch (const std::exception&) {
    // A session that goes away cannot report; its connection is freed with
    // it either way.
  }
  std::lock_guard<std::mutex> lock(ListMutex());
  auto& list = SessionList();
  list.erase(std::remove(list.begin(), list.end(), this), list.end());
}

// Returns a copy, so callers can iterate without holding the lock and while sessions come and go.
std::vector<TOraSession*> TOraSession::Sessions() {
  std::lock_guard<std::mutex> lock(ListMutex());
  return SessionList();
}

// Null when no session exists.
TOraSession* TOraSession::DefaultSession() {
  std::lock_guard<std::mutex> lock(ListMutex());
  return SessionList().empty() ? nullptr : SessionList().front();
}

void TOraSession::SetUsername(const std::string& value) {
  // Each setter compares first, so assigning the same value does not disconnect.
  if (value == username_) return;
  Disconnect();
  username_ = value;
}

void TOraSession::SetPassword(const std::string& value) {
  if (value == password_) return;
  Disconnect();
  password_ = value;
}

void TOraSession::SetServer(const std::string& value) {
  if (value == server_) return;
  Disconnect();
  server_ = value;
}

// With user u, password p and server db this gives "u/p@db"; with no password it gives "u@db".
std::string TOraSession::ConnectString() const {
  std::string text = username_;
  if (!password_.empty()) text += "/" + password_;
  if (!server_.empty()) text += "@" + server_;
  return text;
}

// Traces: "u/p@h:1521/s" gives user u, password p, server "h:1521/s"; "u@h/s" gives user u, server
// "h/s"; "u/p" gives user u, password p; "u" gives user u.
void TOraSession::SetConnectString(const std::string& text) {
  if (text == ConnectString()) return;
  Disconnect();
  // A "/" after the "@" belongs to the server ("user@host:1521/service").
  size_t at = text.find('@');
  size_t slash = text.find('/');
  // When there is no "@", at is npos and the test is false, so any slash is kept.
  if (at != std::string::npos && slash > at) slash = std::string::npos;
  // With no slash the user is left empty for now; the branches below fill it from the text before
  // "@", or from the whole text.
  username_ = slash == std::string::npos ? std::string() : text.substr(0, slash);
  password_.clear();
  server_.clear();
  if (at != std::string::npos) {
    if (slash != std::string::npos)
      password_ = text.substr(slash + 1, at - slash - 1);
    else
      username_ = text.substr(0, at);
    server_ = text.substr(at + 1);
  } else if (slash != std::string::npos) {
    password_ = text.substr(slash + 1);
  } else {
    username_ = text;
  }
}

void TOraSession::SetAutoCommit(bool on) {
  autoCommit_ = on;
  // While a user transaction is open the connection stays in manual commit; the stored value is
  // applied when the transaction ends or the session disconnects.
  if (transactionId_.empty()) connection_->SetAutoCommit(on);
}

void TOraSession::SetConnectMode(TConnectMode mode) {
  if (mode == connectMode_) return;
  Disconnect();
  connectMode_ = mode;
  connection_->SetProp(prConnectMode, TVariant::Integer(mode));
}

void TOraSession::SetThreadSafety(bool on) {
  threadSafety_ = on;
  connection_->SetProp(prThreadSafety, TVariant::Boolean(on));
}

void TOraSession::SetHome(TOracleHome home) {
  if (home == home_) return;
  Disconnect();
  home_ = home;
}

void TOraSession::SetDebug(bool on) {
  // Only an existing internal SQL object is updated; InternalSQL copies debug_ when it makes one.
  debug_ = on;
  if (internalSQL_) internalSQL_->SetDebug(on);
}

bool TOraSession::Connected() const {
  return connection_->Connected();
}

void TOraSession::SetConnected(bool on) {
  // During loading the value is only remembered; Loaded connects afterwards, once the other
  // properties have been streamed in.
  if (Loading()) {
    streamedConnected_ = on;
    return;
  }
  // Repeating the current state is a no-op.
  if (on == Connected()) return;
  if (on)
    DoConnect(false);
  else
    DoDisconnect();
}

void TOraSession::Loaded() {
  // NeverConnect blocks the streamed connect; fromLoading makes a cancelled prompt throw, so form
  // loading reports the failure.
  if (streamedConnected_ && !options_.NeverConnect()) DoConnect(true);
}

void TOraSession::ApplyHome() {
  TOCISettings& settings = OCISettings();
  // A different home affects every session: all are disconnected, errors ignored, and the client
  // library is unloaded when it was loaded or initialized. Then the choice is recorded and copied
  // to all sessions.
  if (home_ != settings.homeChoice) {
    for (TOraSession* session : Sessions()) {
      try {
        session->Disconnect();
      } catch (const std::exception&) {
        // The home changes for every session whatever their state.
      }
    }
    if (settings.loaded || settings.initialized) UnloadOCI();
    settings.homeChoice = home_;
    for (TOraSession* session : Sessions())
      session->home_ = home_;
  }
  // The call style is reset on every connect because SetNet may have changed it.
  connection_->SetCallStyle(options_.UseOCI7() ? kCallStyleOCI7 : kCallStyleNone);
}

void TOraSession::DoConnect(bool fromLoading) {
  if (connectPrompt_ && DialogProvider()) {
    std::unique_ptr<TCustomConnectDialog> owned;
    TCustomConnectDialog* dialog = connectDialog_;
    if (!dialog) {
      // The provided dialog is owned here and freed when this block ends; a null result means
      // connecting goes ahead without a prompt.
      owned = DialogProvider()();
      dialog = owned.get();
    }
    if (dialog && !dialog->Execute(*this)) {
      // Outside loading, a cancel returns quietly and leaves the session disconnected.
      if (fromLoading) throw EDAError("Cannot connect to database.");
      return;
    }
  }
  // BeforeConnect runs before the credentials are copied, so a handler can still change the user,
  // password or server; their setters disconnect an already closed session, which does nothing.
  if (BeforeConnect) BeforeConnect(*this);
  // The network transport does not use a client library home.
  if (!options_.Net()) ApplyHome();
  // If Connect throws, the second notice is not sent, clients are not told, and the After events
  // do not fire.
  NotifySQLMonitors([this](TSQLMonitorHook& m) { m.Connect(*this, true); });
  {
    TWaitScope wait;
    connection_->SetUsername(username_);
    connection_->SetPassword(password_);
    connection_->SetServer(server_);
    connection_->SetAutoCommit(autoCommit_);
    connection_->Connect();
  }
  NotifySQLMonitors([this](TSQLMonitorHook& m) { m.Connect(*this, false); });
  TellClients(true);
  if (AfterConnect) AfterConnect(*this);
  if (OnConnectChange) OnConnectChange(*this, true);
}

void TOraSession::DoDisconnect() {
  if (!Connected() || disconnecting_) return;
  // The flag stops re-entry, for example when HandleError sees a fatal error during this
  // disconnect; TReset clears it on every exit, including a throw.
  disconnecting_ = true;
  struct TReset {
    bool& flag;
    ~TReset() { flag = false; }
  } reset{disconnecting_};
  try {
    TellClients(false);
  } catch (const EDAError& e) {
    // A fatal error while closing clients is taken as a lost connection, and every client is told
    // once more; a second failure propagates.
    if (!IsFatalOraError(e.ErrorCode())) throw;
    TellClients(false);
  }
  if (BeforeDisconnect) BeforeDisconnect(*this);
  try {
    // An open user transaction is committed before the connection closes.
    if (!transactionId_.empty()) {
      try {
        EndTransaction(true);
      } catch (const EDAError& e) {
        // A lost connection has nothing left to commit; any other failure
        // keeps the session connected with its transaction.
        if (!IsFatalOraError(e.ErrorCode())) throw;
        transactionId_.clear();
      }
    }
    NotifySQLMonitors([this](TSQLMonitorHook& m) { m.Disconnect(*this, true); });
    connection_->Disconnect();
    NotifySQLMonitors([this](TSQLMonitorHook& m) { m.Disconnect(*this, false); });
  } catch (const EDAError& e) {
    // Only a fatal error during destruction is swallowed. Any other error propagates, leaving
    // transactionId_ set and skipping the After events.
    if (!(destroying_ && IsFatalOraError(e.ErrorCode()))) throw;
  }
  // Autocommit is restored, so the next connection starts in the configured mode.
  transactionId_.clear();
  connection_->SetAutoCommit(autoCommit_);
  if (AfterDisconnect) AfterDisconnect(*this);
  if (OnConnectChange) OnConnectChange(*this, false);
}

void TOraSession::HandleError(const EOraError& error, bool& fail) {
  // Fatal errors disconnect the session unless a disconnect is already running; the handler may
  // then change fail.
  if (IsFatalOraError(error.ErrorCode()) && !disconnecting_) {
    try {
      DoDisconnect();
    } catch (const std::exception&) {
      // The connection is lost; what failed while letting go of it adds
      // nothing to the error being reported.
    }
  }
  if (OnError) OnError(*this, error, fail);
}

void TOraSession::RegisterClient(QObject* client) {
  // No duplicate entries are added; QPointer turns entries for deleted clients into null.
  for (const auto& c : clients_)
    if (c == client) return;
  clients_.emplace_back(client);
}

void TOraSession::UnregisterClient(QObject* client) {
  // Also drops null entries left by deleted clients.
  clients_.erase(std::remove_if(clients_.begin(), clients_.end(),
                                [&](const QPointer<QObject>& c) { return !c || c == client; }),
                 clients_.end());
}

void TOraSession::TellClients(bool connected) {
  // A client may leave the list while it is told.
  std::vector<QPointer<QObject>> clients = clients_;
  for (const auto& c : clients)
    if (auto* client = dynamic_cast<TSessionClient*>(c.data()))
      client->SessionConnectChange(connected);
}

void TOraSession::FieldDefsChanged() {
  // A copy is iterated for the same reason as in TellClients.
  std::vector<QPointer<QObject>> clients = clients_;
  for (const auto& c : clients)
    if (auto* client = dynamic_cast<TSessionClient*>(c.data())) client->SessionFieldDefsChanged();
}

void TOraSession::NotConnected() const {
  throw EDAError(kNotConnected);
}

TOraSQL& TOraSession::InternalSQL() {
  if (!internalSQL_) {
    // Made as a child of the session, so Qt frees it with the session; it starts with the
    // session's debug_.
    internalSQL_ = new TOraSQL(this);
    internalSQL_->SetSession(this);
    internalSQL_->SetDebug(debug_);
  }
  return *internalSQL_;
}

TVariant TOraSession::ExecSQL(const std::string& text, std::initializer_list<TVariant> values) {
  TOraSQL& sql = InternalSQL();
  sql.SetSQL(text);
  int i = 0;
  for (const TVariant& value : values) {
    // Values beyond the parameter count are dropped.
    if (i >= sql.Params().Count()) break;
    sql.Params()[i++].SetValue(value);
  }
  TParam* result = sql.Params().FindParam("Result");
  // Only an untyped Result is made an output text. For "begin :result := ...; end;" the parameter
  // becomes an output string, and its value is returned.
  if (result && result->DataType() == ftUnknown) {
    result->SetDataType(ftString);
    if (result->ParamType() == ptUnknown) result->SetParamType(ptOutput);
  }
  sql.Execute();
  result = sql.Params().FindParam("Result");
  return result ? result->Value() : TVariant();
}

std::string TOraSession::ListCompileErrors(const std::string& sql) {
  std::string type, name;
  if (!ReadStoredUnit(sql, type, name)) return std::string();
  TOraSQL& service = InternalSQL();
  bool debug = service.Debug();
  // Debug is switched off so this helper query stays out of the debug output; TRestore puts the
  // old setting back on any exit.
  service.SetDebug(false);
  struct TRestore {
    TOraSQL& sql;
    bool debug;
    ~TRestore() { sql.SetDebug(debug); }
  } restore{service, debug};
  service.SetSQL(CompileErrorsBlock());
  TParam& res = service.Params().ParamByName("Res");
  res.SetDataType(ftString);
  res.SetParamType(ptInputOutput);
  // The buffer is sized to the largest PL/SQL text, and an empty start value means an empty result
  // reads as no errors.
  res.SetSize(kCompileListingSize);
  res.SetAsString(std::string());
  service.Params().ParamByName("Name").SetAsString(name);
  service.Params().ParamByName("Type").SetAsString(type);
  for (const char* input : {"Name", "Type"})
    service.Params().ParamByName(input).SetParamType(ptInput);
  service.Execute();
  std::string listing = service.Params().ParamByName("Res").AsString();
  return listing.empty() ? "No errors" : listing;
}

std::string TOraSession::ServerVersion() {
  if (!Connected()) NotConnected();
  return connection_->ServerVersion();
}

// Pending work is committed first, so the user transaction starts clean. If reading the id fails,
// autocommit is restored and no transaction is recorded.
void TOraSession::StartTransaction() {
  if (!Connected()) NotConnected();
  if (!transactionId_.empty()) throw EDAError("User transaction is already in progress.");
  connection_->Commit();
  connection_->SetAutoCommit(false);
  try {
    transactionId_ = ExecSQL(kStartTransactionId).AsString();
  } catch (...) {
    connection_->SetAutoCommit(autoCommit_);
    throw;
  }
}

void TOraSession::EndTransaction(bool commit) {
  if (!Connected()) NotConnected();
  // If Commit or Rollback throws, the id stays, autocommit is not restored, and the second notice
  // is not sent.
  NotifySQLMonitors(
      [&](TSQLMonitorHook& m) { commit ? m.Commit(*this, true) : m.Rollback(*this, true); });
  if (commit)
    connection_->Commit();
  else
    connection_->Rollback();
  transactionId_.clear();
  connection_->SetAutoCommit(autoCommit_);
  NotifySQLMonitors(
      [&](TSQLMonitorHook& m) { commit ? m.Commit(*this, false) : m.Rollback(*this, false); });
}

void TOraSession::Commit() {
  EndTransaction(true);
}

void TOraSession::Rollback() {
  EndTransaction(false);
}

bool TOraSession::InTransaction() {
  // Returns false without querying the server when StartTransaction opened nothing.
  if (transactionId_.empty()) return false;
  if (ExecSQL(kTransactionId).AsString() != transactionId_) {
    // The server ended it (a DDL statement commits, for one).
    transactionId_.clear();
    connection_->SetAutoCommit(autoCommit_);
    return false;
  }
  return true;
}

void TOraSession::Savepoint(const std::string& name) {
  if (!Connected()) NotConnected();
  // Monitors get a single notice, before the statement runs.
  NotifySQLMonitors([&](TSQLMonitorHook& m) { m.Savepoint(*this, name); });
  ExecSQL("SAVEPOINT " + name);
}

void TOraSession::RollbackToSavepoint(const std::string& name) {
  if (!Connected()) NotConnected();
  NotifySQLMonitors([&](TSQLMonitorHook& m) { m.RollbackToSavepoint(*this, name); });
  ExecSQL("ROLLBACK TO SAVEPOINT " + name);
}

}  // namespace calvora
