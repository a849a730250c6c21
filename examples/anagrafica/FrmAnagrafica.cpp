/*
 * Builds and runs the customer form. The constructor wires one session to two queries, customers
 * and places, and their data sources. BuildForm lays out the widgets and routes each button's step
 * through Run, and BindControls ties the edits to fields and lookups. Notices of data or state
 * changes on the customers restart a zero-interval timer, so ShowState refreshes labels and
 * buttons after the query's operation returns. CheckCustomer runs as BeforePost and refuses a save
 * by throwing; Delete asks Confirm first.
 */
#include "examples/anagrafica/FrmAnagrafica.h"

#include <QFontDatabase>
#include <QGridLayout>
#include <QGroupBox>
#include <QHBoxLayout>
#include <QLabel>
#include <QMessageBox>
#include <QPlainTextEdit>
#include <QPushButton>
#include <QSplitter>
#include <QTime>
#include <QTimer>
#include <QVBoxLayout>
#include <QValidator>

#include "controls/Ansi.h"
#include "controls/ErrorDisplay.h"
#include "controls/Pictures.h"
#include "controls/VkEdit.h"
#include "controls/VkRadioGroup.h"
#include "dataaccess/ora/OraQuery.h"
#include "dataaccess/ora/OraSQLMonitor.h"
#include "examples/anagrafica/AnagraficaDatabase.h"
#include "platform/Bytes.h"
#include "platform/Loading.h"

