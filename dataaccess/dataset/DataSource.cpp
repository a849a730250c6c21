/*
 * Carries a data set's notices to the data-aware links that hang on a source. Each link adds
 * itself to its source's links_ vector, and the link and source destructors take themselves out of
 * the other's reach. A notice goes from the data set to TDataSource::DataEvent, then NotifyLinks,
 * then each link's DataEvent, and ends in the link's virtual hooks. The source also emits Qt
 * signals: StateChanged only when the state really changes, and DataChanged for field, record,
 * data set and scroll notices.
 */
#include "dataaccess/dataset/DataSource.h"

#include <algorithm>

namespace calvora {

TDataSource::TDataSource(QObject* owner) : QObject(owner) {}

TDataSource::~TDataSource() {
  if (dataSet_) dataSet_->RemoveDataSource(this);
  dataSet_ = nullptr;
  // Each link's source_ is set to null before UpdateState, so State() reads dsInactive and the
  // link reports it is no longer active or editing. Working on a copy lets a hook change links_
  // while the loop runs.
  std::vector<TDataLink*> links = links_;
  links_.clear();
  for (TDataLink* link : links) {
    link->source_ = nullptr;
    link->UpdateState();
  }
}

void TDataSource::SetDataSet(TDataSet* dataSet) {
  if (dataSet_ == dataSet) return;
  if (dataSet_) {
    dataSet_->RemoveDataSource(this);
    // Drops the destroyed-signal connection to the old data set, so its later destruction no
    // longer reaches these links.
    disconnect(dataSet_, nullptr, this, nullptr);
  }
  dataSet_ = dataSet;
  if (dataSet) {
    dataSet->AddDataSource(this);
    // A data set destroyed while open told nobody: the links learn it here.
    connect(dataSet, &QObject::destroyed, this, [this] { NotifyLinks(deUpdateState, 0); });
  }
  // Runs even when the data set is null, so links attached to the old data set become inactive.
  NotifyLinks(deUpdateState, 0);
  emit DataSetChanged(dataSet);
}

void TDataSource::SetEnabled(bool on) {
  if (enabled_ == on) return;
  enabled_ = on;
  // Calls NotifyLinks directly, because DataEvent would drop the notice once enabled_ is false and
  // links would never learn they are inactive.
  NotifyLinks(deUpdateState, 0);
}

TDataSetState TDataSource::State() const {
  // dataSet_ is a QPointer and reads null once the data set is destroyed, so State() then gives
  // dsInactive.
  return enabled_ && dataSet_ ? dataSet_->State() : dsInactive;
}

void TDataSource::DataEvent(TDataEvent event, intptr_t info) {
  if (!enabled_) return;
  NotifyLinks(event, info);
}

void TDataSource::NotifyLinks(TDataEvent event, intptr_t info) {
  // Links may come and go while they are told: walk a copy, skipping any
  // that left meanwhile.
  std::vector<TDataLink*> links = links_;
  // A link's hook may destroy this source; the QPointer shows that, and the loop stops before it
  // touches freed members.
  QPointer<TDataSource> self(this);
  for (TDataLink* link : links) {
    if (!self) return;
    if (std::find(links_.begin(), links_.end(), link) != links_.end()) link->DataEvent(event, info);
  }
  if (!self) return;
  if (event == deUpdateState) {
    TDataSetState state = State();
    // lastState_ keeps StateChanged from firing again for deUpdateState notices that leave the
    // state as it was.
    if (state != lastState_) {
      lastState_ = state;
      emit StateChanged();
    }
  } else if (event == deFieldChange) {
    // For deFieldChange, info carries the TField pointer.
    emit DataChanged(reinterpret_cast<TField*>(info));
  } else if (event == deRecordChange || event == deDataSetChange || event == deDataSetScroll) {
    emit DataChanged(nullptr);
  }
}

TDataLink::~TDataLink() {
  if (source_) {
    auto& links = source_->links_;
    links.erase(std::remove(links.begin(), links.end(), this), links.end());
  }
}

void TDataLink::SetDataSource(TDataSource* source) {
  // The early return means setting the same source again never adds this link twice.
  if (source_ == source) return;
  if (source_) {
    auto& links = source_->links_;
    links.erase(std::remove(links.begin(), links.end(), this), links.end());
  }
  source_ = source;
  if (source) source->links_.push_back(this);
  UpdateState();
}

bool TDataLink::Edit() {
  // active_ is true only while the source's state is not dsInactive, so source_ is set whenever
  // this test reaches AutoEdit().
  if (!editing_ && active_ && source_->AutoEdit()) {
    TDataSet* dataSet = DataSet();
    if (dataSet->State() == dsBrowse && dataSet->CanModify()) dataSet->Edit();
  }
  return editing_;
}

void TDataLink::UpdateState() {
  TDataSetState state = source_ ? source_->State() : dsInactive;
  bool active = state != dsInactive;
  bool editing = state == dsEdit || state == dsInsert;
  // The flag is stored before the hook runs, so an override that reads Active() or Editing() sees
  // the new value.
  if (active != active_) {
    active_ = active;
    ActiveChanged();
  }
  if (editing != editing_) {
    editing_ = editing;
    EditingChanged();
  }
}

void TDataLink::DataEvent(TDataEvent event, intptr_t info) {
  switch (event) {
    case deUpdateState:
      UpdateState();
      break;
    case deFieldChange:
      // While the link is inactive, every notice except deUpdateState is ignored.
      if (active_) RecordChanged(reinterpret_cast<TField*>(info));
      break;
    case deRecordChange:
      if (active_) RecordChanged(nullptr);
      break;
    case deDataSetChange:
      if (active_) DataSetChanged();
      break;
    case deDataSetScroll:
      // For deDataSetScroll, info is the distance the current record moved.
      if (active_) DataSetScrolled(static_cast<int>(info));
      break;
    case deUpdateRecord:
      if (active_) UpdateData();
      break;
  }
}

}  // namespace calvora
