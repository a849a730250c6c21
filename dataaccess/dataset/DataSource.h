// The link between data-aware controls and a data set. Controls hold it
// weakly (QPointer), so a destroyed source clears their references; the
// source holds its data set weakly in turn and never owns it.
//
// GUI thread only.
#pragma once

#include <QObject>
#include <QPointer>

namespace calvora {

class TDataSource : public QObject {
  Q_OBJECT

 public:
  explicit TDataSource(QObject* owner = nullptr);
  ~TDataSource() override;

  // The data set this source stands for; null when none is set or when it
  // has been destroyed.
  QObject* DataSet() const { return dataSet_; }
  void SetDataSet(QObject* dataSet);

 signals:
  void DataSetChanged(QObject* dataSet);

 private:
  QPointer<QObject> dataSet_;
};

}  // namespace calvora
