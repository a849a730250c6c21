// The control gallery: the controls of the library at work on one form of
// two pages, "Controlli" (the controls on their own) and "Archivio" (the
// same controls browsing a table of a database).
//
//   calvora_gallery                   the form, for trying the controls
//   calvora_gallery --connect U/P@DB  "Archivio" browses CLIENTI of that
//                                     database; without it, of a stand-in
//                                     database made in a temporary folder
//   calvora_gallery --screenshots DIR also saves pictures of both pages
//                                     ("Archivio" browsing and editing) and
//                                     of the four-language dialog below and
//                                     above its edit, then quits (needs a
//                                     real display, e.g. Xvfb)
//
// The form is built as a stored form would load it: each control's
// properties are assigned in their declared order inside a loading scope.
// Without ORACLE_HOME the stand-in client library of the build is used.
#include <QApplication>
#include <QDir>
#include <QGridLayout>
#include <QGroupBox>
#include <QKeyEvent>
#include <QLabel>
#include <QPushButton>
#include <QScreen>
#include <QTabBar>
#include <QTabWidget>
#include <QTimer>
#include <QVBoxLayout>
#include <QWidget>
#include <functional>

#include "controls/Ansi.h"
#include "controls/FrmDlgEdit.h"
#include "controls/VkEdit.h"
#include "controls/VkRadioGroup.h"
#include "examples/common/Screenshots.h"
#include "examples/gallery/FrmArchivio.h"
#include "examples/gallery/StoredText.h"
#include "platform/Loading.h"

using namespace calvora;

namespace {

class TFrmGallery : public QWidget {
 public:
  explicit TFrmGallery(const std::string& connectString) {
    setWindowTitle(QStringLiteral("Calvora - Galleria dei controlli"));
    auto* layout = new QVBoxLayout(this);
    PcPagine = new QTabWidget(this);
    layout->addWidget(PcPagine);
    TsControlli = new QWidget(PcPagine);
    PcPagine->addTab(TsControlli, QStringLiteral("Controlli"));
    FrmArchivio = new TFrmArchivio(connectString, PcPagine);
    PcPagine->addTab(FrmArchivio, QStringLiteral("Archivio"));
    BuildControlli(TsControlli);
  }

  void BuildControlli(QWidget* page) {
    auto* grid = new QGridLayout(page);

    grid->addWidget(new QLabel(QStringLiteral("Ragione sociale (obbligatoria)")), 0, 0);
    EdtRagione = new TVkEdit(page);
    EdtRagione->setObjectName(QStringLiteral("EdtRagione"));
    grid->addWidget(EdtRagione, 0, 1);

    grid->addWidget(new QLabel(QStringLiteral("Descrizione (quattro lingue)")), 1, 0);
    EdtDescrizione = new TVkEdit(page);
    EdtDescrizione->setObjectName(QStringLiteral("EdtDescrizione"));
    EdtDescrizione->setMinimumWidth(360);
    grid->addWidget(EdtDescrizione, 1, 1);

    RgTipo = new TVkRadioGroup(page);
    RgTipo->setTitle(QStringLiteral("Tipo di soggetto"));
    grid->addWidget(RgTipo, 2, 0, 1, 2);

    auto* stored = new QGroupBox(QStringLiteral("Valori come verrebbero memorizzati"), page);
    auto* storedLayout = new QVBoxLayout(stored);
    LblStored = new QLabel(stored);
    LblStored->setTextFormat(Qt::RichText);
    LblStored->setWordWrap(true);
    storedLayout->addWidget(LblStored);
    grid->addWidget(stored, 3, 0, 1, 2);

    auto* hint = new QLabel(
        QStringLiteral("Entrando nella descrizione, o con un doppio clic, si apre il dialogo "
                       "delle quattro lingue: l'italiano è obbligatorio (\"0S\"). "
                       "Esc o \"Annulla\" lasciano i testi come erano."),
        page);
    hint->setWordWrap(true);
    grid->addWidget(hint, 4, 0, 1, 2);

    {
      TLoadingScope loading{EdtRagione, EdtDescrizione, RgTipo};
      EdtRagione->SetMandatory(true);
      EdtRagione->SetValidateOnChange(false);
      EdtRagione->SetValidateOnExit(false);
      EdtRagione->SetEnabledValidation(false);
      EdtRagione->SetIsInsert(false);
      EdtRagione->SetFiltered(false);

      EdtDescrizione->SetText(
          std::string("Casa\x87Haus\x87"
                      "C\xEBsa\x87Maison"));
      EdtDescrizione->SetMandatory(true);
      EdtDescrizione->SetValidateOnChange(false);
      EdtDescrizione->SetValidateOnExit(false);
      EdtDescrizione->SetEnabledValidation(false);
      EdtDescrizione->SetIsInsert(false);
      EdtDescrizione->SetFiltered(false);
      EdtDescrizione->SetMultiLanguage(true);
      EdtDescrizione->SetMultiLangSetting("0S1N2N3N0");

      RgTipo->SetItems({QStringLiteral("Persona fisica"), QStringLiteral("Società"),
                        QStringLiteral("Ente non commerciale")});
      RgTipo->SetColumns(3);
      RgTipo->SetItemIndex(0);
      RgTipo->SetValues({"F", "S", "E"});
      RgTipo->SetDataField("TIPO_SOGGETTO");
    }
    // A loaded multi-language edit starts empty; the program gives it its
    // value afterwards, as it would from its data set.
    EdtDescrizione->SetText(
        std::string("Casa\x87Haus\x87"
                    "C\xEBsa\x87Maison"));

    // What a data link follows: the value and Valid of each edit.
    for (TVkEdit* edit : {EdtRagione, EdtDescrizione}) {
      connect(edit, &TVkEdit::valueChanged, this, &TFrmGallery::ShowStored);
      connect(edit, &TVkEdit::validChanged, this, &TFrmGallery::ShowStored);
    }
    connect(RgTipo, &TVkRadioGroup::OnChange, this, &TFrmGallery::ShowStored);
    ShowStored();
  }

