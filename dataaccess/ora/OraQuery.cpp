/*
 * Ties a data set to a TOCIRecordSet. Options and numbered settings are passed to the record set
 * or to its command. Some of them first drop the prepared description of the columns. Opening runs
 * CheckSession, writes the parameters, prepares, and then runs Open either on this thread or, when
 * non-blocking, on the connection's completion receiver, with FinishExecution called once it is
 * done. Record changes go through a TOraUpdater made at first use, committed or rolled back around
 * each change when no program transaction is open. Losing the connection closes and unprepares the
 * data set, except when cached updates are pending.
 */
#include "dataaccess/ora/OraQuery.h"

#include <QCoreApplication>

#include "dataaccess/AnsiText.h"
#include "dataaccess/ora/OCICompletion.h"
#include "dataaccess/ora/OCIConnection.h"
#include "dataaccess/ora/OCIRecordSet.h"
#include "dataaccess/ora/OraSQL.h"
#include "dataaccess/ora/OraTypes.h"
#include "dataaccess/ora/OraUpdater.h"
#include "dataaccess/ora/SQLMonitorHook.h"
#include "dataaccess/sql/SqlClauses.h"
#include "platform/Bytes.h"

namespace calvora {

namespace {

[[noreturn]] void Assertion() {
  throw EAssertionFailed("Assertion failure (OraQuery)");
}

}  // namespace

// Options.

void TOraDataSetOptions::SetAutoClose(bool on) {
  autoClose_ = on;
  dataSet_.recordSet_->SetProp(prAutoClose, TVariant::Boolean(on));
}

void TOraDataSetOptions::SetFieldsAsString(bool on) {
  fieldsAsString_ = on;
  // The description is dropped before the setting changes, so the next prepare describes the
  // columns under the new form.
  dataSet_.DoUnprepare();
  dataSet_.recordSet_->Command().SetProp(prFieldsAsString, TVariant::Boolean(on));
}

void TOraDataSetOptions::SetDeferredLobRead(bool on) {
  deferredLobRead_ = on;
  dataSet_.recordSet_->SetProp(prDeferredLobRead, TVariant::Boolean(on));
}

void TOraDataSetOptions::SetCacheLobs(bool on) {
  cacheLobs_ = on;
  dataSet_.recordSet_->Command().SetProp(prCacheLobs, TVariant::Boolean(on));
}

void TOraDataSetOptions::SetScrollableCursor(bool on) {
  scrollableCursor_ = on;
  dataSet_.recordSet_->Command().SetProp(prScrollableCursor, TVariant::Boolean(on));
}

void TOraDataSetOptions::SetRawAsString(bool on) {
  rawAsString_ = on;
  dataSet_.DoUnprepare();
  dataSet_.recordSet_->Command().SetProp(prRawAsString, TVariant::Boolean(on));
}

void TOraDataSetOptions::SetTrimFixedChar(bool on) {
  trimFixedChar_ = on;
  dataSet_.recordSet_->SetTrimFixedChar(on);
}

void TOraDataSetOptions::SetLongStrings(bool on) {
  longStrings_ = on;
  dataSet_.DoUnprepare();
  dataSet_.recordSet_->SetProp(prLongStrings, TVariant::Boolean(on));
}

void TOraDataSetOptions::SetFlatBuffers(bool on) {
  flatBuffers_ = on;
  dataSet_.DoUnprepare();
  dataSet_.recordSet_->SetProp(prFlatBuffers, TVariant::Boolean(on));
}

// Data set.

TOraDataSet::TOraDataSet(QObject* owner)
    : TCustomDADataSet(owner), recordSet_(std::make_unique<TOCIRecordSet>()), options_(*this) {
  // The record set is the store the data set reads its records from.
  SetData(recordSet_.get());
  SQLObject().UseCommand(&recordSet_->Command());
  // The macro source spans the update statements too (see MacroText), so their macros are
  // collected with the query's.
  SQLObject().SetMacroSource([this] { return MacroText(); });
  // Rows come only while no worker thread runs the statement.
  recordSet_->onFetchMore = [this] {
    return !executing_ && recordSet_->Active() && recordSet_->Fetch();
  };
  recordSet_->beforeFetch = [this](bool& cancel) {
    if (BeforeFetch) BeforeFetch(*this, cancel);
  };
  recordSet_->afterFetch = [this] {
    if (AfterFetch) AfterFetch(*this);
  };
}

TOraDataSet::~TOraDataSet() {
  try {
    // Close and unprepare come first, while the record set and its command are still attached; any
    // error is swallowed.
    CloseSilently();
    DoUnprepare();
  } catch (...) {  // nothing to tell a destructor's caller
  }
  // The store and command pointers are cleared before recordSet_, a member, is destroyed after
  // this body.
  SetData(nullptr);
  SQLObject().UseCommand(nullptr);
  if (session_) session_->UnregisterClient(this);
}

void TOraDataSet::SetSession(TOraSession* session) {
  if (session == session_) return;
  // The statement belongs to the old connection, so the data set is closed and unprepared before
  // the connection is switched.
  Close();
  DoUnprepare();
  if (session_) session_->UnregisterClient(this);
  session_ = session;
  recordSet_->SetConnection(session ? &session->Connection() : nullptr);
  if (session) session->RegisterClient(this);
}

void TOraDataSet::SessionConnectChange(bool connected) {
  if (connected) return;
  // The updater's statements were prepared on the lost connection and cannot be used again.
  if (updater_) updater_->ReleaseStatements();
  // A pessimistic lock ends with the session that held it.
  locked_ = false;
  if (Active() && CachedUpdates() && UpdatesPending()) {
    // Changes not yet applied are the user's typing: they stay, and the
    // data set with them, to be applied once connected again. Only the
    // statement goes.
    recordSet_->Detach();
    return;
  }
  Close();
  DoUnprepare();
}

void TOraDataSet::SessionFieldDefsChanged() {
  // The fields are described afresh at the next open.
  if (!Active()) DoUnprepare();
}

int TOraDataSet::FetchRows() const {
  return recordSet_->FetchRows();
}

void TOraDataSet::SetFetchRows(int rows) {
  // Setting the same value is a no-op even while open; any other value raises on an active data
  // set, and the record set checks the 1..10000 range.
  if (rows == FetchRows()) return;
  CheckInactive();
  recordSet_->SetProp(prFetchRows, TVariant::Integer(rows));
}

void TOraDataSet::SetAutoCommit(bool on) {
  autoCommit_ = on;
  recordSet_->Command().SetProp(prAutoCommit, TVariant::Boolean(on));
}

void TOraDataSet::SetNonBlocking(bool on) {
  nonBlocking_ = on;
  recordSet_->Command().SetProp(prNonBlocking, TVariant::Boolean(on));
}

bool TOraDataSet::Executing() const {
  return executing_;
}

void TOraDataSet::SetUpdateText(std::string& member, std::string text) {
  member = std::move(text);
  SQLObject().RescanMacros();
}

std::string TOraDataSet::MacroText() const {
  // A macro used only in an update statement belongs to the collection too.
  return SQL() + sqlInsert_ + sqlUpdate_ + sqlDelete_ + sqlLock_ + sqlRefresh_;
}

bool TOraDataSet::Prepared() const {
  return recordSet_->Prepared();
}

int TOraDataSet::RowsProcessed() const {
  return recordSet_->Command().RowsProcessed();
}

int TOraDataSet::ErrorOffset() const {
  return recordSet_->Command().ErrorOffset();
}

void TOraDataSet::SetProp(int prop, const TVariant& value) {
  switch (prop) {
    // This and prFetchAll are kept both by the data set and by the record set.
    case prUniDirectional:
      SetUniDirectional(value.AsBoolean());
      recordSet_->SetProp(prop, value);
      break;
    case prFetchRows:
      // Goes through SetFetchRows, so the inactive check and the unchanged-value shortcut apply.
      SetFetchRows(static_cast<int>(value.AsInteger()));
      break;
    case prFetchAll:
      SetFetchAll(value.AsBoolean());
      recordSet_->SetProp(prop, value);
      break;
    case prLongStrings:
    case prFlatBuffers:
    case prAutoClose:
    case prDeferredLobRead:
      recordSet_->SetProp(prop, value);
      break;
    case prAutoCommit:
    case prNonBlocking:
    case prFieldsAsString:
    case prCacheLobs:
    case prScrollableCursor:
    case prRawAsString:
    case prRowId:
      recordSet_->Command().SetProp(prop, value);
      break;
    default:
      // An unknown number raises "Assertion failure (OraQuery)".
      Assertion();
  }
}

TVariant TOraDataSet::GetProp(int prop) const {
  switch (prop) {
    case prUniDirectional:
    case prFetchRows:
    case prFetchAll:
    case prLongStrings:
    case prFlatBuffers:
    case prAutoClose:
    case prDeferredLobRead:
      return recordSet_->GetProp(prop);
    default:
      // Any number not listed above is answered by the command.
      return recordSet_->Command().GetProp(prop);
  }
}

std::string TOraDataSet::InsertCondition(const std::string& text,
                                         const std::string& condition) const {
  return calvora::InsertCondition(text, condition);
}

std::string TOraDataSet::RemoveWhereClause(const std::string& text) const {
  return calvora::RemoveWhereClause(text);
}

std::string TOraDataSet::ReplaceOrderClause(const std::string& text,
                                            const std::string& fields) const {
  return calvora::ReplaceOrderClause(text, fields);
}

std::string TOraDataSet::ReadOrderClause(const std::string& text) const {
  return calvora::ReadOrderClause(text);
}

std::string TOraDataSet::RecordCountSQL() const {
  // The order clause is replaced by nothing before wrapping, so for SELECT a FROM t ORDER BY a the
  // rows of SELECT a FROM t are counted.
  return "SELECT Count(*) FROM (\r" + ReplaceOrderClause(ComposedSQLText(), "") + ")";
}

std::string TOraDataSet::RefreshSQL() const {
  std::string refresh = Trim(sqlRefresh_);
  std::string text;
  // A refresh text starting with WHERE is a condition, e.g. "WHERE ID = :ID" inserts "ID = :ID"
  // into the unfiltered query; any other text is used as a whole statement.
  if (AnsiSameText(std::string_view(refresh).substr(0, 5), "WHERE"))
    text = InsertCondition(UnfilteredSQLText(), Trim(refresh.substr(5)));
  else
    text = refresh;
  ApplyMacros(text);
  return text;
}

std::string TOraDataSet::LockSQL() const {
  std::string lock = Trim(sqlLock_);
  std::string text =
      AnsiSameText(std::string_view(lock).substr(0, 3), "FOR") ? RefreshSQL() + "\r" + lock : lock;
  ApplyMacros(text);
  return text;
}

void TOraDataSet::RecomposeText() {
  SQLObject().RefreshCommandText();
}

void TOraDataSet::CheckSession() {
  if (!session_) throw EDAError("Connection is not defined.");
  if (!session_->Connected()) session_->Connect();
  if (!session_->Connected()) throw EAbort();  // the connect dialog was cancelled
  session_->RegisterClient(this);
  // Set at every check; the record set closes and unprepares only when the connection differs.
  recordSet_->SetConnection(&session_->Connection());
}

void TOraDataSet::DoPrepare() {
  CheckSession();
  WriteParams();
  recordSet_->Prepare();
}

void TOraDataSet::DoUnprepare() {
  if (updater_) updater_->Reset();
  // Unprepares when either the record set or only its command is prepared.
  if (recordSet_->Prepared() || recordSet_->Command().Prepared()) recordSet_->Unprepare();
}

void TOraDataSet::WriteParams() {
  SQLObject().WriteParams();
}

void TOraDataSet::Notify(const std::string& step, bool before) {
  std::string text = recordSet_->Command().SQL();
  const TParams* params = &Params();
  NotifySQLMonitors([&](TSQLMonitorHook& m) { m.Execute(this, text, params, step, before); });
}

int TOraDataSet::QueryRecordCount() {
  // A separate record set on the same connection, so the data set's own statement is left
  // untouched.
  TOCIRecordSet set;
  set.SetConnection(&session_->Connection());
  set.Command().SetSQL(RecordCountSQL());
  // The count runs with the query's parameter values.
  for (int i = 0; i < Params().Count(); ++i) {
    // Parameters the count statement lacks are skipped.
    if (TOraParamDesc* desc = set.Command().FindParam(Params()[i].Name())) {
      desc->dataType = DataTypeOfFieldType(Params()[i].DataType());
      desc->paramType = ptInput;
      desc->value = Params()[i].Value();
    }
  }
  set.Open();
  set.Fetch();
  std::vector<char> rec(set.RecordSize());
  set.SetToBegin();
  // No row gives 0.
  if (!set.GetNextRecord(rec.data())) return 0;
  return static_cast<int>(set.GetFieldValue(set.Fields()[0], rec.data()).AsInteger());
}

void TOraDataSet::OpenCursor() {
  CheckSession();
  if (updater_) updater_->Reset();  // the fields are described afresh
  // With an active master its values go into the parameters named after its
  // fields, linked by MasterFields or not.
  if (MasterSource()) TakeMasterParams();
  // -1 stands for no count queried; InternalRecordCount then asks the store.
  queriedCount_ = options_.QueryRecCount() ? QueryRecordCount() : -1;
  Notify("", true);
  // The wait cursor runs only when blocking; it is stopped in ExecuteCursor, or here on failure.
  if (!nonBlocking_) StartWait();
  try {
    WriteParams();
    // Passed at every open, so a change made while closed takes effect.
    recordSet_->SetProp(prUniDirectional, TVariant::Boolean(UniDirectional()));
    recordSet_->Prepare();
  } catch (...) {
    if (!nonBlocking_) StopWait();
    throw;
  }
}

void TOraDataSet::ExecuteCursor() {
  if (nonBlocking_) {
    // The statement runs on a worker thread, which the session must allow.
    if (!session_->ThreadSafety()) throw EDAError("Session must be Thread Safety");
    // While set, onFetchMore fetches nothing and CloseCursor waits.
    executing_ = true;
    // Controls stay disabled until FinishExecution.
    DisableControls();
    TOCIRecordSet* set = recordSet_.get();
    // If the data set is destroyed before completion, the completion callback does nothing.
    QPointer<TOraDataSet> self(this);
    session_->Connection().CompletionReceiver().Run(
        [set] {
          set->Open();
          set->Fetch();
        },
        [self] {
          if (self) self->FinishExecution();
        });
    return;
  }
  try {
    recordSet_->Open();
  } catch (...) {
    StopWait();
    throw;
  }
  StopWait();
  Notify("", false);
  if (AfterExecute) AfterExecute(*this, true);
}

void TOraDataSet::FinishExecution() {
  executing_ = false;
  // ok tells whether the worker left the record set active; only then are the records resynced and
  // the cursor put on the first record.
  bool ok = recordSet_->Active();
  if (ok) {
    Data().FilterUpdated();
    Resynced();
    First();
  }
  EnableControls();
  Notify("", false);
  if (AfterExecute) AfterExecute(*this, ok);
}

void TOraDataSet::RefetchRows() {
  Notify("Refresh", true);
  if (!nonBlocking_) StartWait();
  try {
    WriteParams();
    // Reopen runs the statement again with the newly written parameters and fetches from the
    // start.
    recordSet_->Reopen();
  } catch (...) {
    if (!nonBlocking_) StopWait();
    throw;
  }
  if (!nonBlocking_) StopWait();
  // The count queried before may be stale after a refresh, so the store's count is used.
  queriedCount_ = -1;
  Notify("Refresh", false);
}

void TOraDataSet::CloseCursor() {
  // A statement still running on a worker thread finishes first.
  while (executing_)
    QCoreApplication::processEvents(QEventLoop::AllEvents, 10);
  recordSet_->Close();
  // The statement stays prepared when it was prepared explicitly or KeepPrepared is on.
  if (!preparedExplicitly_ && !options_.KeepPrepared()) DoUnprepare();
}

int TOraDataSet::InternalRecordCount() {
  // With 500 rows counted and 25 fetched, 500 is reported; once all rows are fetched, the store's
  // count is used.
  if (queriedCount_ >= 0 && !recordSet_->FetchedAll()) return queriedCount_;
  return TCustomDADataSet::InternalRecordCount();
}

TFieldType TOraDataSet::ExtFieldTypeOf(uint16_t dataType) const {
  return FieldTypeOfDataType(dataType);
}

TVariant TOraDataSet::ReadFieldValue(const TFieldDesc& desc, const char* rec) const {
  return recordSet_->Value(desc, rec);
}

void TOraDataSet::WriteFieldValue(const TFieldDesc& desc, char* rec, const TVariant& value) {
  recordSet_->SetValue(desc, rec, value);
}

TFieldDef TOraDataSet::MakeFieldDef(const TFieldDesc& desc) const {
  TFieldDef def = TCustomDADataSet::MakeFieldDef(desc);
  if (!options_.RequiredFields()) def.required = false;
  // A key that a sequence fills at the post needs no value before it.
  if (!keySequence_.empty()) {
    // Only the first key field is taken: "ID;NAME" gives "ID", compared case-insensitively after
    // trimming.
    std::string first = keyFields_.substr(0, keyFields_.find(';'));
    if (AnsiSameText(Trim(first), desc.name)) def.required = false;
  }
  return def;
}

void TOraDataSet::SetUpdateObject(TOraUpdateSQL* object) {
  updateObject_ = object;
}

TOraUpdater& TOraDataSet::Updater() {
  if (!updater_) updater_ = std::make_unique<TOraUpdater>(*this);
  return *updater_;
}

void TOraDataSet::ApplyRecord(TMemData::TUpdateKind kind, char* newValues, char* oldValues,
                              uint8_t& result) {
  // Applied by default; a local update never goes to the server.
  result = urApplied;
  if (localUpdate_) return;
  if (OnUpdateRecord) {
    // A handler that leaves the action unchanged gets "Update failed".
    TUpdateAction action = uaFail;
    OnUpdateRecord(*this, kind, action);
    switch (action) {
      case uaApplied:
      case uaSkip:
        return;
      case uaAbort:
        throw EAbort();
      case uaDefault:
        break;
      default:
        throw EDAError("Update failed");
    }
  }
  CheckSession();
  // Outside a transaction of the program a change is one transaction of its
  // own: the lock, the statement and the checks of its outcome commit or
  // roll back together.
  const bool commitHere =
      !CachedUpdates() && autoCommit_ && session_->AutoCommit() && !session_->InUserTransaction();
  try {
    Updater().Apply(kind, newValues, oldValues);
  } catch (...) {
    // A commit or rollback ends any row lock, so the flag is cleared on both paths.
    locked_ = false;
    if (commitHere && session_->Connected()) {
      try {
        session_->Connection().Rollback();
      } catch (const std::exception&) {
        // The first error is the one to report.
      }
    }
    throw;
  }
  locked_ = false;
  if (commitHere) session_->Connection().Commit();
}

void TOraDataSet::ApplyUpdates() {
  CheckActive();
  CheckSession();
  // Everything or nothing: one transaction around the changes.
  const bool own = !session_->InTransaction();
  // A transaction opened by the program is used as it stands and left for the program to end.
  if (own) session_->StartTransaction();
  const TBookmark position = GetBookmark();
  try {
    TCustomDADataSet::ApplyUpdates();
  } catch (...) {
    if (own && session_->Connected()) {
      try {
        session_->Rollback();
      } catch (const std::exception&) {
        // The first error is the one to report.
      }
    }
    // The user stays on the record where the changes were applied from.
    if (Active() && BookmarkValid(position)) GotoBookmark(position);
    throw;
  }
  if (own) session_->Commit();
}

void TOraDataSet::InternalEdit() {
  TCustomDADataSet::InternalEdit();
  // Local edits and cached updates take no server refresh or lock at edit time.
  if (localUpdate_ || CachedUpdates()) return;
  if (refreshOptions_ & roBeforeEdit) {
    CheckSession();
    Updater().Refresh(EditBuffer(), true);
  }
  if (lockMode_ == lmPessimistic) {
    CheckSession();
    Updater().Lock(EditBuffer(), true);
    locked_ = true;
  }
}

void TOraDataSet::InternalInsert() {
  TCustomDADataSet::InternalInsert();
  // Only in smInsert mode is the key taken from the sequence when the insert starts.
  if (sequenceMode_ == smInsert && !keySequence_.empty() && !localUpdate_) {
    CheckSession();
    Updater().TakeSequenceValue(EditBuffer());
  }
}

void TOraDataSet::InternalCancel() {
  TCustomDADataSet::InternalCancel();
  // A cancelled edit releases a pessimistic lock it took.
  ReleaseLock();
}

void TOraDataSet::ReleaseLock() {
  if (!locked_) return;
  locked_ = false;
  // The lock belongs to the statement's own transaction unless the program
  // opened one.
  if (session_ && session_->Connected() && !session_->InUserTransaction())
    session_->Connection().Rollback();
}

void TOraDataSet::Execute() {
  if (Active()) Close();
  CheckSession();
  WriteParams();
  recordSet_->Prepare();
  // A query, or a block returning a cursor, opens like a query instead of being executed.
  if (recordSet_->Command().IsQuery() || recordSet_->ReturnsCursor()) {
    Open();
    return;
  }
  if (HasMasterLink()) {
    // Master values are taken after the prepare and written again, so they reach the prepared
    // command.
    TakeMasterParams();
    WriteParams();
  }
  Notify("", true);
  StartWait();
  try {
    recordSet_->Command().Execute();
  } catch (...) {
    StopWait();
    throw;
  }
  StopWait();
  // Output parameter values are read back into the parameters.
  SQLObject().ReadParams();
  Notify("", false);
  // Unprepared unless prepared explicitly, so each Execute prepares again.
  if (!preparedExplicitly_) DoUnprepare();
  if (AfterExecute) AfterExecute(*this, true);
}

}  // namespace calvora
