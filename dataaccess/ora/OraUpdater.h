// The update side of an Oracle data set: the statements that carry a
// posted, inserted or deleted record to the server, lock it and read it
// again. Each statement is the user's (SQLInsert, SQLUpdate, SQLDelete,
// SQLLock, SQLRefresh, or those of an update object) or, when empty, one
// generated for the query's updating table: the first table of its FROM
// list, rows found by KeyFields, else by a ROWID field of the query, else by
// the old values of every field.
//
// Parameters of a statement are named after fields: NAME takes the new
// value of field NAME, OLD_NAME its value before the change.
//
// Generated forms (CR between the parts), with key fields K:
//   INSERT INTO T\r  (A, B)\rVALUES\r  (:A, :B)          the fields given a value
//   UPDATE T\rSET\r  A = :A\rWHERE\r  K = :OLD_K         the changed fields only
//   DELETE FROM T\rWHERE\r  K = :OLD_K
//   SELECT A, B FROM T\rWHERE\r  K = :OLD_K\rFOR UPDATE NOWAIT    (lock)
//   SELECT A, B FROM T\rWHERE\r  K = :K                  (refresh)
//
// Used on the data set's thread.
#pragma once

#include <map>
#include <memory>
#include <string>
#include <vector>

#include "dataaccess/ora/OraUpdateSQL.h"
#include "dataaccess/storage/MemData.h"

namespace calvora {

class TOraDataSet;
class TOCICommand;
class TOCIRecordSet;

class TOraUpdater {
 public:
  explicit TOraUpdater(TOraDataSet& dataSet);
  ~TOraUpdater();
  TOraUpdater(const TOraUpdater&) = delete;
  TOraUpdater& operator=(const TOraUpdater&) = delete;

  // The statement of |kind| for a change from |oldValues| to |newValues|;
  // empty when a generated update changes no field.
  std::string StatementText(TStatementKind kind, const char* newValues,
                            const char* oldValues) const;
  // Runs the statement of a change; |newValues| takes what the server gives
  // back (sequence values, refreshed fields, returned parameters).
  void Apply(TMemData::TUpdateKind kind, char* newValues, char* oldValues);
  // Locks the row of |rec| (SELECT ... FOR UPDATE NOWAIT); with |check| the
  // row must still hold |rec|'s values ("Record was changed by another
  // user", "Record was deleted by another user").
  void Lock(const char* rec, bool check);
  // Reads the row of |rec| again into |rec|.
  void Refresh(char* rec, bool byOldKey);
  // The next value of KeySequence into the first key field of |rec|.
  void TakeSequenceValue(char* rec);
  // Forget prepared statements (the SQL or the fields changed).
  void Reset();
  // The connection is gone: the statements let go of their handles but
  // stay, since one of them may be the call that found the connection lost.
  void ReleaseStatements();

 private:
  // What the statements of a change are built from, worked out once per
  // query text and field layout.
  struct TLayout {
    std::string table;
    std::vector<const TFieldDesc*> fields;  // the updatable ones
  };
  const TLayout& Layout() const;
  // A command and, per parameter, the field it takes its value from.
  struct TStatement {
    std::unique_ptr<TOCICommand> command;
    std::vector<const TFieldDesc*> fields;
    std::vector<bool> old;  // OLD_ parameter
  };

  const std::string& TableName() const;
  std::string KeyCondition(const char* oldValues, const char* prefix) const;
  const std::vector<const TFieldDesc*>& UpdatableFields() const;
  bool Changed(const TFieldDesc& field, const char* newValues, const char* oldValues) const;
  TStatement& CommandFor(const std::string& text);
  void Bind(TStatement& statement, const char* newValues, const char* oldValues);
  // Runs |command| with the data set's update events and error handling.
  void Execute(TStatementKind kind, TOCICommand& command, TMemData::TUpdateKind updateKind);
  void ReturnParams(TOCICommand& command, char* newValues);
  // Runs a SELECT of one row and copies its fields into |rec|; false when no
  // row came.
  bool ReadRow(const std::string& text, const char* keyValues, const char* oldValues, char* rec,
               bool compare);

  TOraDataSet& dataSet_;
  mutable std::unique_ptr<TLayout> layout_;
  std::map<std::string, TStatement> commands_;
  // A lost connection resets the updater from inside one of its own
  // statements: what Reset drops then lives on until that statement is
  // through with it.
  int executing_ = 0;
  std::vector<std::map<std::string, TStatement>> retired_;
  // Generated inserts by the fields they give ('1' given, '0' null).
  std::map<std::string, TStatement*> insertStatements_;
};

}  // namespace calvora
