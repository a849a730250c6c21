// TOraQuery: the data set that runs one SQL statement on a session and
// offers its rows through fields. Class chain: TOraQuery <- TCustomOraQuery
// <- TOraDataSet <- TCustomDADataSet <- TMemDataSet <- TDataSet.
//
// Opening connects the session when needed, takes the master's values into
// the parameters, prepares and describes the statement (the fields), runs
// it and fetches the rows block by block (FetchRows) as the data set is
// walked. The rows live in a TOCIRecordSet, the record store of the query.
//
// With NonBlocking the statement runs on a worker thread: Open returns at
// once, the data set's controls are disabled, and when the statement and
// the first block are done (AfterExecute) they are shown; an error then
// goes to the handler of TOCICompletionReceiver. The session must be
// thread-safe ("Session must be Thread Safety").
//
// GUI thread (the thread that owns the data set).
#pragma once

#include <QPointer>
#include <functional>
#include <memory>
#include <string>

#include "dataaccess/ora/DADataSet.h"
#include "dataaccess/ora/OraSession.h"
#include "dataaccess/ora/OraUpdateSQL.h"
#include "dataaccess/ora/SQLMonitorHook.h"
#include "dataaccess/storage/UpdateKind.h"

namespace calvora {

class TOCICommand;
class TOCIRecordSet;
class TOraDataSet;
class TOraUpdater;

enum TSequenceMode { smInsert, smPost };
enum TLockMode { lmNone, lmPessimistic, lmOptimistic };
// What an update error or update record handler decides.
enum TUpdateAction { uaFail, uaAbort, uaSkip, uaRetry, uaApplied, uaDefault };
// When the row is read again from the server.
enum TRefreshOption : unsigned { roAfterInsert = 1, roAfterUpdate = 2, roBeforeEdit = 4 };
using TRefreshOptions = unsigned;
// When a posted row is read again: a shorthand for the after-post options.
enum TRefreshMode { rmNone, rmAfterInsert, rmAfterUpdate, rmAlways };

// The options of an Oracle data set; each setter passes the value on to the
// record set or its command.
class TOraDataSetOptions {
 public:
  explicit TOraDataSetOptions(TOraDataSet& dataSet) : dataSet_(dataSet) {}

  bool KeepPrepared() const { return keepPrepared_; }
  void SetKeepPrepared(bool on) { keepPrepared_ = on; }
  bool AutoClose() const { return autoClose_; }
  void SetAutoClose(bool on);
  bool FieldsOrigin() const { return fieldsOrigin_; }
  void SetFieldsOrigin(bool on) { fieldsOrigin_ = on; }
  bool DefaultValues() const { return defaultValues_; }
  void SetDefaultValues(bool on) { defaultValues_ = on; }
  bool FieldsAsString() const { return fieldsAsString_; }
  void SetFieldsAsString(bool on);
  bool DeferredLobRead() const { return deferredLobRead_; }
  void SetDeferredLobRead(bool on);
  bool CacheLobs() const { return cacheLobs_; }
  void SetCacheLobs(bool on);
  bool ScrollableCursor() const { return scrollableCursor_; }
  void SetScrollableCursor(bool on);
  bool RawAsString() const { return rawAsString_; }
  void SetRawAsString(bool on);
  bool RequiredFields() const { return requiredFields_; }
  void SetRequiredFields(bool on) { requiredFields_ = on; }
  bool StrictUpdate() const { return strictUpdate_; }
  void SetStrictUpdate(bool on) { strictUpdate_ = on; }
  bool NumberRange() const { return numberRange_; }
  void SetNumberRange(bool on) { numberRange_ = on; }
  bool QueryRecCount() const { return queryRecCount_; }
  void SetQueryRecCount(bool on) { queryRecCount_ = on; }
  bool ReturnParams() const { return returnParams_; }
  void SetReturnParams(bool on) { returnParams_ = on; }
  bool TrimFixedChar() const { return trimFixedChar_; }
  void SetTrimFixedChar(bool on);
  bool LongStrings() const { return longStrings_; }
  void SetLongStrings(bool on);
  bool RemoveOnRefresh() const { return removeOnRefresh_; }
  void SetRemoveOnRefresh(bool on) { removeOnRefresh_ = on; }
  bool FlatBuffers() const { return flatBuffers_; }
  void SetFlatBuffers(bool on);

 private:
  TOraDataSet& dataSet_;
  bool keepPrepared_ = false;
  bool autoClose_ = false;
  bool fieldsOrigin_ = false;
  bool defaultValues_ = false;
  bool fieldsAsString_ = false;
  bool deferredLobRead_ = false;
  bool cacheLobs_ = true;
  bool scrollableCursor_ = false;
  bool rawAsString_ = false;
  bool requiredFields_ = true;
  bool strictUpdate_ = true;
  bool numberRange_ = false;
  bool queryRecCount_ = false;
  bool returnParams_ = false;
  bool trimFixedChar_ = true;
  bool longStrings_ = true;
  bool removeOnRefresh_ = true;
  bool flatBuffers_ = false;
};

class TOraDataSet : public TCustomDADataSet, public TSessionClient, public TSQLMonitorSubject {
  Q_OBJECT

