// The debug dialog of the SQL monitors: before a statement runs it shows
// the component that runs it, the step, the statement and its parameters,
// and waits until the user presses "Continua". A program that wants it
// calls InstallSQLDebugDialog(); monitors with moDialog then show it.
//
// GUI thread only: a statement that a monitor hands over from another
// thread, or in a program without widgets, shows no dialog.
#pragma once

#include <QDialog>
#include <string>

#include "dataaccess/ora/OraSQLMonitor.h"

class QLabel;
class QPlainTextEdit;
class QPushButton;
class QTableWidget;

namespace calvora {

class TParams;

class TSQLDebugDialog : public QDialog {
  Q_OBJECT

 public:
  // |params| may be null.
  TSQLDebugDialog(QObject* component, const std::string& sql, const std::string& step,
                  const TParams* params, QWidget* parent = nullptr);

  QLabel* LblComponent() const { return lblComponent_; }
  QLabel* LblStep() const { return lblStep_; }
  QPlainTextEdit* MemSQL() const { return memSQL_; }
  // One row per parameter: name, type, direction, value.
  QTableWidget* GrdParams() const { return grdParams_; }
  QPushButton* BtContinua() const { return btContinua_; }

 private:
  QLabel* lblComponent_;
  QLabel* lblStep_;
  QPlainTextEdit* memSQL_;
  QTableWidget* grdParams_;
  QPushButton* btContinua_;
};

// Makes the dialog the process-wide debug hook. Returns the previous hook.
TSQLDebugHook InstallSQLDebugDialog();

}  // namespace calvora
