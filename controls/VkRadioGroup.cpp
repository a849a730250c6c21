#include "controls/VkRadioGroup.h"

#include <QButtonGroup>
#include <QGridLayout>
#include <QRadioButton>
#include <algorithm>

#include "controls/ErrorDisplay.h"

namespace calvora {

TVkRadioGroup::TVkRadioGroup(QWidget* parent)
    : QGroupBox(parent), buttons_(new QButtonGroup(this)), layout_(new QGridLayout(this)) {
  buttons_->setExclusive(true);
  connect(buttons_, &QButtonGroup::idClicked, this, &TVkRadioGroup::ButtonClicked);
  lastIndex_ = itemIndex_;
}

TVkRadioGroup::~TVkRadioGroup() = default;

void TVkRadioGroup::SetItems(const QStringList& items) {
  items_ = items;
  RebuildButtons();
  // A selected item that is gone takes the selection with it, which is a
  // change as any other; otherwise the selection stays.
  if (itemIndex_ >= items_.size()) SetItemIndex(-1);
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
  GuardHandler(this, [&] {
    ChangeNotice();
    emit Click(this);
  });
}

void TVkRadioGroup::ChangeNotice() {
  if (itemIndex_ == lastIndex_) return;
  lastIndex_ = itemIndex_;
  if (isVisible()) emit OnChange(this);
}

std::string TVkRadioGroup::SelectedValue() const {
  if (itemIndex_ < 0 || size_t(itemIndex_) >= values_.size()) return {};
  return values_[size_t(itemIndex_)];
}

}  // namespace calvora