 public:
  using TFetchEvent = std::function<void(TDataSet& dataSet, bool& cancel)>;
  using TAfterExecuteEvent = std::function<void(TDataSet& dataSet, bool result)>;

  explicit TOraDataSet(QObject* owner = nullptr);
  ~TOraDataSet() override;

  // Closes and unprepares when it changes; the data set then follows the
  // new session's connects and disconnects.
  TOraSession* Session() const override { return session_; }
  bool Debug() const override { return TCustomDADataSet::Debug(); }
  void SetSession(TOraSession* session);

  // Rows asked of the server at a time, 1..10000 ("FetchRows must be
  // 1..10000."); only while inactive.
  int FetchRows() const;
  void SetFetchRows(int rows);
  bool AutoCommit() const { return autoCommit_; }
  void SetAutoCommit(bool on);
  bool NonBlocking() const { return nonBlocking_; }
  void SetNonBlocking(bool on);
  // A statement running on a worker thread.
  bool Executing() const;
  TOraDataSetOptions& OptionsDS() { return options_; }
  const TOraDataSetOptions& OptionsDS() const { return options_; }

  // The statements of the update side, and the key of the updated table.
  const std::string& SQLInsert() const { return sqlInsert_; }
  void SetSQLInsert(std::string text) { SetUpdateText(sqlInsert_, std::move(text)); }
  const std::string& SQLUpdate() const { return sqlUpdate_; }
  void SetSQLUpdate(std::string text) { SetUpdateText(sqlUpdate_, std::move(text)); }
  const std::string& SQLDelete() const { return sqlDelete_; }
  void SetSQLDelete(std::string text) { SetUpdateText(sqlDelete_, std::move(text)); }
  const std::string& SQLLock() const { return sqlLock_; }
  void SetSQLLock(std::string text) { SetUpdateText(sqlLock_, std::move(text)); }
  const std::string& SQLRefresh() const { return sqlRefresh_; }
  void SetSQLRefresh(std::string text) { SetUpdateText(sqlRefresh_, std::move(text)); }
  const std::string& KeyFields() const { return keyFields_; }
  void SetKeyFields(std::string fields) { keyFields_ = std::move(fields); }
  const std::string& KeySequence() const { return keySequence_; }
  void SetKeySequence(std::string name) { keySequence_ = std::move(name); }
  TSequenceMode SequenceMode() const { return sequenceMode_; }
  void SetSequenceMode(TSequenceMode mode) { sequenceMode_ = mode; }
  TLockMode LockMode() const { return lockMode_; }
  void SetLockMode(TLockMode mode) { lockMode_ = mode; }
  TRefreshOptions RefreshOptions() const { return refreshOptions_; }
  void SetRefreshOptions(TRefreshOptions options) { refreshOptions_ = options; }
  TRefreshMode RefreshMode() const {
    bool insert = refreshOptions_ & roAfterInsert, update = refreshOptions_ & roAfterUpdate;
    return insert && update ? rmAlways : insert ? rmAfterInsert : update ? rmAfterUpdate : rmNone;
  }
  void SetRefreshMode(TRefreshMode mode) {
    refreshOptions_ &= ~(roAfterInsert | roAfterUpdate);
    if (mode == rmAfterInsert || mode == rmAlways) refreshOptions_ |= roAfterInsert;
    if (mode == rmAfterUpdate || mode == rmAlways) refreshOptions_ |= roAfterUpdate;
  }
  // Output parameters of the update statements go back into the fields
  // (the same switch as OptionsDS().ReturnParams()).
  bool ReturnParams() const { return options_.ReturnParams(); }
  void SetReturnParams(bool on) { options_.SetReturnParams(on); }
  // Statements used in place of the data set's own.
  TOraUpdateSQL* UpdateObject() const { return updateObject_; }
  void SetUpdateObject(TOraUpdateSQL* object);
  // Changes stay in the data set; nothing goes to the server.
  bool LocalUpdate() const { return localUpdate_; }
  void SetLocalUpdate(bool on) { localUpdate_ = on; }

  // With CachedUpdates: every pending change in one transaction (opened
  // here unless the session has one); a failure rolls it back and leaves
  // every change pending.
  void ApplyUpdates() override;

