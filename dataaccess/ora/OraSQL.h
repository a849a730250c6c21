// TOraSQL: a component that runs one SQL statement or PL/SQL block on a
// session, with macros ("&NAME", replaced in the text) and bind parameters
// (":NAME", found in the text when ParamCheck is on). Output parameters
// carry their values back after execution.
//
// GUI thread (or the session's thread).
#pragma once

#include <QObject>
#include <QPointer>
#include <functional>
#include <memory>
#include <string>

#include "dataaccess/dataset/Params.h"
#include "dataaccess/ora/OraSession.h"
#include "dataaccess/ora/SQLMonitorHook.h"
#include "dataaccess/sql/Macros.h"

namespace calvora {

class TOCICommand;

class TOraSQL : public QObject,
                public TSessionClient,
                public TSQLMonitorSubject,
                private TMacrosOwner {
  Q_OBJECT

 public:
  explicit TOraSQL(QObject* owner = nullptr);
  ~TOraSQL() override;

  TOraSession* Session() const override { return session_; }
  void SetSession(TOraSession* session);

  // The statement as the user wrote it, macros included.
  const std::string& SQL() const { return sql_; }
  void SetSQL(std::string text);
  TParams& Params() { return params_; }
  const TParams& Params() const { return params_; }
  TMacros& Macros() { return macros_; }
  // The text that goes to the server: SQL with the macros applied.
  std::string FinalSQL() const;

  bool ParamCheck() const { return paramCheck_; }
  void SetParamCheck(bool on);
  bool AutoCommit() const { return autoCommit_; }
  void SetAutoCommit(bool on) { autoCommit_ = on; }
  bool Debug() const override { return debug_; }
  void SetDebug(bool on) { debug_ = on; }

  // Connects the session when it is not connected, prepares when needed,
  // binds the parameters and runs the statement. Raises EDAError
  // "Connection is not defined." without a session, EOraError for errors of
  // the server.
  void Execute();
  void Prepare();
  void Unprepare();
  bool Prepared() const;
  int RowsProcessed() const;
  // Where the server found a parse error, in SQL as given.
  int ErrorOffset() const;

  TOCICommand& Command();
  // Drives |command| (not owned; null: its own again). A query gives the
  // command of its record set.
  void UseCommand(TOCICommand* command);
  // Where the command's text comes from; FinalSQL() unless given (a query
  // composes it from more than the SQL text).
  void SetTextSource(std::function<std::string()> source) { textSource_ = std::move(source); }
  // Where the macros are scanned from; the SQL text unless given.
  void SetMacroSource(std::function<std::string()> source) { macroSource_ = std::move(source); }
  // The command takes the text again and, with ParamCheck on, the
  // parameters follow it.
  void RefreshCommandText();
  void RescanMacros();

 private:
  void SessionConnectChange(bool connected) override;
  void MacrosChanged(TMacros& macros) override;

 public:
  // Params into the command's parameter descriptions, in order; and the
  // output values back.
  void WriteParams();
  void ReadParams();

 private:
  QPointer<TOraSession> session_;
  std::string sql_;
  TParams params_;
  TMacros macros_;
  bool paramCheck_ = true;
  bool autoCommit_ = true;
  bool debug_ = false;
  std::unique_ptr<TOCICommand> ownCommand_;
  TOCICommand* command_;
  std::function<std::string()> textSource_;
  std::function<std::string()> macroSource_;
};

}  // namespace calvora
