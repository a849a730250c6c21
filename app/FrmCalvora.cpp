/*
 * A fixed-size dialog window built in code, where choosing two files and pressing "Esegui" merges
 * them into a third list that "Salva Risultato" writes out. BuildLayout places every control by
 * pixel and connects each button to its slot. The "..." slots run a TFileDialog and copy the name
 * it remembers into the read-only path field; BtEseguiClick reads those fields back, loads the
 * panes, merges them and enables "Salva Risultato". Files are reached only through the FileSystem
 * given to the constructor, dialogs through its FileDialogRunner, and the merge and save handlers
 * run inside Guarded, so that an error reaches errorDisplay_ rather than Qt.
 */
#include "app/FrmCalvora.h"

#include <QFile>
#include <QFrame>
#include <QKeyEvent>
#include <QLabel>
#include <QLineEdit>
#include <QMessageBox>
#include <QPushButton>
#include <algorithm>

#include "app/MergeFiles.h"
#include "controls/VkEdit.h"
#include "platform/Exception.h"
#include "platform/Loading.h"

namespace calvora {

namespace {

// Chosen names without an extension get "SQL", so "dati" becomes "dati.SQL"; the first dialog
// starts at the relative name "770.txt".
const FileDialogSettings kVantorDialog{QStringLiteral("Apertura file 770 di Vantor"),
                                       QStringLiteral("File testo (*.txt)|*.TXT"),
                                       QStringLiteral("770.txt"), QStringLiteral("SQL"), false};
// Differs from the Vantor dialog only in its title.
const FileDialogSettings kQueldaDialog{QStringLiteral("Apertura file 770 di Quelda"),
                                       kVantorDialog.filter, kVantorDialog.initialFileName,
                                       kVantorDialog.defaultExt, false};
// The initial name has no extension, so confirming it unchanged saves to "770Completo.TXT".
const FileDialogSettings kSaveDialog{QStringLiteral("Salva file Completo 770"),
                                     QStringLiteral("File di testo (*.txt)|*.TXT"),
                                     QStringLiteral("770Completo"), QStringLiteral("TXT"), true};

// The layout names Windows fonts; where one is missing the nearest look-alike
// that a Linux desktop usually has takes its place.
QFont MakeFont(QStringList families, int pixelSize, bool bold) {
  // The fallbacks go after the requested families, which Qt tries first, in list order.
  families << QStringLiteral("DejaVu Sans") << QStringLiteral("Sans Serif");
  QFont font;
  font.setFamilies(families);
  // Pixel size, so that text keeps its size relative to the layout's pixel geometry.
  font.setPixelSize(pixelSize);
  font.setBold(bold);
  return font;
}

QFont SansSerifFont() {
  return MakeFont({QStringLiteral("MS Sans Serif"), QStringLiteral("Microsoft Sans Serif"),
                   QStringLiteral("Liberation Sans"), QStringLiteral("Nimbus Sans")},
                  11, false);
}

QFrame* MakePanel(QWidget* parent, const QRect& geometry) {
  auto* panel = new QFrame(parent);
  panel->setFrameStyle(QFrame::Panel | QFrame::Raised);
  panel->setLineWidth(1);
  panel->setGeometry(geometry);
  return panel;
}

QPushButton* MakeButton(QWidget* parent, const QString& caption, const QRect& geometry) {
  auto* button = new QPushButton(caption, parent);
  button->setGeometry(geometry);
  return button;
}

// A button of the right-hand panel, as wide as its caption needs in the
// font at hand (the layout's widths were measured with "MS Sans Serif"),
// never narrower than laid out, and inside the panel.
QPushButton* MakePanelButton(QFrame* panel, const QString& caption, const QRect& geometry) {
  QPushButton* button = MakeButton(panel, caption, geometry);
  // With contents from x 1 to 87 and a laid-out left 5 and width 81: a 70-pixel caption keeps
  // width 81 and left min(5, 88 - 81) = 5; a 95-pixel one gets width 95 and left min(5, 88 - 95) =
  // -7, raised to 1.
  int width = std::max(geometry.width(), button->sizeHint().width());
  int left = std::min(geometry.left(), panel->contentsRect().right() + 1 - width);
  button->setGeometry(std::max(panel->contentsRect().left(), left), geometry.top(), width,
                      geometry.height());
  return button;
}

// A read-only path field: every check of the edit off. It only shows the
// path that the window puts into it and gives it back.
TVkEdit* MakePathField(QWidget* parent, const QRect& geometry) {
  auto* field = new TVkEdit(parent);
  {
    TLoadingScope loading{field};
    field->setGeometry(geometry);
    field->setFont(MakeFont({QStringLiteral("Tahoma"), QStringLiteral("DejaVu Sans")}, 11, true));
    field->SetMaxLength(100);
    field->setReadOnly(true);
    field->setFocusPolicy(Qt::ClickFocus);  // not a tab stop
    field->SetMandatory(false);
    field->SetValidateOnChange(false);
    field->SetValidateOnExit(false);
    field->SetEnabledValidation(false);
    field->SetIsInsert(false);
    field->SetFiltered(false);
  }
  // White base and navy text, whatever colours the style gives a read-only field.
  QPalette palette = field->palette();
  palette.setColor(QPalette::Base, Qt::white);
  palette.setColor(QPalette::Text, QColor(0x00, 0x00, 0x80));  // navy
  field->setPalette(palette);
  return field;
}

}  // namespace

// Compares UTF-16 units by code, so "\t C:\dati\770.txt \r\n" becomes "C:\dati\770.txt", while a
// no-break space at either end stays. An all-blank text gives an empty string.
QString TrimControl(const QString& text) {
  qsizetype begin = 0, end = text.size();
  while (begin < end && text[begin].unicode() <= 32)
    ++begin;
  while (end > begin && text[end - 1].unicode() <= 32)
    --end;
  return text.mid(begin, end - begin);
}

// Windows paths are built from UTF-16 so that any character survives; elsewhere the text becomes
// the bytes Qt uses for file names.
std::filesystem::path PathFromText(const QString& text) {
#ifdef _WIN32
  return std::filesystem::path(text.toStdWString());
#else
  return std::filesystem::path(QFile::encodeName(text).toStdString());
#endif
}

TFrmCalvora::TFrmCalvora(FileSystem& fs, FileDialogRunner& dialogs, QWidget* parent)
    : QDialog(parent),
      LoadtxtVantor(kVantorDialog, dialogs),
      LoadtxtQuelda(kQueldaDialog, dialogs),
      SaveLog(kSaveDialog, dialogs),
      fs_(fs) {
  // Each pane starts with one line holding its own name; a pane that Esegui cannot load keeps that
  // line, or what an earlier run loaded, and is merged as it is.
  MFileVantor.Add("MFileVantor");
  MFileQuelda.Add("MFileQuelda");
  MFileMerge.Add("MFileMerge");
  errorDisplay_ = [this](const QString& message) {
    QMessageBox::critical(this, QStringLiteral("Calvora"), message);
  };
  BuildLayout();
}

TFrmCalvora::~TFrmCalvora() = default;

void TFrmCalvora::BuildLayout() {
  setObjectName(QStringLiteral("FrmCalvora"));
  setWindowTitle(QStringLiteral("Calvora - Utilità di accodamento file 770"));
  // Dialog frame: fixed size, a close box and no minimise or maximise box.
  setWindowFlags(Qt::Dialog | Qt::CustomizeWindowHint | Qt::WindowTitleHint |
                 Qt::WindowCloseButtonHint | Qt::MSWindowsFixedSizeDialogHint);
  // The two panels below, 554 and 89 pixels wide, fill the 643-pixel width exactly and the full
  // 230-pixel height.
  setFixedSize(643, 230);
  move(192, 107);
  setFont(SansSerifFont());
  setAutoFillBackground(true);
  setBackgroundRole(QPalette::Button);  // the button-face colour
  setSizeGripEnabled(false);

  PContainer = MakePanel(this, QRect(0, 0, 554, 230));
  PPulsanti = MakePanel(this, QRect(554, 0, 89, 230));

  lMsgArea = new QLabel(
      QStringLiteral(
          "Premere Esegui per selezionare il file 770 di Vantor e di Quelda, oppure Esci "
          "per terminare..."),
      PContainer);
  lMsgArea->setGeometry(1, 1, 552, 136);
  lMsgArea->setAlignment(Qt::AlignCenter);
  lMsgArea->setWordWrap(true);
  lMsgArea->setFrameStyle(QFrame::Panel | QFrame::Raised);
  lMsgArea->setLineWidth(1);
  lMsgArea->setFont(MakeFont({QStringLiteral("Century Gothic"), QStringLiteral("URW Gothic"),
                              QStringLiteral("TeX Gyre Adventor")},
                             27, true));
  lMsgArea->setForegroundRole(QPalette::WindowText);

  Label1 = new QLabel(QStringLiteral("Tracciato Vantor"), PContainer);
  Label1->move(20, 141);
  Label1->adjustSize();
  EdtDesPathVantor = MakePathField(PContainer, QRect(19, 153, 495, 21));
  EdtDesPathVantor->setObjectName(QStringLiteral("EdtDesPathVantor"));

  const QFont buttonFont =
      MakeFont({QStringLiteral("Arial"), QStringLiteral("Liberation Sans")}, 11, true);
  BtnSelFileVantor = MakeButton(PContainer, QStringLiteral("..."), QRect(516, 153, 25, 21));
  BtnSelFileVantor->setFont(buttonFont);

  Label2 = new QLabel(QStringLiteral("Tracciato Quelda"), PContainer);
  Label2->move(20, 183);
  Label2->adjustSize();
  EdtDesPathQuelda = MakePathField(PContainer, QRect(19, 197, 495, 21));
  EdtDesPathQuelda->setObjectName(QStringLiteral("EdtDesPathQuelda"));
  BtnSelFileQuelda = MakeButton(PContainer, QStringLiteral("..."), QRect(516, 197, 25, 21));
  BtnSelFileQuelda->setFont(buttonFont);

  BtEsci = MakePanelButton(PPulsanti, QStringLiteral("Esci"), QRect(5, 32, 81, 25));
  BtEsegui = MakePanelButton(PPulsanti, QStringLiteral("Esegui"), QRect(5, 72, 81, 25));
  BtSalva = MakePanelButton(PPulsanti, QStringLiteral("Salva Risultato"), QRect(5, 112, 81, 25));
  // Enter presses "Esegui", since keyPressEvent passes every key but Escape on to QDialog.
  BtEsegui->setDefault(true);
  // Stays disabled until the first "Esegui" has run through without an error.
  BtSalva->setEnabled(false);

  for (QPushButton* button : {BtnSelFileVantor, BtnSelFileQuelda, BtEsci, BtEsegui, BtSalva})
    button->setFocusPolicy(Qt::StrongFocus);
  // The path fields take focus only by click, so Tab cycles through the five buttons alone, in
  // this order.
  setTabOrder(BtnSelFileVantor, BtnSelFileQuelda);
  setTabOrder(BtnSelFileQuelda, BtEsegui);
  setTabOrder(BtEsegui, BtEsci);
  setTabOrder(BtEsci, BtSalva);

  connect(BtnSelFileVantor, &QPushButton::clicked, this, &TFrmCalvora::BtnSelFileVantorClick);
  connect(BtnSelFileQuelda, &QPushButton::clicked, this, &TFrmCalvora::BtnSelFileQueldaClick);
  connect(BtEsegui, &QPushButton::clicked, this, &TFrmCalvora::BtEseguiClick);
  connect(BtSalva, &QPushButton::clicked, this, &TFrmCalvora::BtSalvaClick);
  connect(BtEsci, &QPushButton::clicked, this, &TFrmCalvora::BtEsciClick);
}

void TFrmCalvora::SetErrorDisplay(std::function<void(const QString&)> display) {
  errorDisplay_ = std::move(display);
}

// Exception is caught first and its message read as UTF-8; bad_alloc must come before
// std::exception, from which it derives, to get its own message.
void TFrmCalvora::Guarded(const std::function<void()>& handler) {
  try {
    handler();
  } catch (const Exception& error) {
    errorDisplay_(QString::fromUtf8(error.Message().c_str()));
  } catch (const std::bad_alloc&) {
    errorDisplay_(QStringLiteral("Out of memory"));
  } catch (const std::exception& error) {
    // Nothing may unwind through Qt's event loop.
    errorDisplay_(QString::fromLocal8Bit(error.what()));
  }
}

void TFrmCalvora::keyPressEvent(QKeyEvent* event) {
  // Escape does not close this window; only "Esci" and the close box do.
  if (event->key() == Qt::Key_Escape) {
    event->accept();
    return;
  }
  QDialog::keyPressEvent(event);
}

// The result of Execute is not checked: after a cancel FileName() is the remembered name, on first
// use the relative "770.txt", and it goes into the field all the same.
void TFrmCalvora::BtnSelFileVantorClick() {
  LoadtxtVantor.Execute(this);
  EdtDesPathVantor->setText(LoadtxtVantor.FileName());
}

void TFrmCalvora::BtnSelFileQueldaClick() {
  LoadtxtQuelda.Execute(this);
  EdtDesPathQuelda->setText(LoadtxtQuelda.FileName());
}

// Copied, not mapped, since a pane lives as long as the window. An empty field or a missing file
// leaves the pane as it was; a failed read throws to Guarded.
void TFrmCalvora::LoadPane(QLineEdit* field, LineList& pane) {
  const QString text = TrimControl(field->text());
  if (text.isEmpty()) return;
  const std::filesystem::path path = PathFromText(text);
  if (fs_.FileExists(path)) pane.LoadFromFile(fs_, path);
}

void TFrmCalvora::MergeFiles() {
  // Qualified, because this member's name hides the namespace function.
  calvora::MergeFiles(MFileVantor, MFileQuelda, MFileMerge);
}

void TFrmCalvora::BtEseguiClick() {
  // Vantor is loaded before Quelda; an error in either skips the rest, so Quelda is not read and
  // "Salva Risultato" keeps its state.
  Guarded([this] {
    LoadPane(EdtDesPathVantor, MFileVantor);
    LoadPane(EdtDesPathQuelda, MFileQuelda);
    MergeFiles();
    BtSalva->setEnabled(true);
  });
}

void TFrmCalvora::BtSalvaClick() {
  Guarded([this] {
    // A cancelled save writes nothing: the remembered name may belong to a
    // file the user did not choose this time.
    if (!SaveLog.Execute(this)) return;
    // The name now carries the default extension when the user gave none.
    MFileMerge.SaveToFile(fs_, PathFromText(SaveLog.FileName()));
  });
}

void TFrmCalvora::BtEsciClick() {
  close();
}

}  // namespace calvora
