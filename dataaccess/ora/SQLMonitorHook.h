// Where sessions and SQL objects tell the SQL monitors what they do. Each
// notice of connect, disconnect, commit, rollback and execution comes twice,
// before and after the operation; savepoints once. The monitors decide what
// becomes a line of text.
//
// Notices come from the thread that runs the session or SQL object.
#pragma once

#include <QObject>
#include <string>

namespace calvora {

class TOraSession;
class TParams;

class TSQLMonitorHook {
 public:
  virtual ~TSQLMonitorHook() = default;
  virtual void Connect(TOraSession& session, bool before) = 0;
  virtual void Disconnect(TOraSession& session, bool before) = 0;
  virtual void Commit(TOraSession& session, bool before) = 0;
  virtual void Rollback(TOraSession& session, bool before) = 0;
  virtual void Savepoint(TOraSession& session, const std::string& name) = 0;
  virtual void RollbackToSavepoint(TOraSession& session, const std::string& name) = 0;
  // |step| names a part of the execution ("Prepare", "Refresh", ...); empty
  // for the execution itself. |params| may be null.
  virtual void Execute(QObject* component, const std::string& sql, const TParams* params,
                       const std::string& step, bool before) = 0;
};

// What a data set or SQL object tells the monitors of itself beyond its
// name: the session it runs on (null when none) and whether it asks for
// the debug dialog. The component given to Execute() is asked for this
// interface; one without it counts as on no session, with Debug off.
class TSQLMonitorSubject {
 public:
  virtual TOraSession* Session() const = 0;
  virtual bool Debug() const = 0;

 protected:
  ~TSQLMonitorSubject() = default;
};

// The monitors that receive notices, in the order they were added. A
// monitor removes itself before it is destroyed.
void AddSQLMonitorHook(TSQLMonitorHook* hook);
void RemoveSQLMonitorHook(TSQLMonitorHook* hook);

// Sends a notice to every monitor.
template <typename Notice>
void NotifySQLMonitors(Notice&& notice);

namespace detail {
void ForEachSQLMonitorHook(void (*visit)(TSQLMonitorHook&, void*), void* context);
}

template <typename Notice>
void NotifySQLMonitors(Notice&& notice) {
  detail::ForEachSQLMonitorHook(
      [](TSQLMonitorHook& hook, void* context) { (*static_cast<Notice*>(context))(hook); },
      &notice);
}

}  // namespace calvora
