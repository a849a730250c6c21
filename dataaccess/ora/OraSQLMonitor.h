// TOraSQLMonitor: a component that turns the notices of sessions and SQL
// objects (connects, disconnects, commits, rollbacks, savepoints and
// statement executions) into lines of text while it is active, and hands
// them to its outlets:
//   - OnSQL, its event;
//   - the outside SQL monitor program (`calvora-db monitor`), with
//     moSQLMonitor, over the link of SQLMonitorLink.h; the program's trace
//     flags choose which kinds of line it gets;
//   - the process-wide debug hook, with moDialog, for statements only (a
//     program installs a dialog there, see controls/SQLDebugDialog.h).
// Of the two notices around an operation only the first gives output.
//
// The lines (D is the component description, present only with
// moHandled, see ComponentDescription()):
//   "Connect: " / "Disconnect: " / "Commit: " / "Rollback: " USER@SERVER D
//   "Savepoint NAME: " USER@SERVER D
//   "Rollback to savepoint NAME: " USER@SERVER D
//   "SQL Execute" [" [" STEP "]"] D ": " STATEMENT
// and, after a statement's line, its parameter listing as a line of its
// own when the program asks for it (toParams). OnSQL gets the statement
// followed by CR LF and the listing when there are parameters.
//
// Active is applied when the form has finished loading; every notice
// applies it too. No outside database monitor is offered: moDBMonitor is
// kept for stored forms and does nothing.
//
// Notices come from the thread that runs the session or SQL object; lines
// for the outside program go to it from the monitor's own thread.
#pragma once

#include <QObject>
#include <atomic>
#include <cstdint>
#include <functional>
#include <memory>
#include <string>

#include "dataaccess/ora/SQLMonitorHook.h"
#include "dataaccess/ora/SQLMonitorProtocol.h"
#include "platform/Loading.h"

namespace calvora {

class TSQLMonitorLink;

enum TMonitorOption : unsigned {
  moDialog = 1,
  moSQLMonitor = 2,
  moDBMonitor = 4,
  moCustom = 8,  // the debug dialog only for components with Debug on
  moHandled = 16,
};
using TMonitorOptions = unsigned;  // TMonitorOption bits

// What a line tells of; OnSQL gets it as its flag.
enum TSQLTraceKind : int { tkExecute = 1, tkConnect = 5, tkTransact = 6 };

// The process-wide debug hook: called with the component, the statement,
// the step ("Execute" when the notice names none) and the parameters (may
// be null). Returns the previous hook; a null hook removes it.
using TSQLDebugHook = std::function<void(QObject* component, const std::string& sql,
                                         const std::string& step, const TParams* params)>;
TSQLDebugHook SetSQLDebugHook(TSQLDebugHook hook);

class TOraSQLMonitor : public QObject, public TLoadable, private TSQLMonitorHook {
  Q_OBJECT

 public:
  using TSQLEvent = std::function<void(TOraSQLMonitor& sender, const std::string& text, int flag)>;

  explicit TOraSQLMonitor(QObject* owner = nullptr);
  ~TOraSQLMonitor() override;

  bool Active() const { return active_; }
  void SetActive(bool on);
  // Default: moDialog, moSQLMonitor, moDBMonitor and moCustom.
  TMonitorOptions Options() const { return options_; }
  void SetOptions(TMonitorOptions options);

  // What the outside program asked for; 0 while no program is linked.
  uint32_t TraceFlags() const { return traceFlags_; }
  uint32_t TraceOptions() const { return traceOptions_; }
  // Whether an outside program is linked.
  bool Linked() const { return link_ != nullptr; }

  TSQLEvent OnSQL;

 protected:
  void Loaded() override;

 private:
  void Connect(TOraSession& session, bool before) override;
  void Disconnect(TOraSession& session, bool before) override;
  void Commit(TOraSession& session, bool before) override;
  void Rollback(TOraSession& session, bool before) override;
  void Savepoint(TOraSession& session, const std::string& name) override;
  void RollbackToSavepoint(TOraSession& session, const std::string& name) override;
  void Execute(QObject* component, const std::string& sql, const TParams* params,
               const std::string& step, bool before) override;

  // Applies Active unless loading; true when the monitor is active.
  bool Applied();
  void OpenLink();
  void CloseLink();
  std::string Description(QObject* component) const;
  void SessionLine(TOraSession& session, const std::string& what, TSQLTraceKind kind,
                   uint32_t traceFlag);
  void ToProgram(uint32_t traceFlag, const std::string& line, const std::string& listing);

  bool active_ = false;
  bool applied_ = false;
  TMonitorOptions options_ = moDialog | moSQLMonitor | moDBMonitor | moCustom;
  std::atomic<uint32_t> traceFlags_{0};
  std::atomic<uint32_t> traceOptions_{0};
  std::unique_ptr<TSQLMonitorLink> link_;
};

}  // namespace calvora
