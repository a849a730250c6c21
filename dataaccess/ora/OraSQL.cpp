/*
 * Keeps the user's SQL text, its macros and its parameters, and pushes the final text into a
 * command: its own, or one lent through UseCommand. Changing the text, the macros or the command
 * makes RefreshCommandText give the command the text again; with ParamCheck on, it also rebuilds
 * the parameter list from the names the command found. Execute connects and prepares through the
 * session, copies the parameters into the command in order, and tells the SQL monitors before and
 * after the run. After a successful run it reads output values back. The object is registered as a
 * client of its session, so a disconnect unprepares the command.
 */
#include "dataaccess/ora/OraSQL.h"

#include "dataaccess/ora/OCICommand.h"
#include "dataaccess/ora/OraTypes.h"
#include "dataaccess/ora/SQLMonitorHook.h"
#include "dataaccess/sql/OraParser.h"

namespace calvora {

// ownCommand_ is declared before command_, so it already exists when command_ takes its pointer.
TOraSQL::TOraSQL(QObject* owner)
    : QObject(owner),
      macros_(this),
      ownCommand_(std::make_unique<TOCICommand>()),
      command_(ownCommand_.get()) {
  // Macros are scanned with the Oracle parser's lexer.
  macros_.SetLexerClass(&TOraParser::Create);
}

TOraSQL::~TOraSQL() {
  // session_ is a QPointer, so a session that is already destroyed is skipped here.
  if (session_) session_->UnregisterClient(this);
}

void TOraSQL::SetSession(TOraSession* session) {
  if (session == session_) return;
  // The prepared statement belongs to the old connection, so it is released before the session
  // changes.
  Unprepare();
  if (session_) session_->UnregisterClient(this);
  session_ = session;
  command_->SetConnection(session ? &session->Connection() : nullptr);
  if (session) session->RegisterClient(this);
}

void TOraSQL::SessionConnectChange(bool connected) {
  // Only a disconnect acts here; on connect the command is prepared again on the next Execute.
  if (!connected) Unprepare();
}

void TOraSQL::SetSQL(std::string text) {
  sql_ = std::move(text);
  // Macros are rescanned first so the command gets the text with the new macros applied.
  RescanMacros();
  RefreshCommandText();
}

void TOraSQL::RescanMacros() {
  macros_.ScanMacros(macroSource_ ? macroSource_() : sql_);
}

void TOraSQL::UseCommand(TOCICommand* command) {
  TOCICommand* next = command ? command : ownCommand_.get();
  if (next == command_) return;
  // The old command is unprepared and its connection moves to the next one, so the switch keeps
  // the same session.
  command_->Unprepare();
  next->SetConnection(command_->Connection());
  command_ = next;
  command_->SetFindParams(paramCheck_);
  RefreshCommandText();
}

void TOraSQL::SetParamCheck(bool on) {
  if (on == paramCheck_) return;
  paramCheck_ = on;
  command_->SetFindParams(on);
  // Turning the check off keeps the current parameters; turning it on rebuilds them from the text.
  if (on) RefreshCommandText();
}

std::string TOraSQL::FinalSQL() const {
  std::string text = sql_;
  if (macros_.Count() > 0) macros_.ApplyMacros(text);
  return text;
}

void TOraSQL::MacrosChanged(TMacros&) {
  RefreshCommandText();
}

void TOraSQL::RefreshCommandText() {
  command_->SetSQL(textSource_ ? textSource_() : FinalSQL());
  if (!paramCheck_) return;
  // The values of parameters still named in the text survive the change.
  TParams old;
  // Example: parameters A and B, new text naming B and C gives B with its old value and a new,
  // empty C.
  for (int i = 0; i < params_.Count(); ++i)
    old.Add(params_[i].Name()).AssignValue(params_[i]);
  params_.Clear();
  for (int i = 0; i < command_->ParamCount(); ++i)
    params_.Add(command_->Param(i).name);
  params_.AssignValues(old);
}

void TOraSQL::WriteParams() {
  TOCICommand& command = *command_;
  for (int i = 0; i < params_.Count(); ++i) {
    const TParam& param = params_[i];
    // Parameters beyond the command's count are appended. TruncateParams then drops extra
    // descriptions, so 3 parameters over 5 descriptions leaves 3.
    TOraParamDesc& desc = i < command.ParamCount() ? command.Param(i) : command.AddParam("");
    desc.name = param.Name();
    desc.dataType = DataTypeOfFieldType(param.DataType());
    desc.subDataType = 0;
    desc.paramType = param.ParamType();
    desc.size = param.Size();
    desc.value = param.Value();
  }
  command.TruncateParams(params_.Count());
}

void TOraSQL::ReadParams() {
  TOCICommand& command = *command_;
  // The loop stops at the shorter list, and input parameters keep their values.
  for (int i = 0; i < params_.Count() && i < command.ParamCount(); ++i) {
    TParam& param = params_[i];
    const TOraParamDesc& desc = command.Param(i);
    if (param.ParamType() == ptInput) continue;
    param.SetValue(desc.value);
  }
}

void TOraSQL::Prepare() {
  if (!session_) throw EDAError("Connection is not defined.");
  if (!session_->Connected()) session_->Connect();
  // The connection is set on every Prepare, so a command lent while no session was set gets one.
  command_->SetConnection(&session_->Connection());
  command_->Prepare();
}

void TOraSQL::Unprepare() {
  command_->Unprepare();
}

bool TOraSQL::Prepared() const {
  return command_->Prepared();
}

void TOraSQL::Execute() {
  Prepare();
  command_->SetProp(prAutoCommit, TVariant::Boolean(autoCommit_));
  WriteParams();
  std::string text = command_->SQL();
  // A failed run throws before the after-notification, so monitors see only the before step.
  NotifySQLMonitors([&](TSQLMonitorHook& m) { m.Execute(this, text, &params_, "", true); });
  try {
    command_->Execute();
  } catch (const EOraError& e) {
    // Any other error, or no session, is rethrown unchanged.
    if (e.ErrorCode() != 24344 || !session_) throw;
    // The unit was created with errors: the error tells which. A statement
    // that is no CREATE of a unit keeps the server's own message.
    std::string listing = session_->ListCompileErrors(sql_);
    throw EOraError(e.ErrorCode(), listing.empty() ? e.Message() : listing);
  }
  ReadParams();
  NotifySQLMonitors([&](TSQLMonitorHook& m) { m.Execute(this, text, &params_, "", false); });
}

int TOraSQL::RowsProcessed() const {
  return command_->RowsProcessed();
}

int TOraSQL::ErrorOffset() const {
  return command_->ErrorOffset();
}

TOCICommand& TOraSQL::Command() {
  return *command_;
}

}  // namespace calvora