  void ShowStored() {
    auto missing = [](const TVkEdit* edit) {
      return edit->Valid() ? QString() : QStringLiteral(" <i>(manca)</i>");
    };
    LblStored->setText(QStringLiteral("Ragione sociale: %1%2<br>Descrizione: %3%4<br>Tipo: %5")
                           .arg(StoredText(EdtRagione->Text()), missing(EdtRagione),
                                StoredText(EdtDescrizione->Text()), missing(EdtDescrizione),
                                StoredText(RgTipo->SelectedValue())));
  }

  QTabWidget* PcPagine;
  QWidget* TsControlli;
  TFrmArchivio* FrmArchivio;
  TVkEdit* EdtRagione;
  TVkEdit* EdtDescrizione;
  TVkRadioGroup* RgTipo;
  QLabel* LblStored;
};

// Opens the dialog through the edit's focus entry, saves a picture while it
// is open, then cancels it.
void SnapDialog(TFrmGallery& form, const QString& file) {
  QTimer::singleShot(300, [file] {
    SaveScreen(file);
    if (FormDlgEdit()) FormDlgEdit()->done(TFormDlgEdit::mrCancel);
  });
  form.EdtDescrizione->setFocus(Qt::TabFocusReason);
}

int TakeScreenshots(TFrmGallery& form, const QString& dir) {
  QDir().mkpath(dir);
  QRect screen = QApplication::primaryScreen()->geometry();
  form.move(40, 40);
  form.show();
  ActivateWindow(form);
  form.EdtRagione->setFocus(Qt::OtherFocusReason);
  QTimer::singleShot(400, [&form, dir, screen] {
    SaveScreen(dir + "/gallery.png");
    SnapDialog(form, dir + "/dialog-below.png");
    ActivateWindow(form);
    form.EdtRagione->setFocus(Qt::TabFocusReason);
    // The edit near the bottom of the screen: no room below for the dialog.
    int editTop = form.EdtDescrizione->mapTo(&form, QPoint(0, 0)).y();
    form.move(40, screen.height() - 90 - editTop);
    QTimer::singleShot(400, [&form, dir] {
      ActivateWindow(form);
      SnapDialog(form, dir + "/dialog-above.png");
      // The browsing page, on its second record.
      form.move(40, 40);
      ActivateWindow(form);
      form.PcPagine->tabBar()->setFocus();
      form.PcPagine->setCurrentWidget(form.FrmArchivio);
      form.FrmArchivio->BtSuccessivo->click();
      form.FrmArchivio->EdtNome->setFocus(Qt::TabFocusReason);
      QTimer::singleShot(400, [&form, dir] {
        SaveScreen(dir + "/archivio.png");
        // Typing puts the record into edit state.
        TVkEdit* citta = form.FrmArchivio->EdtCitta;
        citta->setFocus(Qt::TabFocusReason);
        citta->end(false);
        for (QChar c : QStringLiteral(" centro")) {
          QKeyEvent key(QEvent::KeyPress, 0, Qt::NoModifier, QString(c));
          QApplication::sendEvent(citta, &key);
        }
        QTimer::singleShot(400, [dir] {
          SaveScreen(dir + "/archivio-modifica.png");
          QApplication::quit();
        });
      });
    });
  });
  return QApplication::exec();
}

}  // namespace

int main(int argc, char** argv) {
  QApplication app(argc, argv);
  // The stand-in client library of this build, unless a client is named.
  if (qEnvironmentVariableIsEmpty("ORACLE_HOME")) qputenv("ORACLE_HOME", CALVORA_STANDIN_HOME);
  const QStringList args = QApplication::arguments();
  int connectAt = int(args.indexOf(QStringLiteral("--connect")));
  std::string connectString;
  if (connectAt >= 0 && connectAt + 1 < args.size())
    connectString = UnicodeToAnsi(args[connectAt + 1]);
  TFrmGallery form(connectString);
  int at = int(args.indexOf(QStringLiteral("--screenshots")));
  if (at >= 0 && at + 1 < args.size()) return TakeScreenshots(form, args[at + 1]);
  form.show();
  form.EdtRagione->setFocus();
  return QApplication::exec();
}