  using TUpdateExecuteEvent =
      std::function<void(TDataSet& dataSet, TStatementKind kind, TOCICommand& statement)>;
  using TUpdateErrorEvent = std::function<void(TDataSet& dataSet, const std::exception& error,
                                               TUpdateKind kind, TUpdateAction& action)>;
  using TUpdateRecordEvent =
      std::function<void(TDataSet& dataSet, TUpdateKind kind, TUpdateAction& action)>;
  TUpdateExecuteEvent BeforeUpdateExecute, AfterUpdateExecute;
  // Decides on a failed statement: uaFail raises the error, uaAbort ends
  // silently, uaRetry runs the statement again, uaApplied and uaSkip go on
  // as if it had worked.
  TUpdateErrorEvent OnUpdateError;
  // Carries a change itself: uaApplied and uaSkip count it done, uaAbort
  // ends silently, uaFail raises "Update failed", uaDefault runs the
  // statements after all.
  TUpdateRecordEvent OnUpdateRecord;

  void Execute() override;
  bool Prepared() const override;
  // Rows processed by the last execution.
  int RowsProcessed() const;
  // Where the server found a parse error, in the SQL text as given.
  int ErrorOffset() const;

  // Settings by number: the record set's (20 UniDirectional, 21 FetchRows,
  // 22 FetchAll, 25 LongStrings, 27 FlatBuffers, 55 AutoClose,
  // 61 DeferredLobRead) and the command's (5, 50, 59, 64, 67, 73, 68).
  void SetProp(int prop, const TVariant& value);
  TVariant GetProp(int prop) const;

  // Text operations of Oracle's dialect.
  std::string InsertCondition(const std::string& text, const std::string& condition) const override;
  std::string RemoveWhereClause(const std::string& text) const override;
  std::string ReplaceOrderClause(const std::string& text, const std::string& fields) const override;
  std::string ReadOrderClause(const std::string& text) const override;
  // The statement that counts the rows (QueryRecCount).
  std::string RecordCountSQL() const;
  // The statements that reread and lock the current row.
  std::string RefreshSQL() const;
  std::string LockSQL() const;

  TFetchEvent BeforeFetch;
  TDataSetNotifyEvent AfterFetch;
  TAfterExecuteEvent AfterExecute;

 protected:
  TOCIRecordSet& RecordSet() { return *recordSet_; }
  const TOCIRecordSet& RecordSet() const { return *recordSet_; }

  // TSessionClient.
  void SessionConnectChange(bool connected) override;
  void SessionFieldDefsChanged() override;

  // TCustomDADataSet.
  void RecomposeText() override;
  void DoPrepare() override;
  void DoUnprepare() override;

  // TMemDataSet.
  void OpenCursor() override;
  void ExecuteCursor() override;
  void RefetchRows() override;
  void CloseCursor() override;
  int InternalRecordCount() override;
  TFieldType ExtFieldTypeOf(uint16_t dataType) const override;
  TVariant ReadFieldValue(const TFieldDesc& desc, const char* rec) const override;
  void WriteFieldValue(const TFieldDesc& desc, char* rec, const TVariant& value) override;
  TFieldDef MakeFieldDef(const TFieldDesc& desc) const override;
  void ApplyRecord(TUpdateKind kind, char* newValues, char* oldValues, uint8_t& result) override;
  void InternalEdit() override;
  void InternalInsert() override;
  void InternalCancel() override;

 private:
  friend class TOraUpdater;
  TOraUpdater& Updater();
  void ReleaseLock();

  void CheckSession();
  void WriteParams();
  void Notify(const std::string& step, bool before);
  void SetUpdateText(std::string& member, std::string text);
  std::string MacroText() const;
  int QueryRecordCount();
  void FinishExecution();

  QPointer<TOraSession> session_;
  std::unique_ptr<TOCIRecordSet> recordSet_;
  TOraDataSetOptions options_;
  bool autoCommit_ = true;
  bool nonBlocking_ = false;
  bool executing_ = false;
  int queriedCount_ = -1;  // from QueryRecCount, until every row is fetched
  std::string sqlInsert_, sqlUpdate_, sqlDelete_, sqlLock_, sqlRefresh_;
  std::string keyFields_, keySequence_;
  TSequenceMode sequenceMode_ = smPost;
  TLockMode lockMode_ = lmNone;
  TRefreshOptions refreshOptions_ = 0;
  QPointer<TOraUpdateSQL> updateObject_;
  bool localUpdate_ = false;
  bool locked_ = false;  // a pessimistic lock waits for the post
  std::unique_ptr<TOraUpdater> updater_;

  friend class TOraDataSetOptions;
};

class TCustomOraQuery : public TOraDataSet {
  Q_OBJECT

 public:
  using TOraDataSet::TOraDataSet;
};

class TOraQuery : public TCustomOraQuery {
  Q_OBJECT

 public:
  using TCustomOraQuery::TCustomOraQuery;
};

}  // namespace calvora
