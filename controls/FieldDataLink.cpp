#include "controls/FieldDataLink.h"

#include <QWidget>

#include "controls/ErrorDisplay.h"

namespace calvora {

TFieldDataLink::TFieldDataLink(QWidget* control) : control_(control) {}

TFieldDataLink::~TFieldDataLink() {
  QObject::disconnect(sourceChanged_);
}

void TFieldDataLink::SetDataSource(TDataSource* source) {
  if (source == DataSource()) return;
  QObject::disconnect(sourceChanged_);
  TDataLink::SetDataSource(source);
  // A source that turns to another open data set tells its links nothing
  // they would notice: both are active.
  if (source)
    sourceChanged_ = QObject::connect(source, &TDataSource::DataSetChanged, control_,
                                      [this] { FollowDataSet(); });
  FollowDataSet();
}

void TFieldDataLink::SetFieldName(std::string name) {
  if (name == fieldName_) return;
  fieldName_ = std::move(name);
  UpdateField();
}

TField* TFieldDataLink::Field() const {
  TDataSet* dataSet = DataSet();
  if (!Active() || !dataSet || fieldName_.empty()) return nullptr;
  return dataSet->FindField(fieldName_);
}

bool TFieldDataLink::CanModify() const {
  TField* field = Field();
  return field && !field->ReadOnly() && field->DataSet().CanModify();
}

bool TFieldDataLink::Editable() const {
  return Bound() && CanModify() && !DataSet()->IsEmpty();
}

bool TFieldDataLink::Edit() {
  if (!CanModify()) return false;
  if (!Editing()) {
    // The data set tells its links of the record it now edits, which holds
    // the field's value still: this control keeps the user's.
    struct Keep {
      explicit Keep(bool& flag) : flag_(flag) { flag_ = true; }
      ~Keep() { flag_ = false; }
      bool& flag_;
    } keep(keepValue_);
    TDataLink::Edit();
  }
  return Editing();
}

bool TFieldDataLink::UserChanged() {
  if (!Bound()) return false;
  bool editing = false;
  try {
    editing = Edit();
  } catch (...) {
    Reset();
    throw;
  }
  if (editing)
    MarkModified();
  else
    Reset();
  return editing;
}

void TFieldDataLink::Reset() {
  modified_ = false;
  ShowData();
}

void TFieldDataLink::UpdateRecord() {
  if (!modified_) return;
  if (Field() && onUpdateData) onUpdateData();
  modified_ = false;
}

void TFieldDataLink::ActiveChanged() {
  UpdateField();
}

void TFieldDataLink::EditingChanged() {
  StateChange();
}

void TFieldDataLink::RecordChanged(TField* field) {
  if (keepValue_) return;
  if (!field || field == Field()) {
    modified_ = false;
    ShowData();
  }
  // A post, delete or insert may have emptied or filled the data set.
  StateChange();
}

void TFieldDataLink::UpdateData() {
  UpdateRecord();
}

void TFieldDataLink::UpdateField() {
  shownSet_ = Active() ? DataSet() : nullptr;
  if (shownSet_ && !fieldName_.empty())
    GuardHandler(control_, [&] { shownSet_->FieldByName(fieldName_); });
  modified_ = false;
  ShowData();
  StateChange();
}

void TFieldDataLink::FollowDataSet() {
  if (Active() && shownSet_ == DataSet()) return;
  UpdateField();
}

void TFieldDataLink::ShowData() {
  if (onDataChange) GuardHandler(control_, onDataChange);
}

void TFieldDataLink::StateChange() {
  if (onStateChange) GuardHandler(control_, onStateChange);
}

}  // namespace calvora
