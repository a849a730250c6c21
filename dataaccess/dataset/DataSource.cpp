#include "dataaccess/dataset/DataSource.h"

namespace calvora {

TDataSource::TDataSource(QObject* owner) : QObject(owner) {}

TDataSource::~TDataSource() = default;

void TDataSource::SetDataSet(QObject* dataSet) {
  if (dataSet_ == dataSet) return;
  dataSet_ = dataSet;
  emit DataSetChanged(dataSet);
}

}  // namespace calvora
