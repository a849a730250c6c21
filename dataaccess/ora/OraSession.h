// TOraSession: the component through which a program names an Oracle
// server and account and holds one connection to it. Query data sets and
// SQL objects run their statements over the session's connection; the
// connection's work is done by the TOCIConnection it owns.
//
// Every session of the process is in one list; the first made is the
// default session. A session belongs to the thread that made it (the GUI
// thread); the list itself is safe from any thread.
#pragma once

#include <QObject>
#include <QPointer>
#include <functional>
#include <initializer_list>
#include <memory>
#include <string>
#include <vector>

#include "dataaccess/DAError.h"
#include "dataaccess/oci/OciModes.h"
#include "dataaccess/storage/Variant.h"
#include "platform/Loading.h"

namespace calvora {

class TOCIConnection;
class TOraSession;
class TOraSQL;

// The settings of a session's connection; each setter passes the value on
// to the connection.
class TOraSessionOptions {
 public:
  explicit TOraSessionOptions(TOraSession& session) : session_(session) {}

  const std::string& Charset() const { return charset_; }
  void SetCharset(std::string value);
  // Bytes per character; 0 asks the server after connecting.
  int CharLength() const { return charLength_; }
  void SetCharLength(int value);
  bool ConvertEOL() const { return convertEOL_; }
  void SetConvertEOL(bool on);
  const std::string& DateFormat() const { return dateFormat_; }
  void SetDateFormat(std::string value);
  const std::string& DateLanguage() const { return dateLanguage_; }
  void SetDateLanguage(std::string value);
  bool EnableIntegers() const { return enableIntegers_; }
  void SetEnableIntegers(bool on);
  bool EnableNumbers() const { return enableNumbers_; }
  void SetEnableNumbers(bool on);
  bool NeverConnect() const { return neverConnect_; }
  void SetNeverConnect(bool on) { neverConnect_ = on; }
  bool UseOCI7() const { return useOCI7_; }
  void SetUseOCI7(bool on) { useOCI7_ = on; }
  // The direct network transport instead of the client library. The
  // setting is the process's: switching it disconnects this session,
  // releases the client library's environment, installs the transport's
  // routines (on) or leaves the library to be found afresh (off), and
  // copies the value to every session.
  bool Net() const { return net_; }
  void SetNet(bool on);

 private:
  friend class TOraSession;

  TOraSession& session_;
  std::string charset_;
  int charLength_ = 1;
  bool convertEOL_ = false;
  std::string dateFormat_;
  std::string dateLanguage_;
  bool enableIntegers_ = true;
  bool enableNumbers_ = false;
  bool neverConnect_ = false;
  bool useOCI7_ = false;
  bool net_ = false;
};

// A data set or SQL object that runs on a session. It is told when the
// session connects or disconnects (and closes itself on a disconnect), and
// when settings that shape its fields change.
class TSessionClient {
 public:
  virtual void SessionConnectChange(bool connected) = 0;
  virtual void SessionFieldDefsChanged() {}

 protected:
  ~TSessionClient() = default;
};

// The dialog that asks for user, password and server before connecting.
class TCustomConnectDialog : public QObject {
  Q_OBJECT

 public:
  using QObject::QObject;
  // False when the user cancelled.
  virtual bool Execute(TOraSession& session) = 0;
};

// The process-wide provider of connect dialogs: none is installed unless a
// program installs one. Returns the previous provider.
using TConnectDialogProvider = std::function<std::unique_ptr<TCustomConnectDialog>()>;
TConnectDialogProvider SetConnectDialogProvider(TConnectDialogProvider provider);

// Hooks a program may install around long operations (a wait cursor).
struct TWaitHooks {
  std::function<void()> start;
  std::function<void()> stop;
};
TWaitHooks SetWaitHooks(TWaitHooks hooks);
void StartWait();
void StopWait();

class TOraSession : public QObject, public TLoadable {
  Q_OBJECT

 public:
  using TNotifyEvent = std::function<void(TOraSession& sender)>;
  using TErrorEvent = std::function<void(TOraSession& sender, const EDAError& error, bool& fail)>;
  using TConnectChangeEvent = std::function<void(TOraSession& sender, bool connected)>;
  using TLoginEvent = std::function<void(TOraSession& sender, std::vector<std::string>& params)>;

  explicit TOraSession(QObject* owner = nullptr);
  ~TOraSession() override;