namespace calvora {

namespace {

// Provinces and towns are keyed by codes in capitals; the lookup compares
// letter case, so the edits take them as capitals whatever is typed.
class TCapitals : public QValidator {
 public:
  using QValidator::QValidator;
  // Uppercases in place and accepts everything, so no key is ever blocked. For example, "bz" typed
  // becomes "BZ".
  State validate(QString& input, int&) const override {
    input = input.toUpper();
    return Acceptable;
  }
};

QPushButton* Button(const QString& caption, QWidget* parent) {
  auto* button = new QPushButton(caption, parent);
  // The object name is "Bt" plus the caption, e.g. "BtSalva", the same as the member that holds
  // the button.
  button->setObjectName(QStringLiteral("Bt") + caption);
  return button;
}

QLabel* Hint(const QString& text, QWidget* parent) {
  auto* hint = new QLabel(text, parent);
  hint->setStyleSheet(QStringLiteral("color: #606060"));
  return hint;
}

// The places: every province with its towns, so that one data set holds the
// key of both edits of the chain (a province without towns still has its
// row).
const char kLuoghiSQL[] =
    "SELECT P.SIGLA PROVINCIA, P.NOME NOME_PROVINCIA, C.CODICE, C.NOME, C.ATTIVO\r\n"
    "FROM PROVINCE P LEFT JOIN COMUNI C ON C.PROVINCIA = P.SIGLA\r\n"
    "ORDER BY P.SIGLA, C.CODICE";

}  // namespace

TFrmAnagrafica::TFrmAnagrafica(const std::string& connectString, QWidget* parent)
    : QWidget(parent),
      session_(new TOraSession(this)),
      monitor_(new TOraSQLMonitor(this)),
      clienti_(new TOraQuery(this)),
      luoghi_(new TOraQuery(this)),
      srcClienti_(new TDataSource(this)),
      srcLuoghi_(new TDataSource(this)),
      showState_(new QTimer(this)) {
  setWindowTitle(QStringLiteral("Anagrafica clienti"));
  // True only when the Elimina button was clicked; any other way of closing the box counts as no.
  Confirm = [this](const QString& question) {
    QMessageBox box(QMessageBox::Question, windowTitle(), question, QMessageBox::NoButton, this);
    QPushButton* yes = box.addButton(QStringLiteral("Elimina"), QMessageBox::AcceptRole);
    box.addButton(QStringLiteral("Annulla"), QMessageBox::RejectRole);
    box.exec();
    return box.clickedButton() == yes;
  };

  // Every statement text the monitor reports is appended to the pane; the integer argument is
  // ignored.
  monitor_->OnSQL = [this](TOraSQLMonitor&, const std::string& text, int) { AddMonitorLine(text); };
  monitor_->SetActive(true);

  session_->SetConnectPrompt(false);
  session_->SetConnectString(connectString);
  clienti_->SetSession(session_);
  clienti_->SetSQL(
      "SELECT ID, RAGIONE_SOCIALE, PROVINCIA, COMUNE, DESCRIZIONE, TIPO\r\n"
      "FROM CLIENTI\r\n"
      "ORDER BY ID");
  clienti_->SetKeyFields("ID");
  clienti_->SetKeySequence("CLIENTI_SEQ");
  // An exception from CheckCustomer stops the post, so the query stays in edit or insert.
  clienti_->BeforePost = [this](TDataSet& dataSet) { CheckCustomer(dataSet); };
  srcClienti_->SetDataSet(clienti_);
  luoghi_->SetSession(session_);
  luoghi_->SetSQL(kLuoghiSQL);
  srcLuoghi_->SetDataSet(luoghi_);

  // BuildForm must come first: BindControls uses the edits, labels and radio group that BuildForm
  // creates.
  BuildForm();
  BindControls();

  // The state is shown once the query's operation is over, not from inside
  // its notices.
  showState_->setSingleShot(true);
  showState_->setInterval(0);
  connect(showState_, &QTimer::timeout, this, &TFrmAnagrafica::ShowState);
  // Several notices within one operation collapse into a single ShowState, because start() on a
  // running single-shot timer only restarts it.
  connect(srcClienti_, &TDataSource::DataChanged, showState_, qOverload<>(&QTimer::start));
  connect(srcClienti_, &TDataSource::StateChanged, showState_, qOverload<>(&QTimer::start));
  // Called once directly, so the buttons show the closed state before Open is called.
  ShowState();
}

TFrmAnagrafica::~TFrmAnagrafica() {
  // The queries go before their session.
  delete clienti_;
  delete luoghi_;
  delete session_;
}

void TFrmAnagrafica::Open() {
  // Places first, so the province and town lookups have their rows by the time the first customer
  // is shown.
  luoghi_->Open();
  clienti_->Open();
}

void TFrmAnagrafica::BuildForm() {
  auto* page = new QVBoxLayout(this);
  auto* splitter = new QSplitter(Qt::Vertical, this);
  page->addWidget(splitter);

  auto* top = new QWidget(splitter);
  auto* topLayout = new QVBoxLayout(top);
  topLayout->setContentsMargins(0, 0, 0, 0);
  auto* record = new QGroupBox(QStringLiteral("Cliente"), top);
  auto* grid = new QGridLayout(record);
  // Column 1 takes the spare width; column 0 holds only the captions.
  grid->setColumnStretch(1, 1);
  topLayout->addWidget(record);

  // A caption, the control and what follows it on the same line.
  auto row = [&](int at, const QString& caption, QWidget* control, int width,
                 std::initializer_list<QWidget*> after = {}) {
    grid->addWidget(new QLabel(caption, record), at, 0);
    auto* line = new QHBoxLayout;
    control->setFixedWidth(width);
    line->addWidget(control);
    for (QWidget* w : after)
      line->addWidget(w);
    // The trailing stretch keeps the fixed-width control and what follows it at the left edge.
    line->addStretch();
    grid->addLayout(line, at, 1);
  };
  EdtId = new TVkEdit(record);
  EdtRagioneSociale = new TVkEdit(record);
  EdtProvincia = new TVkEdit(record);
  EdtComune = new TVkEdit(record);
  EdtDescrizione = new TVkEdit(record);
  RgTipo = new TVkRadioGroup(record);
  LblProvincia = new QLabel(record);
  LblProvincia->setObjectName(QStringLiteral("LblProvincia"));
  LblProvincia->setMinimumWidth(130);
  QFont bold = LblProvincia->font();
  bold.setBold(true);
  LblProvincia->setFont(bold);

  row(0, QStringLiteral("Codice"), EdtId, 80,
      {Hint(QStringLiteral("dalla sequenza CLIENTI_SEQ al salvataggio"), record)});
  row(1, QStringLiteral("Ragione sociale"), EdtRagioneSociale, 320);
  row(2, QStringLiteral("Provincia"), EdtProvincia, 50,
      {LblProvincia,
       Hint(QStringLiteral("controllo normale: Locate sui luoghi, il nome nell'etichetta"),
            record)});
  row(3, QStringLiteral("Comune"), EdtComune, 70,
      {Hint(QStringLiteral("controllo veloce (FastRevalidate): una query con la chiave "
                           "PROVINCIA;CODICE, solo comuni attivi"),
            record)});
  row(4, QStringLiteral("Descrizione"), EdtDescrizione, 360,
      {Hint(QStringLiteral("quattro lingue: il dialogo si apre entrando"), record)});
  RgTipo->setTitle(QStringLiteral("Tipo"));
  grid->addWidget(RgTipo, 5, 0, 1, 2);

  auto* moves = new QHBoxLayout;
  BtPrimo = Button(QStringLiteral("Primo"), top);
  BtPrecedente = Button(QStringLiteral("Precedente"), top);
  BtSuccessivo = Button(QStringLiteral("Successivo"), top);
  BtUltimo = Button(QStringLiteral("Ultimo"), top);
  LblPosizione = new QLabel(top);
  for (QPushButton* b : {BtPrimo, BtPrecedente, BtSuccessivo, BtUltimo})
    moves->addWidget(b);
  moves->addSpacing(12);
  moves->addWidget(LblPosizione);
  moves->addStretch();
  topLayout->addLayout(moves);

  auto* changes = new QHBoxLayout;
  BtNuovo = Button(QStringLiteral("Nuovo"), top);
  BtSalva = Button(QStringLiteral("Salva"), top);
  BtSalva->setIcon(ConfirmPicture());
  BtAnnulla = Button(QStringLiteral("Annulla"), top);
  BtAnnulla->setIcon(CancelPicture());
  BtElimina = Button(QStringLiteral("Elimina"), top);
  LblStato = new QLabel(top);
  for (QPushButton* b : {BtNuovo, BtSalva, BtAnnulla, BtElimina})
    changes->addWidget(b);
  changes->addSpacing(12);
  changes->addWidget(LblStato);
  changes->addStretch();
  topLayout->addLayout(changes);

  splitter->addWidget(top);
  splitter->addWidget(BuildMonitor());
  // Extra height when the window grows goes to the monitor pane at index 1.
  splitter->setStretchFactor(1, 1);

  const std::pair<QPushButton*, std::function<void()>> steps[] = {
      {BtPrimo, [this] { clienti_->First(); }},
      {BtPrecedente, [this] { clienti_->Prior(); }},
      {BtSuccessivo, [this] { clienti_->Next(); }},
      {BtUltimo, [this] { clienti_->Last(); }},
      {BtNuovo,
       [this] {
         clienti_->Append();
         // After Append the query is inserting; focus skips to the company name because ID is
         // read-only.
         EdtRagioneSociale->setFocus(Qt::OtherFocusReason);
       }},
      {BtSalva, [this] { clienti_->Post(); }},
      {BtAnnulla, [this] { clienti_->Cancel(); }},
      {BtElimina, [this] { Delete(); }},
  };
  for (const auto& [button, step] : steps)
    connect(button, &QPushButton::clicked, this, [this, step = step] { Run(step); });
}

QWidget* TFrmAnagrafica::BuildMonitor() {
  auto* pane = new QGroupBox(QStringLiteral("Monitor SQL"));
  auto* layout = new QVBoxLayout(pane);
  MMonitor = new QPlainTextEdit(pane);
  MMonitor->setObjectName(QStringLiteral("MMonitor"));
  MMonitor->setReadOnly(true);
  // Keeps at most 2000 lines by dropping the oldest, so a long session does not grow the pane
  // without limit.
  MMonitor->setMaximumBlockCount(2000);
  MMonitor->setFont(QFontDatabase::systemFont(QFontDatabase::FixedFont));
  MMonitor->setMinimumHeight(160);
  layout->addWidget(MMonitor);
  return pane;
}

void TFrmAnagrafica::BindControls() {
  TLoadingScope loading{EdtId, EdtRagioneSociale, EdtProvincia, EdtComune, EdtDescrizione, RgTipo};
  // The province before the town: the town's key reads the province's
  // text, which a move of the customers must have changed first.
  const struct {
    TVkEdit* edit;
    const char* field;
    bool mandatory;
  } edits[] = {{EdtId, "ID", false},
               {EdtRagioneSociale, "RAGIONE_SOCIALE", true},
               {EdtProvincia, "PROVINCIA", true},
               {EdtComune, "COMUNE", true},
               {EdtDescrizione, "DESCRIZIONE", true}};
  for (const auto& e : edits) {
    // Only the province and town are lookups: they validate as they change, against srcLuoghi_.
    // Validation is off for every other edit.
    const bool lookup = e.edit == EdtProvincia || e.edit == EdtComune;
    e.edit->setObjectName(QStringLiteral("Edt") + QString::fromLatin1(e.field));
    if (e.edit == EdtProvincia) {
      e.edit->SetShowLabel(LblProvincia);
      e.edit->SetShowField("NOME_PROVINCIA");
    }
    e.edit->SetMandatory(e.mandatory);
    e.edit->SetDataSource(srcClienti_);
    e.edit->SetDataField(e.field);
    if (lookup) {
      e.edit->SetLookupSource(srcLuoghi_);
      // The province matches the places' PROVINCIA column and the town their CODICE. The
      // NOME_PROVINCIA of the matched row fills LblProvincia.
      e.edit->SetLookupField(e.edit == EdtProvincia ? "PROVINCIA" : "CODICE");
    }
    e.edit->SetValidateOnChange(lookup);
    e.edit->SetValidateOnExit(false);
    if (e.edit == EdtComune) e.edit->SetMasterEdit(EdtProvincia);
    e.edit->SetEnabledValidation(lookup);
    e.edit->SetIsInsert(false);
    // Only the town's lookup is filtered, to rows whose ATTIVO is 'S'.
    if (e.edit == EdtComune) e.edit->SetFilter("ATTIVO = 'S'");
    e.edit->SetFiltered(e.edit == EdtComune);
  }
  EdtDescrizione->SetMultiLanguage(true);
  EdtDescrizione->SetMultiLangSetting("0S1N2N3N0");
  EdtComune->SetFastRevalidate(true);

  RgTipo->SetItems({QStringLiteral("Persona fisica"), QStringLiteral("Società"),
                    QStringLiteral("Ente non commerciale")});
  RgTipo->SetColumns(3);
  // Values pair with items by position, so the second button (Società) stores S in TIPO.
  RgTipo->SetValues({"F", "S", "E"});
  RgTipo->SetDataSource(srcClienti_);
  RgTipo->SetDataField("TIPO");

  // The key is the sequence's: shown, never typed.
  EdtId->setReadOnly(true);
  for (TVkEdit* code : {EdtProvincia, EdtComune})
    code->setValidator(new TCapitals(this));
}

void TFrmAnagrafica::Run(const std::function<void()>& step) {
  // ShowState runs directly afterwards, even when the step failed and GuardHandler showed the
  // error. This keeps the buttons in line with whatever state the step left.
  GuardHandler(this, step);
  ShowState();
}

void TFrmAnagrafica::Delete() {
  // Returns without asking when the set is closed or empty.
  if (!clienti_->Active() || clienti_->IsEmpty()) return;
  const QString name = AnsiToUnicode(clienti_->FieldByName("RAGIONE_SOCIALE").AsString());
  // With Confirm empty the deletion goes ahead unasked; a "no" leaves the record as it is.
  if (Confirm && !Confirm(QStringLiteral("Eliminare il cliente \"%1\"?").arg(name))) return;
  clienti_->Delete();
}

void TFrmAnagrafica::CheckCustomer(TDataSet& dataSet) {
  const std::pair<const char*, const char*> required[] = {{"RAGIONE_SOCIALE", "Ragione sociale"},
                                                          {"PROVINCIA", "Provincia"},
                                                          {"COMUNE", "Comune"},
                                                          {"DESCRIZIONE", "Descrizione"},
                                                          {"TIPO", "Tipo"}};
  // Blank fields are reported in list order, so an empty Ragione sociale is named before an empty
  // Provincia.
  for (const auto& [field, caption] : required)
    if (IsBlank(dataSet.FieldByName(field).AsString()))
      throw EAnagraficaError(std::string("Il campo \"") + caption + "\" \xE8 obbligatorio");
  // Checked again here: a province changed after the town leaves the town's
  // last outcome behind.
  const std::string provincia = Trim(EdtProvincia->Text());
  if (!EdtProvincia->ValidateLookup())
    throw EAnagraficaError("Provincia non trovata: " + provincia);
  if (!EdtComune->ValidateLookup())
    throw EAnagraficaError("Comune " + Trim(EdtComune->Text()) +
                           " non trovato tra i comuni attivi della provincia " + provincia);
}

void TFrmAnagrafica::ShowState() {
  const bool open = clienti_->Active();
  const TDataSetState state = clienti_->State();
  const bool inserting = state == dsInsert;
  const bool editing = state == dsEdit || inserting;
  // When the set is closed, the count and the position are 0. While inserting, the new row has no
  // position, so recNo stays 0.
  const int count = open ? clienti_->RecordCount() : 0;
  const int recNo = open && !inserting ? clienti_->RecNo() : 0;
  LblPosizione->setText(!open        ? QStringLiteral("Archivio chiuso")
                        : inserting  ? QStringLiteral("Nuovo cliente")
                        : count == 0 ? QStringLiteral("Nessun cliente")
                                     : QStringLiteral("Cliente %1 di %2").arg(recNo).arg(count));
  // While browsing, First and Prior need a record before the current one and Next and Last need
  // one after it. At 1 of 3 the first pair is off; at 3 of 3 the second pair is off. While
  // inserting, any existing customer enables all four.
  BtPrimo->setEnabled(open && (inserting ? count > 0 : recNo > 1));
  BtPrecedente->setEnabled(BtPrimo->isEnabled());
  BtSuccessivo->setEnabled(open && (inserting ? count > 0 : recNo < count));
  BtUltimo->setEnabled(BtSuccessivo->isEnabled());
  BtNuovo->setEnabled(open);
  BtSalva->setEnabled(editing);
  BtAnnulla->setEnabled(editing);
  // Nothing to delete while inserting or on an empty set.
  BtElimina->setEnabled(open && !inserting && count > 0);
  LblStato->setText(
      !open       ? QString()
      : inserting ? QStringLiteral("Nuovo cliente: Salva lo registra, Annulla lo scarta")
      : editing   ? QStringLiteral("Modifica in corso: Salva la registra, Annulla la scarta")
                  : QStringLiteral("Consultazione"));
}

void TFrmAnagrafica::AddMonitorLine(const std::string& text) {
  QString line = AnsiToUnicode(text);
  // CRLF is replaced first, then any lone CR, so a "\r\n" line end gives one newline, not two.
  line.replace(QStringLiteral("\r\n"), QStringLiteral("\n"));
  line.replace(QLatin1Char('\r'), QLatin1Char('\n'));
  // Each entry is stamped with the local time, e.g. "14:05:09  SELECT ...".
  MMonitor->appendPlainText(QTime::currentTime().toString(QStringLiteral("HH:mm:ss  ")) + line);
}

}  // namespace calvora
