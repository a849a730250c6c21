// TFieldDataLink: the data link of a control that stands for one field of a
// data set (TVkEdit, TVkRadioGroup).
//
// The control names a source and a field; the link finds the field when the
// data set opens (a name that is no field: "Field 'X' not found", shown
// through the error display, never raised into the data set's operation)
// and calls the control back:
//
//   onDataChange   show Field()'s value: the record moved, the data set
//                  changed or closed, or this field changed (Field() is
//                  null when there is nothing to show)
//   onStateChange  Editable() may have changed
//   onUpdateData   write the control's value into Field(); raises to refuse
//
// The control tells the link of a change made by the user with
// UserChanged() (the data set goes into edit state through the source's
// AutoEdit, the control keeping its value); the value is written by
// UpdateRecord(): on exit, after a completed edit (a click, the
// four-language dialog), and by the data set itself before it posts
// (deUpdateRecord). Reset() drops the pending value and shows the field's.
//
// Errors of the control's own callbacks are shown through the error
// display, except those of onUpdateData, which reach the one who asked for
// the write (a Post of the program refuses to post then).
//
// GUI thread only.
#pragma once

#include <QMetaObject>
#include <QPointer>
#include <functional>
#include <string>

#include "dataaccess/dataset/DataSource.h"

class QWidget;

namespace calvora {

class TFieldDataLink : public TDataLink {
 public:
  // |control| shows the errors; it outlives the link (the link is one of
  // its members).
  explicit TFieldDataLink(QWidget* control);
  ~TFieldDataLink() override;

  // Hides TDataLink::SetDataSource: the field is looked up again.
  void SetDataSource(TDataSource* source);
  const std::string& FieldName() const { return fieldName_; }
  void SetFieldName(std::string name);

  // A source and a field name are set: the control stands for a field, and
  // shows nothing and takes no input while there is no field to show.
  bool Bound() const { return DataSource() && !fieldName_.empty(); }
  // The field, while the data set is open and has it; else null. Looked up
  // at each call: a data set reopened while its controls were disabled has
  // made new fields without telling its links.
  TField* Field() const;
  // The field and its data set can be changed.
  bool CanModify() const;
  // Bound, with a record to change (or one being inserted) that can be
  // changed: what the user may edit.
  bool Editable() const;

  // After a change by the user: puts the data set into edit state (AutoEdit)
  // without showing the field again over the control's value. Returns
  // whether the data set is being edited now; false for a field that cannot
  // be changed.
  bool Edit();
  // A change by the user: Edit() and MarkModified(), true; when the data
  // set is not put into edit state (AutoEdit off, a Before event refusing),
  // Reset() instead, false.
  bool UserChanged();
  bool Modified() const { return modified_; }
  void MarkModified() { modified_ = true; }
  // Drops the pending value and shows the field's.
  void Reset();
  // Writes a pending value into the field (onUpdateData); a refused write
  // keeps it pending and raises.
  void UpdateRecord();

  std::function<void()> onDataChange;
  std::function<void()> onStateChange;
  std::function<void()> onUpdateData;

 protected:
  void ActiveChanged() override;
  void EditingChanged() override;
  void RecordChanged(TField* field) override;
  void UpdateData() override;

 private:
  // Checks the field name against the data set and shows the field.
  void UpdateField();
  // UpdateField unless the data set shown is the source's already.
  void FollowDataSet();
  void ShowData();
  void StateChange();

  QWidget* control_;
  std::string fieldName_;
  // The open data set last shown; null while none is open.
  QPointer<TDataSet> shownSet_;
  bool modified_ = false;
  bool keepValue_ = false;  // the data set enters edit state under the user's value
  QMetaObject::Connection sourceChanged_;
};

}  // namespace calvora
