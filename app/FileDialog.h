// The open and save dialogs of the main window. A TFileDialog keeps its
// settings and the last file name confirmed in it; showing it goes through a
// FileDialogRunner, so that tests can answer in place of the user.
#pragma once

#include <QString>
#include <optional>

class QWidget;

namespace calvora {

struct FileDialogSettings {
  QString title;
  QString filter;  // "description|pattern|description|pattern..."
  QString initialFileName;
  QString defaultExt;  // added to a chosen name that has no extension
  bool save = false;
};

class FileDialogRunner {
 public:
  virtual ~FileDialogRunner() = default;
  // Shows a modal dialog starting from |startName|. Returns the chosen file
  // name, or nothing when the user cancels.
  virtual std::optional<QString> Run(QWidget* parent, const FileDialogSettings& settings,
                                     const QString& startName) = 0;

  // The platform's dialog.
  static FileDialogRunner& Default();
};

// "File testo (*.txt)|*.TXT" as the name filters of a Qt file dialog.
QStringList QtNameFilters(const QString& filter);

class TFileDialog {
 public:
  TFileDialog(FileDialogSettings settings, FileDialogRunner& runner)
      : settings_(std::move(settings)), runner_(runner), fileName_(settings_.initialFileName) {}

  // Shows the dialog; true when the user confirmed a name, which then
  // becomes FileName(). After a cancel FileName() is the remembered name.
  bool Execute(QWidget* parent);

  const QString& FileName() const { return fileName_; }
  const FileDialogSettings& Settings() const { return settings_; }

 private:
  FileDialogSettings settings_;
  FileDialogRunner& runner_;
  QString fileName_;
};

}  // namespace calvora
