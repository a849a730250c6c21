// The statements of a data set's update side as a program gives them: an
// update object that several data sets can share, and the kinds of
// statement (see OraUpdater.h for how each is run or generated).
#pragma once

#include <QObject>
#include <string>

namespace calvora {

class TOraUpdateSQL : public QObject {
  Q_OBJECT

 public:
  using QObject::QObject;
  std::string InsertSQL, ModifySQL, DeleteSQL, LockSQL, RefreshSQL;
};

enum TStatementKind { skInsert, skUpdate, skDelete, skLock, skRefresh };

}  // namespace calvora
