#include "app/FileDialog.h"

#include <QDir>
#include <QFileDialog>
#include <QFileInfo>

namespace calvora {

QStringList QtNameFilters(const QString& filter) {
  const QStringList parts = filter.split(QLatin1Char('|'));
  QStringList filters;
  for (int i = 0; i + 1 < parts.size(); i += 2) {
    QString patterns = parts[i + 1];
    patterns.replace(QLatin1Char(';'), QLatin1Char(' '));
    filters << parts[i] + QStringLiteral(" (") + patterns + QLatin1Char(')');
  }
  return filters;
}

namespace {

class QtFileDialogRunner : public FileDialogRunner {
 public:
  std::optional<QString> Run(QWidget* parent, const FileDialogSettings& settings,
                             const QString& startName) override {
    QFileDialog dialog(parent, settings.title);
    // Qt's own dialog on every platform, so that the behaviour below is the
    // same everywhere: names of files that do not exist are accepted, and a
    // replaced file is not questioned.
    dialog.setOption(QFileDialog::DontUseNativeDialog, true);
    dialog.setAcceptMode(settings.save ? QFileDialog::AcceptSave : QFileDialog::AcceptOpen);
    dialog.setFileMode(QFileDialog::AnyFile);
    dialog.setOption(QFileDialog::DontConfirmOverwrite, true);
    dialog.setNameFilters(QtNameFilters(settings.filter));
    const QFileInfo start(startName);
    if (start.isAbsolute()) dialog.setDirectory(start.absolutePath());
    dialog.selectFile(start.fileName());
    if (dialog.exec() != QDialog::Accepted || dialog.selectedFiles().isEmpty()) return std::nullopt;
    const QString chosen = dialog.selectedFiles().constFirst();
    // The current folder follows the user's choice, so that a relative name
    // such as the initial "770.txt" means a file in the folder last chosen.
    QDir::setCurrent(QFileInfo(chosen).absolutePath());
    return chosen;
  }
};

}  // namespace

FileDialogRunner& FileDialogRunner::Default() {
  static QtFileDialogRunner runner;
  return runner;
}

bool TFileDialog::Execute(QWidget* parent) {
  std::optional<QString> chosen = runner_.Run(parent, settings_, fileName_);
  if (!chosen || chosen->isEmpty()) return false;
  QString name = *chosen;
  if (!settings_.defaultExt.isEmpty() && QFileInfo(name).suffix().isEmpty())
    name += QLatin1Char('.') + settings_.defaultExt;
  fileName_ = name;
  return true;
}

}  // namespace calvora
