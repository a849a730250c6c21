// TVkRadioGroup: the library's radio group, on a group box with one radio
// button per item. It adds a stored value per item, the data and lookup
// fields it stands for, and a master link, so that it can take part in the
// key chains of TVkEdit (see VkUtility).
//
// With DataSource and DataField set the group stands for that field (see
// controls/FieldDataLink.h): the field's value at the current record
// selects the item whose stored value equals it (none when no item's does),
// and a click on an item writes the item's value (SelectedValue) into the
// field at once, the data set going into edit state through the source's
// AutoEdit; the record is posted by the program or by a navigation. The
// buttons take no click while the data set is closed or empty or the field
// cannot be changed. A selection that follows the data is a change as any
// other: OnChange tells of it.
//
// GUI thread only.
#pragma once

#include <QGroupBox>
#include <QPointer>
#include <QStringList>
#include <string>
#include <vector>

#include "controls/FieldDataLink.h"
#include "dataaccess/dataset/DataSource.h"
#include "platform/Loading.h"

class QButtonGroup;
class QGridLayout;
class QRadioButton;

namespace calvora {

class TVkRadioGroup : public QGroupBox, public TLoadable {
  Q_OBJECT

 public:
  explicit TVkRadioGroup(QWidget* parent = nullptr);
  ~TVkRadioGroup() override;

  // Base properties: the captions of the buttons, their arrangement in
  // columns, and the selected index (-1: none).
  const QStringList& Items() const { return items_; }
  // Drops a selection beyond the new items, as SetItemIndex(-1) does.
  void SetItems(const QStringList& items);
  int Columns() const { return columns_; }
  void SetColumns(int columns);
  int ItemIndex() const { return itemIndex_; }
  // Outside loading, selecting sends the change notice as a click does.
  void SetItemIndex(int index);
  QRadioButton* Button(int index) const;

  // Published properties, in the order in which a form assigns them.
  const std::vector<std::string>& Values() const { return values_; }
  void SetValues(const std::vector<std::string>& values);
  TDataSource* DataSource() const { return dataLink_.DataSource(); }
  void SetDataSource(TDataSource* source) { dataLink_.SetDataSource(source); }
  const std::string& DataField() const { return dataLink_.FieldName(); }
  void SetDataField(std::string field) { dataLink_.SetFieldName(std::move(field)); }
  TDataSource* LookupSource() const { return lookupSource_; }
  void SetLookupSource(TDataSource* source) { lookupSource_ = source; }
  const std::string& LookupField() const { return lookupField_; }
  void SetLookupField(std::string field) { lookupField_ = std::move(field); }
  QWidget* MasterEdit() const { return masterEdit_; }
  void SetMasterEdit(QWidget* master) { masterEdit_ = master == this ? nullptr : master; }

  // The value of the selected item; empty when none is selected or the
  // value list has no entry for it.
  std::string SelectedValue() const;

  // The link to the field the group stands for.
  const TFieldDataLink& DataLink() const { return dataLink_; }

 signals:
  // Raised when the selected index differs from the one of the last change
  // notice, and only while the group is showing.
  void OnChange(calvora::TVkRadioGroup* sender);
  void Click(calvora::TVkRadioGroup* sender);

 protected:
  void Loaded() override;

 private:
  void ButtonClicked(int index);
  void ChangeNotice();
  void RebuildButtons();
  void CheckButtons();
  void EnableButtons();
  // The data link's calls, and the user's click it is told of.
  void DataChange();
  void UpdateFieldValue();
  void WriteSelection();

  QStringList items_;
  int columns_ = 1;
  int itemIndex_ = -1;
  QButtonGroup* buttons_;
  QGridLayout* layout_;

  std::vector<std::string> values_;
  std::string lookupField_;
  QPointer<TDataSource> lookupSource_;
  QPointer<QWidget> masterEdit_;
  int lastIndex_;
  TFieldDataLink dataLink_;
  bool dataReadOnly_ = false;
};

}  // namespace calvora
