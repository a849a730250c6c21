/*
 * Carries each change of a data set's record buffer to the server. Apply picks the given text or
 * generates one, CommandFor caches a command per distinct text, Bind fills its parameters from the
 * new or old record, and Execute runs it under the data set's update events and error handler.
 * Layout, worked out lazily from the query text and the record set's fields, gives the table and
 * updatable fields that every generated text is built from. Lock, Refresh and TakeSequenceValue
 * read single rows through a throwaway record set. Reset is needed once the SQL or fields change,
 * since the cached layout and commands hold pointers into the field descriptions.
 */
#include "dataaccess/ora/OraUpdater.h"

#include <algorithm>
#include <optional>

#include "dataaccess/AnsiText.h"
#include "dataaccess/ora/OCICommand.h"
#include "dataaccess/ora/OCIConnection.h"
#include "dataaccess/ora/OCIRecordSet.h"
#include "dataaccess/ora/OraQuery.h"
#include "dataaccess/ora/OraTypes.h"
#include "dataaccess/ora/SQLMonitorHook.h"
#include "dataaccess/sql/SqlClauses.h"
#include "platform/Bytes.h"

namespace calvora {

namespace {

// The SQL monitors see each statement of the update side as an execution
// of the data set, with its parameters as they are bound. The listing is
// made for the first monitor only: with none, a row costs nothing more.
template <typename Run>
void Traced(TOraDataSet& dataSet, TOCICommand& command, Run&& run) {
  // Filled by the first call to bound and shared by every later monitor and by the after notice.
  std::optional<TParams> params;
  auto bound = [&]() -> const TParams* {
    if (params) return &*params;
    params.emplace();
    for (int i = 0; i < command.ParamCount(); ++i) {
      const TOraParamDesc& p = command.Param(i);
      TParam& param = params->Add(p.name, p.paramType);
      // A data type code with no field type shows as ftUnknown instead of ending the trace with
      // EDAError.
      try {
        param.SetDataType(FieldTypeOfDataType(p.dataType));
      } catch (const EDAError&) {
        param.SetDataType(ftUnknown);
      }
      param.SetValue(p.value);
    }
    return &*params;
  };
  const std::string text = command.SQL();
  NotifySQLMonitors([&](TSQLMonitorHook& m) { m.Execute(&dataSet, text, bound(), "", true); });
  // If run throws, the exception leaves here and the monitors get no after notice.
  run();
  NotifySQLMonitors([&](TSQLMonitorHook& m) { m.Execute(&dataSet, text, bound(), "", false); });
}

// Such fields are kept out of the updatable fields and, when no KeyFields are set, are what
// identifies the row.
bool IsRowIdField(const TFieldDesc& f) {
  return AnsiSameText(f.name, "ROWID") || f.subDataType == dtRowId;
}

// The data type a field's value is bound with.
uint16_t BindType(const TFieldDesc& f) {
  switch (f.dataType) {
    case dtString:
    case dtExtString:
      // A fixed-length string binds as dtFixedChar, a varying one as dtString.
      return f.fixed ? dtFixedChar : dtString;
    case dtMemo:
      // A memo of subDataType 1 binds as text, in line with IsLongType, which does not count it as
      // LONG.
      return f.subDataType == 1 ? dtString : dtMemo;
    case dtNumber:
      return dtString;  // the exact decimal text; the server converts it
    case dtExtVarBytes:
      return dtVarBytes;
    default:
      return f.dataType;
  }
}

// Joins names with ", ", e.g. fields A and B give "A, B"; no fields give an empty string.
std::string FieldList(const std::vector<const TFieldDesc*>& fields) {
  std::string list;
  for (const TFieldDesc* f : fields) {
    if (!list.empty()) list += ", ";
    list += f->name;
  }
  return list;
}

}  // namespace

TOraUpdater::TOraUpdater(TOraDataSet& dataSet) : dataSet_(dataSet) {}

TOraUpdater::~TOraUpdater() = default;

void TOraUpdater::Reset() {
  // insertStatements_ points into commands_, so it is emptied too.
  insertStatements_.clear();
  // While Execute runs, one of these commands may be the one executing; moving the map into
  // retired_ keeps it alive until the outermost Execute ends.
  if (executing_ > 0) retired_.push_back(std::move(commands_));
  commands_.clear();
  // The next Layout call reads the query's table and fields afresh.
  layout_.reset();
}

void TOraUpdater::ReleaseStatements() {
  // The commands stay in commands_, so the pointers in insertStatements_ and a command that is
  // running remain valid.
  for (auto& [text, statement] : commands_)
    statement.command->Unprepare();
}

const TOraUpdater::TLayout& TOraUpdater::Layout() const {
  // Built on first use and kept until Reset; layout_ is mutable so the const accessors can fill
  // it.
  if (!layout_) {
    auto layout = std::make_unique<TLayout>();
    TTablesInfo tables;
    ReadTableRefs(dataSet_.SQL(), tables);
    if (!tables.empty()) {
      // Only the first table of the FROM list is updated, upper-cased character by character, e.g.
      // emp becomes EMP.
      layout->table = tables.front().Table;
      for (char& c : layout->table)
        c = static_cast<char>(AnsiUpperChar(static_cast<unsigned char>(c)));
    }
    const TFieldDescs& descs = dataSet_.RecordSet().Fields();
    for (int i = 0; i < descs.Count(); ++i) {
      const TFieldDesc& f = descs[i];
      // Child, hidden, read-only and ROWID fields are never written. The pointers refer into the
      // record set's field descriptions and are valid only while those stay unchanged.
      if (f.parentField || f.hidden || f.readOnly || IsRowIdField(f)) continue;
      layout->fields.push_back(&f);
    }
    layout_ = std::move(layout);
  }
  return *layout_;
}

const std::string& TOraUpdater::TableName() const {
  const std::string& table = Layout().table;
  // Thrown only when a generated statement is built; a given text never asks for the table.
  if (table.empty()) throw EDAError("No table to update: the query names none in its FROM list");
  return table;
}

const std::vector<const TFieldDesc*>& TOraUpdater::UpdatableFields() const {
  return Layout().fields;
}

bool TOraUpdater::Changed(const TFieldDesc& f, const char* newValues, const char* oldValues) const {
  const TOCIRecordSet& set = dataSet_.RecordSet();
  bool newNull = set.GetNull(f, newValues);
  bool oldNull = set.GetNull(f, oldValues);
  // Null against a value counts as a change; two nulls count as unchanged.
  if (newNull || oldNull) return newNull != oldNull;
  // LOBs are compared by the objects GetObject gives for the two records.
  if (IsLobType(f.dataType)) return set.GetObject(f, newValues) != set.GetObject(f, oldValues);
  const TVariant now = set.Value(f, newValues);
  const TVariant before = set.Value(f, oldValues);
  // A value of another kind counts as changed even where Equals holds.
  return !now.Equals(before) || now.GetKind() != before.GetKind();
}

std::string TOraUpdater::KeyCondition(const char* oldValues, const char* prefix) const {
  const TOCIRecordSet& set = dataSet_.RecordSet();
  // Key fields come first, e.g. KeyFields "ID; CODE" with prefix OLD_ give "ID = :OLD_ID AND CODE
  // = :OLD_CODE"; their values are not checked for null.
  std::vector<std::string> keys = FieldNameList(dataSet_.KeyFields());
  std::string condition;
  auto add = [&](const std::string& text) {
    if (!condition.empty()) condition += " AND ";
    condition += text;
  };
  if (!keys.empty()) {
    for (const std::string& key : keys)
      add(key + " = :" + prefix + key);
    return condition;
  }
  const TFieldDescs& descs = set.Fields();
  // Next the first ROWID field of the query, e.g. "ROWID = :OLD_ROWID" for a field named ROWID.
  for (int i = 0; i < descs.Count(); ++i)
    if (IsRowIdField(descs[i])) return "ROWID = :" + std::string(prefix) + descs[i].name;
  // Without a key the row is the one that still holds every old value.
  for (const TFieldDesc* f : UpdatableFields()) {
    // LOB and LONG fields are left out of the condition.
    if (IsLobType(f->dataType) || IsLongType(f->dataType, f->subDataType)) continue;
    // A null old value becomes IS NULL, since a comparison with a null parameter matches no row;
    // texts then differ by null pattern, so each pattern gets its own cached command. Without
    // oldValues every field becomes a parameter.
    if (oldValues && set.GetNull(*f, oldValues))
      add(f->name + " IS NULL");
    else
      add(f->name + " = :" + prefix + f->name);
  }
  // Reached when there are no updatable fields or all of them are LOB or LONG.
  if (condition.empty()) throw EDAError("No key to find the record by");
  return condition;
}

std::string TOraUpdater::StatementText(TStatementKind kind, const char* newValues,
                                       const char* oldValues) const {
  // When an update object is set, the data set's own texts are not consulted; an empty text in the
  // object means a generated statement.
  const TOraUpdateSQL* object = dataSet_.UpdateObject();
  std::string given;
  switch (kind) {
    case skInsert:
      given = object ? object->InsertSQL : dataSet_.SQLInsert();
      break;
    case skUpdate:
      given = object ? object->ModifySQL : dataSet_.SQLUpdate();
      break;
    case skDelete:
      given = object ? object->DeleteSQL : dataSet_.SQLDelete();
      break;
    case skLock:
      given = object ? object->LockSQL : dataSet_.LockSQL();
      break;
    case skRefresh:
      given = object ? object->RefreshSQL : dataSet_.RefreshSQL();
      break;
  }
  if (!IsBlank(given)) {
    // Macros are applied only to the data set's own insert, update and delete texts, never to lock
    // or refresh texts or to an update object's.
    if (!object && (kind == skInsert || kind == skUpdate || kind == skDelete))
      dataSet_.ApplyMacros(given);
    // A given text is returned as is, so a given update runs even when no field changed.
    return given;
  }
  const TOCIRecordSet& set = dataSet_.RecordSet();
  const std::string& table = TableName();
  const std::vector<const TFieldDesc*>& fields = UpdatableFields();
  switch (kind) {
    case skInsert: {
      std::vector<const TFieldDesc*> given;
      for (const TFieldDesc* f : fields)
        if (!set.GetNull(*f, newValues)) given.push_back(f);
      // With every field null all fields are listed, so the text still names columns; e.g. A, B, C
      // with only B null give "INSERT INTO T\r  (A, C)\rVALUES\r  (:A, :C)".
      if (given.empty()) given = fields;
      std::string values;
      for (const TFieldDesc* f : given) {
        if (!values.empty()) values += ", ";
        values += ":" + f->name;
      }
      return "INSERT INTO " + table + "\r  (" + FieldList(given) + ")\rVALUES\r  (" + values + ")";
    }
    case skUpdate: {
      std::string assignments;
      for (const TFieldDesc* f : fields) {
        if (!Changed(*f, newValues, oldValues)) continue;
        if (!assignments.empty()) assignments += ", ";
        assignments += f->name + " = :" + f->name;
      }
      // No changed field: the empty text tells Apply to run nothing.
      if (assignments.empty()) return std::string();
      return "UPDATE " + table + "\rSET\r  " + assignments + "\rWHERE\r  " +
             KeyCondition(oldValues, "OLD_");
    }
    case skDelete:
      return "DELETE FROM " + table + "\rWHERE\r  " + KeyCondition(oldValues, "OLD_");
    case skLock:
      return "SELECT " + FieldList(fields) + " FROM " + table + "\rWHERE\r  " +
             KeyCondition(oldValues, "OLD_") + "\rFOR UPDATE NOWAIT";
    case skRefresh:
      return "SELECT " + FieldList(fields) + " FROM " + table + "\rWHERE\r  " +
             KeyCondition(oldValues, "OLD_");
  }
  return std::string();
}

TOraUpdater::TStatement& TOraUpdater::CommandFor(const std::string& text) {
  // Keyed by the full text, so identical texts share one command; operator[] adds an empty entry
  // the first time.
  TStatement& statement = commands_[text];
  if (!statement.command) {
    statement.command = std::make_unique<TOCICommand>();
    statement.command->SetSQL(text);
    // Which field each parameter takes its value from, found once.
    const TOCIRecordSet& set = dataSet_.RecordSet();
    for (int i = 0; i < statement.command->ParamCount(); ++i) {
      std::string name = statement.command->Param(i).name;
      // The prefix is matched regardless of case and only when a name follows it; a parameter
      // called just OLD_ looks for a field named OLD_.
      bool old = name.size() > 4 && AnsiSameText(name.substr(0, 4), "OLD_");
      if (old) name = name.substr(4);
      // FindField may give null; Bind then falls back to the data set's own parameter.
      statement.fields.push_back(set.Fields().FindField(name));
      statement.old.push_back(old);
    }
  }
  TOCICommand& command = *statement.command;
  // Set on every call, not only on creation, so a cached command runs on the session's current
  // connection.
  command.SetConnection(&dataSet_.Session()->Connection());
  // The data set commits a change once all its statements ran.
  command.SetProp(prAutoCommit, TVariant::Boolean(false));
  return statement;
}

void TOraUpdater::Bind(TStatement& statement, const char* newValues, const char* oldValues) {
  const TOCIRecordSet& set = dataSet_.RecordSet();
  TOCICommand& command = *statement.command;
  for (int i = 0; i < command.ParamCount(); ++i) {
    TOraParamDesc& p = command.Param(i);
    const char* rec = statement.old[static_cast<size_t>(i)] ? oldValues : newValues;
    const TFieldDesc* f = statement.fields[static_cast<size_t>(i)];
    // A null record takes this path too, e.g. an OLD_ parameter when no old values were given;
    // with no data set parameter of that name either, p keeps the type and value of its previous
    // binding.
    if (!f || !rec) {
      // A parameter of no field: the data set's own parameter of that name.
      if (TParam* own = dataSet_.Params().FindParam(p.name)) {
        p.dataType = DataTypeOfFieldType(own->DataType());
        p.value = own->Value();
      }
      continue;
    }
    p.dataType = BindType(*f);
    // Only subDataType 1 is passed on; any other value binds as 0.
    p.subDataType = f->subDataType == 1 ? 1 : 0;
    p.value = set.Value(*f, rec);
    // A field of length 0 binds with size 1.
    p.size = std::max<int>(f->length, 1);
  }
}

void TOraUpdater::ReturnParams(TOCICommand& command, char* newValues) {
  // Every parameter that is not input is written back into newValues under the field of its name,
  // only with the ReturnParams option.
  if (!dataSet_.OptionsDS().ReturnParams()) return;
  TOCIRecordSet& set = dataSet_.RecordSet();
  for (int i = 0; i < command.ParamCount(); ++i) {
    TOraParamDesc& p = command.Param(i);
    if (p.paramType == ptInput) continue;
    if (const TFieldDesc* f = set.Fields().FindField(p.name)) {
      // LOB fields are skipped, as are parameters named after no field.
      if (IsLobType(f->dataType)) continue;
      if (p.value.IsNull())
        set.SetNull(*f, newValues, true);
      else
        set.SetValue(*f, newValues, p.value);
    }
  }
}

void TOraUpdater::Execute(TStatementKind kind, TOCICommand& command,
                          TMemData::TUpdateKind updateKind) {
  // Counts nested runs; when the outermost ends, commands retired by a Reset during the run are
  // destroyed, so the command used here outlives even a Reset made while it executes.
  struct TExecuting {
    TOraUpdater& updater;
    explicit TExecuting(TOraUpdater& u) : updater(u) { ++updater.executing_; }
    ~TExecuting() {
      if (--updater.executing_ == 0) updater.retired_.clear();
    }
  } executing(*this);
  for (;;) {
    try {
      if (dataSet_.BeforeUpdateExecute) dataSet_.BeforeUpdateExecute(dataSet_, kind, command);
      Traced(dataSet_, command, [&] { command.Execute(); });
      // With StrictUpdate an update or delete must touch exactly one row: 0 means no row matched,
      // 2 means the condition is not unique. Thrown inside the try, so OnUpdateError sees it too.
      if ((kind == skUpdate || kind == skDelete) && dataSet_.OptionsDS().StrictUpdate() &&
          command.RowsProcessed() != 1)
        throw EDAError("Update failed: the statement found " +
                       std::to_string(command.RowsProcessed()) + " records instead of one");
      if (dataSet_.AfterUpdateExecute) dataSet_.AfterUpdateExecute(dataSet_, kind, command);
      return;
    } catch (const EAbort&) {
      throw;
    } catch (const std::exception& error) {
      if (!dataSet_.OnUpdateError) throw;
      // A handler that sets no action fails with the original error.
      TUpdateAction action = uaFail;
      dataSet_.OnUpdateError(dataSet_, error, updateKind, action);
      switch (action) {
        // Runs BeforeUpdateExecute and the statement again.
        case uaRetry:
          continue;
        case uaAbort:
          throw EAbort();
        // The change counts as done: Apply goes on to return parameters and refresh.
        case uaApplied:
        case uaSkip:
          return;
        default:
          // Rethrows the original exception.
          throw;
      }
    }
  }
}

void TOraUpdater::Apply(TMemData::TUpdateKind kind, char* newValues, char* oldValues) {
  // Any kind other than insert and delete runs as an update.
  TStatementKind statement = kind == TMemData::ukInsert   ? skInsert
                             : kind == TMemData::ukDelete ? skDelete
                                                          : skUpdate;
  // The key gets its sequence value before the text is chosen, so a generated insert includes the
  // key field.
  if (kind == TMemData::ukInsert && dataSet_.SequenceMode() == smPost &&
      !dataSet_.KeySequence().empty())
    TakeSequenceValue(newValues);
  // Optimistic locking checks, under a row lock, that the row still holds the old values before it
  // is changed or deleted.
  if (kind != TMemData::ukInsert && dataSet_.LockMode() == lmOptimistic) Lock(oldValues, true);
  TStatement* found = nullptr;
  std::string signature;
  const bool generatedInsert =
      kind == TMemData::ukInsert && !dataSet_.UpdateObject() && IsBlank(dataSet_.SQLInsert());
  if (generatedInsert) {
    // Inserts that give the same fields share their statement.
    const TOCIRecordSet& set = dataSet_.RecordSet();
    // One character per updatable field, e.g. fields A, B, C with B null give "101"; equal
    // signatures mean equal generated texts.
    for (const TFieldDesc* f : UpdatableFields())
      signature += set.GetNull(*f, newValues) ? '0' : '1';
    auto it = insertStatements_.find(signature);
    if (it != insertStatements_.end()) found = it->second;
  }
  if (!found) {
    std::string text = StatementText(statement, newValues, oldValues);
    if (text.empty()) return;  // nothing changed
    found = &CommandFor(text);
    // The pointer stays valid because map nodes do not move; Reset clears both maps together.
    if (generatedInsert) insertStatements_[signature] = found;
  } else {
    // A cached insert skips CommandFor, so its connection is set here.
    found->command->SetConnection(&dataSet_.Session()->Connection());
  }
  TStatement& prepared = *found;
  Bind(prepared, newValues, oldValues);
  TOCICommand& command = *prepared.command;
  Execute(statement, command, kind);
  // A deleted row has nothing to read back.
  if (kind == TMemData::ukDelete) return;
  ReturnParams(command, newValues);
  TRefreshOptions refresh = dataSet_.RefreshOptions();
  // The refresh finds the row by its new values, e.g. a key filled in by a sequence.
  if ((kind == TMemData::ukInsert && (refresh & roAfterInsert)) ||
      (kind == TMemData::ukUpdate && (refresh & roAfterUpdate)))
    Refresh(newValues, false);
}

bool TOraUpdater::ReadRow(const std::string& text, const char* keyValues, const char* oldValues,
                          char* rec, bool compare) {
  // A throwaway record set on the session's connection, freed on return.
  TOCIRecordSet row;
  row.SetConnection(&dataSet_.Session()->Connection());
  row.Command().SetSQL(text);
  // Key parameters: NAME from |keyValues|, OLD_NAME from |oldValues|.
  const TOCIRecordSet& set = dataSet_.RecordSet();
  for (int i = 0; i < row.Command().ParamCount(); ++i) {
    TOraParamDesc& p = row.Command().Param(i);
    const char* from = keyValues;
    std::string name = p.name;
    if (name.size() > 4 && AnsiSameText(name.substr(0, 4), "OLD_")) {
      from = oldValues;
      name = name.substr(4);
    }
    // Parameters named after no field are left unbound here.
    if (const TFieldDesc* f = set.Fields().FindField(name)) {
      p.dataType = BindType(*f);
      p.paramType = ptInput;
      p.value = set.Value(*f, from);
    }
  }
  Traced(dataSet_, row.Command(), [&] { row.Open(); });
  row.Fetch();
  // Only the first fetched row is looked at.
  std::vector<char> buffer(row.RecordSize());
  row.SetToBegin();
  if (!row.GetNextRecord(buffer.data())) return false;
  for (int i = 0; i < row.Fields().Count(); ++i) {
    const TFieldDesc& from = row.Fields()[i];
    const TFieldDesc* to = set.Fields().FindField(from.name);
    // Columns are matched to fields by name; columns with no field and LOB fields are skipped.
    if (!to || IsLobType(to->dataType)) continue;
    TVariant value = row.Value(from, buffer.data());
    if (compare) {
      TVariant mine = set.Value(*to, rec);
      // Two nulls are equal; a null and a value never are.
      bool same = value.IsNull() == mine.IsNull() && (value.IsNull() || value.Equals(mine));
      // Thrown at the first column that differs; in compare mode nothing is written.
      if (!same) throw EDAError("Record was changed by another user");
    } else if (value.IsNull()) {
      dataSet_.RecordSet().SetNull(*to, rec, true);
    } else {
      dataSet_.RecordSet().SetValue(*to, rec, value);
    }
  }
  // True even if no column matched a field.
  return true;
}

void TOraUpdater::Lock(const char* rec, bool check) {
  std::string text = StatementText(skLock, rec, rec);
  // With check off the fetched values go into this copy, so rec itself is never changed.
  std::vector<char> copy(rec, rec + dataSet_.RecordSet().RecordSize());
  bool found;
  try {
    // Key and OLD_ parameters both read from rec, which here holds the old values.
    found = ReadRow(text, rec, rec, copy.data(), check);
  } catch (const EOraError& e) {
    // 54 is the server's error for a row held by another session under NOWAIT.
    if (e.ErrorCode() == 54) throw EDAError("Record is locked by another user");
    throw;
  }
  if (!found) throw EDAError("Record was deleted by another user");
}

void TOraUpdater::Refresh(char* rec, bool byOldKey) {
  // After an insert the row is found by its new values.
  const std::string text = byOldKey ? StatementText(skRefresh, rec, rec)
                                    : "SELECT " + FieldList(UpdatableFields()) + " FROM " +
                                          TableName() + "\rWHERE\r  " + KeyCondition(rec, "");
  // Whether a row came is ignored: with none, rec keeps its values.
  ReadRow(text, rec, rec, rec, false);
}

void TOraUpdater::TakeSequenceValue(char* rec) {
  std::vector<std::string> keys = FieldNameList(dataSet_.KeyFields());
  if (keys.empty()) throw EDAError("KeySequence needs KeyFields");
  // Only the first key field gets the value, e.g. KeyFields "ID; CODE" fill ID.
  const TFieldDesc* key = dataSet_.RecordSet().Fields().FindField(keys.front());
  if (!key) throw EDAError("Field '" + keys.front() + "' not found");
  TOCIRecordSet row;
  row.SetConnection(&dataSet_.Session()->Connection());
  // The sequence name goes into the text as given, e.g. S gives "SELECT S.NEXTVAL FROM DUAL".
  row.Command().SetSQL("SELECT " + dataSet_.KeySequence() + ".NEXTVAL FROM DUAL");
  Traced(dataSet_, row.Command(), [&] { row.Open(); });
  row.Fetch();
  std::vector<char> buffer(row.RecordSize());
  row.SetToBegin();
  if (!row.GetNextRecord(buffer.data())) throw EDAError("The sequence gave no value");
  // The first column of the first row goes into the key field of rec.
  dataSet_.RecordSet().SetValue(*key, rec, row.Value(row.Fields()[0], buffer.data()));
}

}  // namespace calvora
