// The program's one window: two path fields with their "..." buttons,
// "Esegui" to load and join the two 770 files, "Salva Risultato" to write
// the complete file and "Esci". The three line lists of the merge are
// held by the window and never shown.
#pragma once

#include <QDialog>
#include <functional>

#include "app/FileDialog.h"
#include "app/LineList.h"
#include "platform/FileSystem.h"

class QFrame;
class QLabel;
class QLineEdit;
class QPushButton;

namespace calvora {

class TVkEdit;

class TFrmCalvora : public QDialog {
  Q_OBJECT

 public:
  // |fs| and |dialogs| are the window's reach to files and to the user's
  // file choice; both must outlive the window.
  explicit TFrmCalvora(FileSystem& fs = FileSystem::Default(),
                       FileDialogRunner& dialogs = FileDialogRunner::Default(),
                       QWidget* parent = nullptr);
  ~TFrmCalvora() override;

  // Shows the message of an error that left a handler. The default is a
  // message box; the window stays open either way.
  void SetErrorDisplay(std::function<void(const QString&)> display);

  // Joins MFileVantor and MFileQuelda into MFileMerge.
  void MergeFiles();

  // Controls, named as laid out.
  QFrame* PContainer;
  QFrame* PPulsanti;
  QLabel* lMsgArea;
  QLabel* Label1;
  QLabel* Label2;
  // The paths are the fields' own Unicode text (text()), so that a file
  // name with any character works.
  TVkEdit* EdtDesPathVantor;
  TVkEdit* EdtDesPathQuelda;
  QPushButton* BtnSelFileVantor;
  QPushButton* BtnSelFileQuelda;
  QPushButton* BtEsci;
  QPushButton* BtEsegui;
  QPushButton* BtSalva;

  // The panes: Vantor list, Quelda list and result list.
  LineList MFileVantor;
  LineList MFileQuelda;
  LineList MFileMerge;

  TFileDialog LoadtxtVantor;
  TFileDialog LoadtxtQuelda;
  TFileDialog SaveLog;

 public slots:
  void BtnSelFileVantorClick();
  void BtnSelFileQueldaClick();
  void BtEseguiClick();
  void BtSalvaClick();
  void BtEsciClick();

 protected:
  void keyPressEvent(QKeyEvent* event) override;

 private:
  void BuildLayout();
  // Runs a handler; an error that leaves it is shown, as the application's
  // standard error display does.
  void Guarded(const std::function<void()>& handler);
  void LoadPane(QLineEdit* field, LineList& pane);

  FileSystem& fs_;
  std::function<void(const QString&)> errorDisplay_;
};

// A path typed or chosen by the user as the file system's path.
std::filesystem::path PathFromText(const QString& text);
// Removes leading and trailing characters with codes 0 to 32.
QString TrimControl(const QString& text);

}  // namespace calvora