  // Changing the account or the server disconnects first.
  const std::string& Username() const { return username_; }
  void SetUsername(const std::string& value);
  const std::string& Password() const { return password_; }
  void SetPassword(const std::string& value);
  const std::string& Server() const { return server_; }
  void SetServer(const std::string& value);
  // "USER/PASSWORD@SERVER"; the password and server parts are left out when
  // empty. Setting a different text disconnects first.
  std::string ConnectString() const;
  void SetConnectString(const std::string& text);

  bool AutoCommit() const { return autoCommit_; }
  void SetAutoCommit(bool on);
  bool ConnectPrompt() const { return connectPrompt_; }
  void SetConnectPrompt(bool on) { connectPrompt_ = on; }
  TConnectMode ConnectMode() const { return connectMode_; }
  void SetConnectMode(TConnectMode mode);
  bool ThreadSafety() const { return threadSafety_; }
  void SetThreadSafety(bool on);
  TOracleHome Home() const { return home_; }
  void SetHome(TOracleHome home);
  TOraSessionOptions& Options() { return options_; }
  const TOraSessionOptions& Options() const { return options_; }
  bool Debug() const { return debug_; }
  void SetDebug(bool on);
  TCustomConnectDialog* ConnectDialog() const { return connectDialog_; }
  void SetConnectDialog(TCustomConnectDialog* dialog) { connectDialog_ = dialog; }

  bool Connected() const;
  void SetConnected(bool on);
  void Connect() { SetConnected(true); }
  void Disconnect() { SetConnected(false); }

  // Events, one handler each.
  TNotifyEvent BeforeConnect, AfterConnect, BeforeDisconnect, AfterDisconnect;
  TLoginEvent OnLogin;  // published for forms; connecting does not call it
  TErrorEvent OnError;
  TConnectChangeEvent OnConnectChange;

  // Transactions. Each raises "Operation is not allowed when the connection
  // is closed" on a closed session.
  void StartTransaction();
  void Commit();
  void Rollback();
  // Asks the server whether the transaction StartTransaction opened is
  // still open.
  bool InTransaction();
  // StartTransaction opened a transaction that Commit or Rollback has not
  // ended yet (asks nothing of the server).
  bool InUserTransaction() const { return !transactionId_.empty(); }
  void Savepoint(const std::string& name);
  void RollbackToSavepoint(const std::string& name);

  // Runs one statement on the session's own SQL object: |values| go to the
  // parameters in order; a parameter named Result of unknown type is an
  // output text. Returns the value of Result, null when there is none.
  TVariant ExecSQL(const std::string& text, std::initializer_list<TVariant> values = {});

  // The compilation errors of the stored unit that |sql| creates, one line
  // per error; "No errors" when the server lists none; empty when |sql| is
  // no CREATE of a procedure, function, trigger, package (body) or type.
  std::string ListCompileErrors(const std::string& sql);

  // The server's version number ("19.3.0.0.0"), cached while connected.
  std::string ServerVersion();

  TOCIConnection& Connection() { return *connection_; }

  // Data sets and SQL objects running on this session.
  void RegisterClient(QObject* client);
  void UnregisterClient(QObject* client);

  // Every session of the process, in the order they were made; the default
  // session is the first. Safe from any thread.
  static std::vector<TOraSession*> Sessions();
  static TOraSession* DefaultSession();

 protected:
  void Loaded() override;

 private:
  void DoConnect(bool fromLoading);
  void DoDisconnect();
  void ApplyHome();
  void TellClients(bool connected);
  void FieldDefsChanged();
  void HandleError(const EOraError& error, bool& fail);
  [[noreturn]] void NotConnected() const;
  void EndTransaction(bool commit);
  TOraSQL& InternalSQL();

  friend class TOraSessionOptions;

  std::string username_, password_, server_;
  bool autoCommit_ = true;
  bool connectPrompt_ = true;
  TConnectMode connectMode_ = cmNormal;
  bool threadSafety_ = true;
  TOracleHome home_ = ohDefault;
  TOraSessionOptions options_;
  bool debug_ = false;
  QPointer<TCustomConnectDialog> connectDialog_;
  bool streamedConnected_ = false;
  bool disconnecting_ = false;
  bool destroying_ = false;
  std::string transactionId_;
  std::unique_ptr<TOCIConnection> connection_;
  std::vector<QPointer<QObject>> clients_;
  TOraSQL* internalSQL_ = nullptr;  // a child, made on first use
};

}  // namespace calvora
