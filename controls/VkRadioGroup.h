// TVkRadioGroup: the library's radio group, on a group box with one radio
// button per item. It adds a stored value per item, the data and lookup
// fields it stands for, and a master link, so that it can take part in the
// key chains of TVkEdit (see VkUtility). It never reads or writes a data set.
//
// GUI thread only.
#pragma once

#include <QGroupBox>
#include <QPointer>
#include <QStringList>
#include <string>
#include <vector>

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
  void SetValues(const std::vector<std::string>& values) { values_ = values; }
  TDataSource* DataSource() const { return dataSource_; }
  void SetDataSource(TDataSource* source) { dataSource_ = source; }
  const std::string& DataField() const { return dataField_; }
  void SetDataField(std::string field) { dataField_ = std::move(field); }
  TDataSource* LookupSource() const { return lookupSource_; }
  void SetLookupSource(TDataSource* source) { lookupSource_ = source; }
  const std::string& LookupField() const { return lookupField_; }
  void SetLookupField(std::string field) { lookupField_ = std::move(field); }
  QWidget* MasterEdit() const { return masterEdit_; }
  void SetMasterEdit(QWidget* master) { masterEdit_ = master == this ? nullptr : master; }

  // The value of the selected item; empty when none is selected or the
  // value list has no entry for it.
  std::string SelectedValue() const;

 signals:
  // Raised when the selected index differs from the one of the last change
  // notice, and only while the group is showing.
  void OnChange(calvora::TVkRadioGroup* sender);
  void Click(calvora::TVkRadioGroup* sender);

 private:
  void ButtonClicked(int index);
  void ChangeNotice();
  void RebuildButtons();
  void CheckButtons();

  QStringList items_;
  int columns_ = 1;
  int itemIndex_ = -1;
  QButtonGroup* buttons_;
  QGridLayout* layout_;

  std::vector<std::string> values_;
  std::string dataField_;
  QPointer<TDataSource> dataSource_;
  std::string lookupField_;
  QPointer<TDataSource> lookupSource_;
  QPointer<QWidget> masterEdit_;
  int lastIndex_;
};

}  // namespace calvora
