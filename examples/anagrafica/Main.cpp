// "Anagrafica clienti": a small data-entry program on the control library
// and the data-access layer (see FrmAnagrafica.h).
//
//   calvora_anagrafica                    the customers of the database in
//                                         the user's data folder, made at
//                                         the first start
//   calvora_anagrafica --database FILE    the customers of FILE (made when
//                                         it is missing)
//   calvora_anagrafica --screenshots DIR  saves pictures of a province found,
//                                         a province not found and the SQL
//                                         monitor after a new customer was
//                                         saved, then quits; on a database
//                                         of its own unless --database is
//                                         given (needs a display, e.g. Xvfb)
//
// Without ORACLE_HOME the stand-in client library of the build is used.
#include <QApplication>
#include <QDir>
#include <QElapsedTimer>
#include <QKeyEvent>
#include <QPushButton>
#include <QRadioButton>
#include <QTemporaryDir>
#include <memory>

#include "controls/Ansi.h"
#include "controls/ErrorDisplay.h"
#include "controls/VkEdit.h"
#include "controls/VkRadioGroup.h"
#include "dataaccess/ora/OraQuery.h"
#include "examples/anagrafica/AnagraficaDatabase.h"
#include "examples/anagrafica/FrmAnagrafica.h"
#include "examples/common/Screenshots.h"

using namespace calvora;

namespace {

QString Option(const QStringList& args, const QString& name) {
  int at = int(args.indexOf(name));
  return at >= 0 && at + 1 < args.size() ? args[at + 1] : QString();
}

void Settle() {
  QElapsedTimer waited;
  waited.start();
  while (waited.elapsed() < 300)
    QApplication::processEvents(QEventLoop::AllEvents, 50);
}

void Snap(const QString& file) {
  Settle();
  SaveScreen(file);
}

// Types into the edit as the keyboard does, over what it holds.
void Type(TVkEdit& edit, const QString& text) {
  edit.setFocus(Qt::TabFocusReason);
  edit.selectAll();
  for (QChar c : text) {
    QKeyEvent key(QEvent::KeyPress, 0, Qt::NoModifier, QString(c));
    QApplication::sendEvent(&edit, &key);
  }
}

int TakeScreenshots(TFrmAnagrafica& form, const QString& dir) {
  QDir().mkpath(dir);
  // Nobody is there to close a message box.
  int errors = 0;
  SetErrorHandler([&errors](QWidget*, const std::string& message) {
    qCritical("%s", message.c_str());
    ++errors;
  });
  form.resize(1000, 700);
  form.move(20, 20);
  form.show();
  ActivateWindow(form);
  form.EdtRagioneSociale->setFocus(Qt::OtherFocusReason);
  // The first customer: its province found, the name beside it.
  Snap(dir + "/anagrafica.png");

  // A province that does not exist.
  form.BtSuccessivo->click();
  form.BtSuccessivo->click();
  Type(*form.EdtProvincia, QStringLiteral("xy"));
  Snap(dir + "/anagrafica-non-trovato.png");
  form.BtAnnulla->click();

  // A new customer saved: the sequence, the insert and the commit in the
  // monitor.
  form.BtNuovo->click();
  Type(*form.EdtRagioneSociale, QStringLiteral("Rifugio Sassolungo S.r.l."));
  Type(*form.EdtProvincia, QStringLiteral("bz"));
  Type(*form.EdtComune, QStringLiteral("g140"));
  // The four-language dialog opens on entry; the value goes in as it
  // would leave the dialog.
  form.Clienti()
      .FieldByName("DESCRIZIONE")
      .SetAsString(UnicodeToAnsi(QStringLiteral("Rifugio‡Schutzhütte‡Refuge‡Refuge")));
  form.RgTipo->Button(1)->click();
  form.BtSalva->setFocus(Qt::TabFocusReason);
  form.BtSalva->click();
  Snap(dir + "/anagrafica-monitor.png");
  return errors == 0 ? 0 : 1;
}

}  // namespace

int main(int argc, char** argv) {
  QApplication app(argc, argv);
  QApplication::setOrganizationName(QStringLiteral("Calvora"));
  QApplication::setApplicationName(QStringLiteral("Anagrafica"));
  // The stand-in client library of this build, unless a client is named.
  if (qEnvironmentVariableIsEmpty("ORACLE_HOME")) qputenv("ORACLE_HOME", CALVORA_STANDIN_HOME);

  const QStringList args = QApplication::arguments();
  const QString screenshots = Option(args, QStringLiteral("--screenshots"));
  std::string path = Option(args, QStringLiteral("--database")).toStdString();
  std::unique_ptr<QTemporaryDir> scratch;
  if (path.empty() && !screenshots.isEmpty()) {
    scratch = std::make_unique<QTemporaryDir>();
    path = (scratch->path() + QStringLiteral("/anagrafica.db")).toStdString();
  }
  if (path.empty()) path = DefaultDatabasePath();

  // The database is made before the form exists, so that its script does
  // not fill the form's SQL monitor.
  std::unique_ptr<Exception> failure;
  try {
    EnsureDatabase(path);
  } catch (const std::exception& e) {
    failure = std::make_unique<Exception>(e.what());
  }
  TFrmAnagrafica form(AnagraficaConnectString(path));
  if (!failure) {
    try {
      form.Open();
    } catch (const std::exception& e) {
      failure = std::make_unique<Exception>(e.what());
    }
  }
  if (failure) {
    if (!screenshots.isEmpty()) {
      qCritical("%s", failure->what());
      return 1;
    }
    form.show();
    ShowError(&form, *failure);
  }
  if (!screenshots.isEmpty()) return TakeScreenshots(form, screenshots);
  form.show();
  form.EdtRagioneSociale->setFocus();
  return QApplication::exec();
}
