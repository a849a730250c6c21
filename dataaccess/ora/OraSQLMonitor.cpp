/*
 * Traces session and statement activity once active, and the Active switch takes effect only after
 * loading. Each event becomes one text line. The line goes to an external monitor program over a
 * link when moSQLMonitor is set and the program's trace flags ask for that kind, and to the OnSQL
 * handler. For executions, moDialog also calls the process-wide debug hook. The link opens and
 * closes as Active and moSQLMonitor change, and the program sets the trace flags through the
 * link's callback.
 */
#include "dataaccess/ora/OraSQLMonitor.h"

#include <QThread>
#include <mutex>
#include <vector>

#include "dataaccess/ora/OraSession.h"
#include "dataaccess/ora/SQLMonitorLink.h"
#include "dataaccess/ora/SQLMonitorText.h"
#include "platform/Process.h"

namespace calvora {

namespace {

// Function-local statics: built on first use and shared by every monitor.
std::mutex& DebugHookMutex() {
  static std::mutex mutex;
  return mutex;
}

TSQLDebugHook& DebugHook() {
  static TSQLDebugHook hook;
  return hook;
}

TMonitoredName NameOf(const QObject& object) {
  return {object.objectName().toLatin1().toStdString(), &object};
}

}  // namespace

// The swap happens under the lock and the previous hook is returned to the caller.
TSQLDebugHook SetSQLDebugHook(TSQLDebugHook hook) {
  std::lock_guard<std::mutex> lock(DebugHookMutex());
  std::swap(DebugHook(), hook);
  return hook;
}

TOraSQLMonitor::TOraSQLMonitor(QObject* owner) : QObject(owner) {
  AddSQLMonitorHook(this);
}

TOraSQLMonitor::~TOraSQLMonitor() {
  RemoveSQLMonitorHook(this);
  // The hook is removed first, then the link is closed.
  CloseLink();
}

void TOraSQLMonitor::SetActive(bool on) {
  active_ = on;
  Applied();
}

void TOraSQLMonitor::SetOptions(TMonitorOptions options) {
  bool linkWanted = options & moSQLMonitor;
  bool linkWas = options_ & moSQLMonitor;
  options_ = options;
  // While not applied, only the options are stored; Applied opens the link later.
  if (applied_ && linkWanted != linkWas) {
    if (linkWanted)
      OpenLink();
    else
      CloseLink();
  }
}

void TOraSQLMonitor::Loaded() {
  Applied();
}

bool TOraSQLMonitor::Applied() {
  // During loading nothing changes; Loaded calls Applied again.
  if (!Loading() && applied_ != active_) {
    applied_ = active_;
    // Active without moSQLMonitor still closes any link.
    if (applied_ && (options_ & moSQLMonitor))
      OpenLink();
    else
      CloseLink();
  }
  return applied_;
}

void TOraSQLMonitor::OpenLink() {
  // Any earlier link is closed and its flags zeroed before a new one is made.
  CloseLink();
  auto link = NewSQLMonitorLink();
  bool registered = link->Register(ProgramName(), [this](uint32_t flags, uint32_t options) {
    traceFlags_ = flags;
    traceOptions_ = options;
  });
  // If registration fails, link_ stays null and ToProgram sends nothing.
  if (registered) link_ = std::move(link);
}

void TOraSQLMonitor::CloseLink() {
  link_.reset();
  // Zero flags make ToProgram drop every line until the program sends new ones.
  traceFlags_ = 0;
  traceOptions_ = 0;
}

std::string TOraSQLMonitor::Description(QObject* component) const {
  // Without moHandled the line carries no component suffix.
  if (!(options_ & moHandled) || !component) return std::string();
  TMonitoredName name = NameOf(*component);
  auto* subject = dynamic_cast<TSQLMonitorSubject*>(component);
  TOraSession* session = subject ? subject->Session() : nullptr;
  if (!session) return ComponentDescription(name, nullptr);
  TMonitoredName sessionName = NameOf(*session);
  return ComponentDescription(name, &sessionName);
}

void TOraSQLMonitor::ToProgram(uint32_t traceFlag, const std::string& line,
                               const std::string& listing) {
  // Both conditions must hold: moSQLMonitor on and the program's flag set for this kind.
  if (!(options_ & moSQLMonitor) || !(traceFlags_ & traceFlag)) return;
  bool withListing = !listing.empty() && (traceOptions_ & toParams);
  // The strings are captured by value because the lambda may run later on the monitor's thread.
  auto send = [this, line, listing, withListing] {
    if (!link_) return;
    link_->AddStatement(line);
    if (withListing) link_->AddStatement(listing);
  };
  // The link's socket belongs to the monitor's thread.
  if (QThread::currentThread() == thread())
    send();
  else
    QMetaObject::invokeMethod(this, send, Qt::QueuedConnection);
}

void TOraSQLMonitor::SessionLine(TOraSession& session, const std::string& what, TSQLTraceKind kind,
                                 uint32_t traceFlag) {
  // Applied also applies a pending Active change and returns the resulting state.
  if (!Applied()) return;
  std::string line =
      what + ": " + session.Username() + "@" + session.Server() + Description(&session);
  ToProgram(traceFlag, line, std::string());
  if (OnSQL) OnSQL(*this, line, kind);
}

void TOraSQLMonitor::Connect(TOraSession& session, bool before) {
  // Only the before step is reported; the after call does nothing.
  if (before) SessionLine(session, "Connect", tkConnect, tfConnect);
}

void TOraSQLMonitor::Disconnect(TOraSession& session, bool before) {
  if (before) SessionLine(session, "Disconnect", tkConnect, tfConnect);
}

void TOraSQLMonitor::Commit(TOraSession& session, bool before) {
  if (before) SessionLine(session, "Commit", tkTransact, tfTransact);
}

void TOraSQLMonitor::Rollback(TOraSession& session, bool before) {
  if (before) SessionLine(session, "Rollback", tkTransact, tfTransact);
}

void TOraSQLMonitor::Savepoint(TOraSession& session, const std::string& name) {
  SessionLine(session, "Savepoint " + name, tkTransact, tfTransact);
}

void TOraSQLMonitor::RollbackToSavepoint(TOraSession& session, const std::string& name) {
  SessionLine(session, "Rollback to savepoint " + name, tkTransact, tfTransact);
}

void TOraSQLMonitor::Execute(QObject* component, const std::string& sql, const TParams* params,
                             const std::string& step, bool before) {
  if (!before || !Applied()) return;
  if (options_ & moDialog) {
    auto* subject = dynamic_cast<TSQLMonitorSubject*>(component);
    // With moCustom, only components whose Debug() is on reach the dialog; without it, every
    // component does.
    if (!(options_ & moCustom) || (subject && subject->Debug())) {
      // The hook is copied under the lock and called outside it, so a hook calling SetSQLDebugHook
      // does not block on the non-recursive mutex.
      TSQLDebugHook hook;
      {
        std::lock_guard<std::mutex> lock(DebugHookMutex());
        hook = DebugHook();
      }
      if (hook) hook(component, sql, step.empty() ? "Execute" : step, params);
    }
  }
  std::string listing = ParamListing(MonitorParamsOf(params));
  std::string line =
      "SQL Execute" + (step.empty() ? "" : " [" + step + "]") + Description(component) + ": " + sql;
  ToProgram(tfExecute, line, listing);
  // OnSQL gets the SQL, with the parameter listing after a CRLF when there is one.
  if (OnSQL) OnSQL(*this, listing.empty() ? sql : sql + "\r\n" + listing, tkExecute);
}

}  // namespace calvora
