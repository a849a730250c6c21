#include "controls/VkRadioGroup.h"

#include <QButtonGroup>
#include <QGridLayout>
#include <QRadioButton>
#include <algorithm>

#include "controls/ErrorDisplay.h"

namespace calvora {

TVkRadioGroup::TVkRadioGroup(QWidget* parent)
    : QGroupBox(parent),
      buttons_(new QButtonGroup(this)),
      layout_(new QGridLayout(this)),
      dataLink_(this) {
  buttons_->setExclusive(true);
  connect(buttons_, &QButtonGroup::idClicked, this, &TVkRadioGroup::ButtonClicked);
  lastIndex_ = itemIndex_;
  dataLink_.onDataChange = [this] { DataChange(); };
  dataLink_.onStateChange = [this] {
    dataReadOnly_ = dataLink_.Bound() && !dataLink_.Editable();
    EnableButtons();
  };
  dataLink_.onUpdateData = [this] { UpdateFieldValue(); };
}

TVkRadioGroup::~TVkRadioGroup() = default;

void TVkRadioGroup::SetItems(const QStringList& items) {
  items_ = items;
  RebuildButtons();
  // A selected item that is gone takes the selection with it, which is a
  // change as any other; otherwise the selection stays.
  if (itemIndex_ >= items_.size()) SetItemIndex(-1);
  DataChange();
}

void TVkRadioGroup::SetValues(const std::vector<std::string>& values) {
  values_ = values;
  DataChange();
}

void TVkRadioGroup::SetColumns(int columns) {
  columns_ = std::clamp(columns, 1, 16);
  RebuildButtons();
}

QRadioButton* TVkRadioGroup::Button(int index) const {
  return qobject_cast<QRadioButton*>(buttons_->button(index));
}

void TVkRadioGroup::RebuildButtons() {
  for (QAbstractButton* b : buttons_->buttons()) {
    buttons_->removeButton(b);
    delete b;
  }
  // Items fill the columns top to bottom, as many rows as the longest needs.
  int rows = (int(items_.size()) + columns_ - 1) / columns_;
  for (int i = 0; i < items_.size(); ++i) {
    auto* button = new QRadioButton(items_[i], this);
    buttons_->addButton(button, i);
    layout_->addWidget(button, rows ? i % rows : 0, rows ? i / rows : 0);
  }
  CheckButtons();
  EnableButtons();
}

void TVkRadioGroup::EnableButtons() {
  for (QAbstractButton* b : buttons_->buttons())
    b->setEnabled(!dataReadOnly_);
}

void TVkRadioGroup::CheckButtons() {
  // An exclusive group cannot uncheck its last button.
  buttons_->setExclusive(false);
  for (QAbstractButton* b : buttons_->buttons())
    b->setChecked(buttons_->id(b) == itemIndex_);
  buttons_->setExclusive(true);
}

void TVkRadioGroup::SetItemIndex(int index) {
  if (index < -1 || index >= items_.size()) index = -1;
  itemIndex_ = index;
  CheckButtons();
  // A stored form sets its selection without a change notice.
  if (!Loading()) ChangeNotice();
}

void TVkRadioGroup::ButtonClicked(int index) {
  itemIndex_ = index;
  GuardHandler(this, [&] { WriteSelection(); });
  GuardHandler(this, [&] {
    ChangeNotice();
    emit Click(this);
  });
}

// ---- The field the group stands for ----

void TVkRadioGroup::DataChange() {
  // A group that stands for no field keeps the program's selection; a
  // loading one shows the field once its items and values are there.
  if (!dataLink_.Bound() || Loading()) return;
  int index = -1;
  if (TField* field = dataLink_.Field()) {
    const std::string value = field->AsString();
    for (size_t i = 0; i < values_.size() && int(i) < items_.size(); ++i)
      if (values_[i] == value) {
        index = int(i);
        break;
      }
  }
  SetItemIndex(index);
}

void TVkRadioGroup::UpdateFieldValue() {
  dataLink_.Field()->SetAsString(SelectedValue());
}

void TVkRadioGroup::WriteSelection() {
  // Without edit state the field's item comes back.
  if (dataLink_.UserChanged()) dataLink_.UpdateRecord();
}

void TVkRadioGroup::ChangeNotice() {
  if (itemIndex_ == lastIndex_) return;
  lastIndex_ = itemIndex_;
  if (isVisible()) emit OnChange(this);
}

void TVkRadioGroup::Loaded() {
  dataLink_.Reset();
}

std::string TVkRadioGroup::SelectedValue() const {
  if (itemIndex_ < 0 || size_t(itemIndex_) >= values_.size()) return {};
  return values_[size_t(itemIndex_)];
}

}  // namespace calvora
