/*
 * Implements a data set over one SQL statement whose text, parameters and macros sit in a TOraSQL
 * object. That object fetches the text to run through a callback to ComposedSQLText, which adds
 * macros, FilterSQL and the master/detail conditions. Changing the SQL, the filter or any part of
 * the master link closes and unprepares the data set and recomposes the text, reopening only where
 * the data set was open. TDADetailDataLink forwards the master's events to MasterChanged, which
 * copies master field values into parameters of the same name and refreshes the detail when one of
 * them changed.
 */
#include "dataaccess/ora/DADataSet.h"

#include "dataaccess/AnsiText.h"
#include "dataaccess/ora/OCICommand.h"
#include "dataaccess/ora/OraSQL.h"
#include "dataaccess/ora/OraTypes.h"
#include "dataaccess/sql/BindScan.h"
#include "platform/Bytes.h"

namespace calvora {

// Activation, data changes and scrolling of the master all lead to MasterChanged, which ignores
// them unless the link is complete and both data sets are open.
void TDADetailDataLink::ActiveChanged() {
  detail_.MasterChanged();
}

void TDADetailDataLink::DataSetChanged() {
  detail_.MasterChanged();
}

void TDADetailDataLink::DataSetScrolled(int) {
  detail_.MasterChanged();
}

void TDADetailDataLink::RecordChanged(TField* field) {
  // A field being edited in the master is not a new master record yet.
  if (field == nullptr) detail_.MasterChanged();
}

TCustomDADataSet::TCustomDADataSet(QObject* owner)
    : TMemDataSet(owner), sqlObject_(std::make_unique<TOraSQL>()), masterLink_(*this) {
  // The SQL object asks for the statement through this callback, so it sees the current filter,
  // macros and link.
  sqlObject_->SetTextSource([this] { return ComposedSQLText(); });
}

TCustomDADataSet::~TCustomDADataSet() {
  // Detaches the link from the master's source while this object is still whole.
  masterLink_.SetDataSource(nullptr);
}

const std::string& TCustomDADataSet::SQL() const {
  return sqlObject_->SQL();
}

void TCustomDADataSet::SetSQL(std::string text) {
  // Closing and unpreparing first keeps the old prepared statement from running with the new text.
  Close();
  DoUnprepare();
  sqlObject_->SetSQL(std::move(text));
}

TParams& TCustomDADataSet::Params() {
  return sqlObject_->Params();
}

const TParams& TCustomDADataSet::Params() const {
  return sqlObject_->Params();
}

TMacros& TCustomDADataSet::Macros() {
  return sqlObject_->Macros();
}

bool TCustomDADataSet::ParamCheck() const {
  return sqlObject_->ParamCheck();
}

void TCustomDADataSet::SetParamCheck(bool on) {
  sqlObject_->SetParamCheck(on);
}

void TCustomDADataSet::SetFilterSQL(std::string condition) {
  // Trimmed before the comparison, so " a = 1 " and "a = 1" count as the same and cause no reopen.
  condition = Trim(condition);
  if (condition == filterSQL_) return;
  // The old condition is kept so that a failed reopen can put it back.
  std::string old = std::exchange(filterSQL_, std::move(condition));
  bool wasActive = Active();
  Close();
  // Recomposed even when closed, so the next Open uses the new condition.
  RecomposeText();
  if (!wasActive) return;
  try {
    Open();
  } catch (...) {
    filterSQL_ = old;
    RecomposeText();
    throw;
  }
}

void TCustomDADataSet::AddCondition(const std::string& condition) {
  // Goes through ReplaceSQLText, so the text before the first change stays available to
  // UnfilteredSQLText.
  ReplaceSQLText(InsertCondition(Trim(SQL()), condition));
}

void TCustomDADataSet::ReplaceSQLText(const std::string& text) {
  // Compared with the trimmed SQL, so a change that alters nothing does not save the text.
  if (text == Trim(SQL())) return;
  // Only the first replacement saves the text. Later ones keep it, so savedSQL_ is always the text
  // before the first ReplaceSQLText.
  if (!sqlSaved_) {
    savedSQL_ = SQL();
    sqlSaved_ = true;
  }
  SetSQL(text);
}

void TCustomDADataSet::ApplyMacros(std::string& text) const {
  if (sqlObject_->Macros().Count() > 0) sqlObject_->Macros().ApplyMacros(text);
}

std::string TCustomDADataSet::UnfilteredSQLText() const {
  std::string text = sqlSaved_ ? savedSQL_ : SQL();
  ApplyMacros(text);
  return text;
}

// Macros are applied first, then the filter is inserted, then the link conditions. MasterFields
// "DEPTNO" with DetailFields "DEPT_ID" adds "DEPT_ID = :DEPTNO", and a master parameter then
// supplies that value.
std::string TCustomDADataSet::ComposedSQLText() const {
  std::string text = TrimRight(SQL());
  ApplyMacros(text);
  if (!filterSQL_.empty()) text = InsertCondition(text, filterSQL_);
  if (HasMasterLink()) {
    std::vector<std::string> masters = FieldNameList(masterFields_);
    std::vector<std::string> details = FieldNameList(detailFields_);
    std::string condition;
    // Fields are paired in list order, and pairs beyond the shorter list are ignored.
    for (size_t i = 0; i < masters.size() && i < details.size(); ++i) {
      if (!condition.empty()) condition += " and ";
      condition += QuoteName(details[i]) + " = :" + QuoteName(masters[i]);
    }
    if (!condition.empty()) text = InsertCondition(text, condition);
  }
  return text;
}

std::string TCustomDADataSet::InsertCondition(const std::string&, const std::string&) const {
  return std::string();
}

std::string TCustomDADataSet::RemoveWhereClause(const std::string&) const {
  return std::string();
}

std::string TCustomDADataSet::ReplaceOrderClause(const std::string&, const std::string&) const {
  return std::string();
}

std::string TCustomDADataSet::ReadOrderClause(const std::string&) const {
  return std::string();
}

void TCustomDADataSet::Prepare() {
  DoPrepare();
  // Set only after DoPrepare returns; a throwing DoPrepare leaves the flag unchanged.
  preparedExplicitly_ = true;
}

void TCustomDADataSet::Unprepare() {
  Close();
  DoUnprepare();
  preparedExplicitly_ = false;
}

bool TCustomDADataSet::HasMasterLink() const {
  return MasterSource() && !masterFields_.empty() && !detailFields_.empty();
}

void TCustomDADataSet::MasterLinkChanged(const std::function<void()>& change) {
  // The statement is rebuilt only when the link was complete before the change or is after it.
  // Editing one field list while no source is set does nothing more.
  bool linkedBefore = HasMasterLink();
  change();
  if (!linkedBefore && !HasMasterLink()) return;
  bool wasActive = Active();
  Close();
  DoUnprepare();
  RecomposeText();
  if (wasActive) Open();
}

void TCustomDADataSet::SetMasterSource(TDataSource* source) {
  if (source == MasterSource()) return;
  // A master whose chain of masters leads back here would refresh itself
  // for ever.
  for (TDataSource* s = source; s;) {
    auto* dataSet = qobject_cast<TCustomDADataSet*>(s->DataSet());
    if (!dataSet) break;
    if (dataSet == this) throw EDAError("Circular datalinks are not allowed");
    s = dataSet->MasterSource();
  }
  MasterLinkChanged([&] { masterLink_.SetDataSource(source); });
}

void TCustomDADataSet::SetMasterFields(std::string fields) {
  if (fields == masterFields_) return;
  MasterLinkChanged([&] { masterFields_ = std::move(fields); });
}

void TCustomDADataSet::SetDetailFields(std::string fields) {
  if (fields == detailFields_) return;
  MasterLinkChanged([&] { detailFields_ = std::move(fields); });
}

bool TCustomDADataSet::TakeMasterParams() {
  // A parameter is matched to a master field by name and takes the field's type. An empty master
  // gives null values.
  TDataSet* master = MasterSource() ? MasterSource()->DataSet() : nullptr;
  if (!master || !master->Active()) return false;
  bool changed = false;
  TParams& params = Params();
  for (int i = 0; i < params.Count(); ++i) {
    TParam& param = params[i];
    TField* field = master->FindField(param.Name());
    if (!field) continue;
    param.SetDataType(field->DataType());
    TVariant value = master->IsEmpty() ? TVariant() : field->Value();
    // A change is any difference in nullness, in value or in variant kind. Only a change makes the
    // caller refresh.
    if (param.IsNull() != value.IsNull() || (!value.IsNull() && !param.Value().Equals(value)) ||
        param.Value().GetKind() != value.GetKind()) {
      param.SetValue(value);
      changed = true;
    }
    // Every matched parameter becomes input-only.
    param.SetParamType(ptInput);
  }
  return changed;
}

void TCustomDADataSet::MasterChanged() {
  if (!HasMasterLink() || !Active()) return;
  TDataSet* master = MasterSource()->DataSet();
  // A master in dsSetKey state is being searched, not moved, so it is ignored.
  if (!master || !master->Active() || master->State() == dsSetKey) return;
  // Refreshes and goes to the first row only when a parameter changed, so moving between master
  // rows with the same key does not query again.
  if (TakeMasterParams()) {
    Refresh();
    First();
  }
}

}  // namespace calvora
