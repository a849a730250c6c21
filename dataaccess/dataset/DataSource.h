// The link between data-aware controls and a data set.
//
// A TDataSource stands for one data set (held weakly: a destroyed data set
// leaves the source empty); controls reach the data set through it. Each
// control keeps a TDataLink on a source: the source passes the data set's
// notices to its links, which turn them into the calls a control overrides:
//
//   ActiveChanged     the data set opened or closed
//   EditingChanged    edit or insert state began or ended
//   DataSetChanged    show everything again (after open, refresh, filter...)
//   DataSetScrolled   the current record moved
//   RecordChanged     the active record changed; with the field when one
//                     field changed, nullptr when the whole record did
//   UpdateData        write the control's pending value into its field
//                     (before Post)
//
// A disabled source (SetEnabled(false)) passes nothing and its links see no
// active data set. Controls hold sources with QPointer; links detach from
// their source when either goes. GUI thread only.
#pragma once

#include <QObject>
#include <QPointer>
#include <cstdint>
#include <vector>

#include "dataaccess/dataset/DataSet.h"

namespace calvora {

class TDataLink;

class TDataSource : public QObject {
  Q_OBJECT

 public:
  explicit TDataSource(QObject* owner = nullptr);
  ~TDataSource() override;

  // The data set this source stands for; null when none is set or when it
  // has been destroyed.
  TDataSet* DataSet() const { return dataSet_; }
  void SetDataSet(TDataSet* dataSet);
  bool Enabled() const { return enabled_; }
  void SetEnabled(bool on);
  // Whether a link may put the data set into edit state when a control is
  // changed (TDataLink::Edit).
  bool AutoEdit() const { return autoEdit_; }
  void SetAutoEdit(bool on) { autoEdit_ = on; }
  // The data set's state; inactive without an enabled, open data set.
  TDataSetState State() const;

 signals:
  // The source stands for another data set now.
  void DataSetChanged(TDataSet* dataSet);
  void StateChanged();
  // The active record changed: the field, or nullptr for the whole record.
  void DataChanged(TField* field);

 private:
  friend class TDataSet;
  friend class TDataLink;
  void DataEvent(TDataEvent event, intptr_t info);
  void NotifyLinks(TDataEvent event, intptr_t info);

  QPointer<TDataSet> dataSet_;
  bool enabled_ = true;
  bool autoEdit_ = true;
  TDataSetState lastState_ = dsInactive;
  std::vector<TDataLink*> links_;
};

class TDataLink {
 public:
  TDataLink() = default;
  virtual ~TDataLink();
  TDataLink(const TDataLink&) = delete;
  TDataLink& operator=(const TDataLink&) = delete;

  TDataSource* DataSource() const { return source_; }
  void SetDataSource(TDataSource* source);
  TDataSet* DataSet() const { return source_ ? source_->DataSet() : nullptr; }
  // An enabled source with an open data set.
  bool Active() const { return active_; }
  // The data set is in edit or insert state.
  bool Editing() const { return editing_; }
  // Puts the data set into edit state when the source allows it (AutoEdit)
  // and the data set can be changed; returns Editing().
  bool Edit();

 protected:
  virtual void ActiveChanged() {}
  virtual void EditingChanged() {}
  virtual void DataSetChanged() { RecordChanged(nullptr); }
  virtual void DataSetScrolled(int /*distance*/) { DataSetChanged(); }
  virtual void RecordChanged(TField* /*field*/) {}
  virtual void UpdateData() {}

 private:
  friend class TDataSource;
  void DataEvent(TDataEvent event, intptr_t info);
  // Brings Active() and Editing() up to date, telling of each change.
  void UpdateState();

  QPointer<TDataSource> source_;
  bool active_ = false;
  bool editing_ = false;
};

}  // namespace calvora
