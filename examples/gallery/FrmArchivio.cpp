#include "examples/gallery/FrmArchivio.h"

#include <QGridLayout>
#include <QGroupBox>
#include <QHBoxLayout>
#include <QLabel>
#include <QPushButton>
#include <QTimer>
#include <QVBoxLayout>

#include "controls/Ansi.h"
#include "controls/ErrorDisplay.h"
#include "controls/Pictures.h"
#include "controls/VkEdit.h"
#include "controls/VkRadioGroup.h"
#include "dataaccess/ora/OraQuery.h"
#include "examples/gallery/StoredText.h"
#include "platform/Loading.h"
#include "testing/StandIn.h"

namespace calvora {

namespace {

// Windows-1252 bytes, as the database holds them: 0x87 joins the
// languages (Italian, German, Ladin, French), 0xEB is "ë".
const char kClienti[] =
    "CREATE TABLE CLIENTI(ID NUMBER(9) NOT NULL PRIMARY KEY, NOME VARCHAR2(40),"
    " CITTA VARCHAR2(30), DESCRIZIONE VARCHAR2(200), TIPO CHAR(1));"
    "INSERT INTO CLIENTI VALUES(1, 'Rossi Mario', 'Bolzano',"
    " 'Casa\x87Haus\x87"
    "C\xEBsa\x87Maison', 'F');"
    "INSERT INTO CLIENTI VALUES(2, 'Edilizia Dolomiti S.r.l.', 'Bressanone',"
    " 'Costruzioni\x87"
    "Bauwesen\x87"
    "Costruzions\x87"
    "Construction', 'S');"
    "INSERT INTO CLIENTI VALUES(3, 'Union di Ladins', 'Ortisei',"
    " 'Cultura\x87Kultur\x87"
    "Cultura\x87"
    "Culture', 'E');"
    "INSERT INTO CLIENTI VALUES(4, 'Bianchi Anna', 'Merano',"
    " 'Consulenza\x87"
    "Beratung\x87\x87"
    "Conseil', 'F');";

// Names each button "Bt" plus its caption, so "Primo" becomes "BtPrimo", the same name as the
// member that holds it.
QPushButton* Button(const QString& caption, QWidget* parent) {
  auto* button = new QPushButton(caption, parent);
  button->setObjectName(QStringLiteral("Bt") + caption);
  return button;
}

}  // namespace

TFrmArchivio::TFrmArchivio(const std::string& connectString, QWidget* parent)
    : QWidget(parent),
      session_(new TOraSession(this)),
      query_(new TOraQuery(this)),
      source_(new TDataSource(this)),
      showPosition_(new QTimer(this)) {
  BuildForm();
  // The position is shown once the query's operation is over, not from
  // inside its notices.
  showPosition_->setSingleShot(true);
  // A zero-interval single-shot timer fires once control is back in the event loop, and each start
  // restarts it, so several notices from one step give one refresh.
  showPosition_->setInterval(0);
  connect(showPosition_, &QTimer::timeout, this, &TFrmArchivio::ShowPosition);
  connect(source_, &TDataSource::DataChanged, showPosition_, qOverload<>(&QTimer::start));
  connect(source_, &TDataSource::StateChanged, showPosition_, qOverload<>(&QTimer::start));
  Open(connectString);
  // Refreshes at once, so the labels and buttons are set even when Open caught an error.
  ShowPosition();
}

TFrmArchivio::~TFrmArchivio() {
  // The query goes before its session, and both before the database.
  delete query_;
  // standIn_ is a member and is destroyed only after this body, so its database outlives both; the
  // other children go later with the QWidget base.
  delete session_;
}

void TFrmArchivio::BuildForm() {
  auto* page = new QVBoxLayout(this);
  auto* record = new QGroupBox(QStringLiteral("Cliente"), this);
  auto* grid = new QGridLayout(record);
  page->addWidget(record);

  // Puts a caption in column 0 and the edit, left-aligned at a minimum width in pixels, in column
  // 1 of the given grid row.
  auto row = [&](int at, const char* caption, TVkEdit* edit, int width) {
    grid->addWidget(new QLabel(QString::fromUtf8(caption), record), at, 0);
    edit->setMinimumWidth(width);
    grid->addWidget(edit, at, 1, Qt::AlignLeft);
  };
  EdtCodice = new TVkEdit(record);
  EdtNome = new TVkEdit(record);
  EdtCitta = new TVkEdit(record);
  EdtDescrizione = new TVkEdit(record);
  row(0, "Codice", EdtCodice, 80);
  row(1, "Ragione sociale (obbligatoria)", EdtNome, 320);
  row(2, "Città", EdtCitta, 220);
  row(3, "Descrizione (quattro lingue)", EdtDescrizione, 360);
  RgTipo = new TVkRadioGroup(record);
  RgTipo->setTitle(QStringLiteral("Tipo di soggetto"));
  grid->addWidget(RgTipo, 4, 0, 1, 2);
  LblMemorizzato = new QLabel(record);
  LblMemorizzato->setTextFormat(Qt::RichText);
  grid->addWidget(LblMemorizzato, 5, 0, 1, 2);

  auto* moves = new QHBoxLayout;
  BtPrimo = Button(QStringLiteral("Primo"), this);
  BtPrecedente = Button(QStringLiteral("Precedente"), this);
  BtSuccessivo = Button(QStringLiteral("Successivo"), this);
  BtUltimo = Button(QStringLiteral("Ultimo"), this);
  LblRecord = new QLabel(this);
  LblRecord->setObjectName(QStringLiteral("LblRecord"));
  for (QPushButton* b : {BtPrimo, BtPrecedente, BtSuccessivo, BtUltimo})
    moves->addWidget(b);
  moves->addSpacing(12);
  moves->addWidget(LblRecord);
  moves->addStretch();
  page->addLayout(moves);

  auto* changes = new QHBoxLayout;
  BtConferma = Button(QStringLiteral("Conferma"), this);
  BtConferma->setIcon(ConfirmPicture());
  BtAnnulla = Button(QStringLiteral("Annulla"), this);
  BtAnnulla->setIcon(CancelPicture());
  LblStato = new QLabel(this);
  changes->addWidget(BtConferma);
  changes->addWidget(BtAnnulla);
  changes->addSpacing(12);
  changes->addWidget(LblStato);
  changes->addStretch();
  page->addLayout(changes);

  LblDatabase = new QLabel(this);
  LblDatabase->setWordWrap(true);
  page->addWidget(LblDatabase);
  page->addStretch();

  {
    // The bound controls get their properties inside a loading scope, as a stored form would load
    // them.
    TLoadingScope loading{EdtCodice, EdtNome, EdtCitta, EdtDescrizione, RgTipo};
    const struct {
      TVkEdit* edit;
      const char* field;
      bool mandatory;
    } edits[] = {{EdtCodice, "ID", false},
                 {EdtNome, "NOME", true},
                 {EdtCitta, "CITTA", false},
                 {EdtDescrizione, "DESCRIZIONE", true}};
    for (const auto& e : edits) {
      // Object names follow the field, so "NOME" gives "EdtNOME".
      e.edit->setObjectName(QStringLiteral("Edt") + QString::fromLatin1(e.field));
      e.edit->SetMandatory(e.mandatory);
      e.edit->SetDataSource(source_);
      e.edit->SetDataField(e.field);
      e.edit->SetValidateOnChange(false);
      e.edit->SetValidateOnExit(false);
      e.edit->SetEnabledValidation(false);
      e.edit->SetIsInsert(false);
      e.edit->SetFiltered(false);
    }
    EdtDescrizione->SetMultiLanguage(true);
    EdtDescrizione->SetMultiLangSetting("0S1N2N3N0");

    RgTipo->SetItems({QStringLiteral("Persona fisica"), QStringLiteral("Società"),
                      QStringLiteral("Ente non commerciale")});
    RgTipo->SetColumns(3);
    // The stored values are listed in the same order as the items above.
    RgTipo->SetValues({"F", "S", "E"});
    RgTipo->SetDataSource(source_);
    RgTipo->SetDataField("TIPO");
  }
  // The key is the program's: shown, never typed over.
  EdtCodice->setReadOnly(true);

  // Pairs each button with its query step; lambdas that capture nothing convert to plain function
  // pointers.
  const std::pair<QPushButton*, void (*)(TOraQuery&)> steps[] = {
      {BtPrimo, [](TOraQuery& q) { q.First(); }},
      {BtPrecedente, [](TOraQuery& q) { q.Prior(); }},
      {BtSuccessivo, [](TOraQuery& q) { q.Next(); }},
      {BtUltimo, [](TOraQuery& q) { q.Last(); }},
      {BtConferma, [](TOraQuery& q) { q.Post(); }},
      {BtAnnulla, [](TOraQuery& q) { q.Cancel(); }},
  };
  // step is copied into the slot because the steps array dies when BuildForm returns.
  for (const auto& [button, step] : steps)
    connect(button, &QPushButton::clicked, this, [this, step = step] { Run(step); });
}

void TFrmArchivio::Open(const std::string& connectString) {
  try {
    std::string connect = connectString;
    if (connect.empty()) {
      standIn_ = std::make_unique<testing::TStandInDatabase>();
      standIn_->Exec(kClienti);
      connect = standIn_->ConnectString();
    }
    session_->SetConnectPrompt(false);
    session_->SetConnectString(connect);
    query_->SetSession(session_);
    query_->SetSQL("SELECT ID, NOME, CITTA, DESCRIZIONE, TIPO FROM CLIENTI ORDER BY ID");
    source_->SetDataSet(query_);
    query_->Open();
    LblDatabase->setText(
        standIn_
            ? QStringLiteral("Database di prova: %1").arg(QString::fromStdString(standIn_->Path()))
            : QStringLiteral("Database: %1@%2")
                  .arg(AnsiToUnicode(session_->Username()), AnsiToUnicode(session_->Server())));
  } catch (const std::exception& e) {
    // Any failure while creating, connecting or opening lands here and is shown in red in place of
    // the database line; the widgets stay on screen.
    LblDatabase->setText(
        QStringLiteral("Archivio non disponibile: %1").arg(AnsiToUnicode(e.what())));
    LblDatabase->setStyleSheet(QStringLiteral("color: #c00000"));
  }
}

void TFrmArchivio::Run(const std::function<void(TOraQuery& query)>& step) {
  GuardHandler(this, [&] { step(*query_); });
  // Refreshes even when the step failed, so the buttons match the query's state after the error.
  ShowPosition();
}

void TFrmArchivio::ShowPosition() {
  const bool open = query_->Active();
  const int count = open ? query_->RecordCount() : 0;
  const int recNo = open ? query_->RecNo() : 0;
  const bool editing = query_->State() == dsEdit || query_->State() == dsInsert;
  LblRecord->setText(open ? QStringLiteral("Record %1 di %2").arg(recNo).arg(count)
                          : QStringLiteral("Archivio chiuso"));
  // With 4 records and record 1 current, Primo and Precedente are off (1 > 1 fails) and the other
  // two are on; a closed query gives 0 of 0, which turns all four off.
  BtPrimo->setEnabled(recNo > 1);
  BtPrecedente->setEnabled(recNo > 1);
  BtSuccessivo->setEnabled(recNo < count);
  BtUltimo->setEnabled(recNo < count);
  // Conferma and Annulla are enabled only while the record is in edit or insert state.
  BtConferma->setEnabled(editing);
  BtAnnulla->setEnabled(editing);
  LblStato->setText(!open     ? QString()
                    : editing ? QStringLiteral("Modifica in corso: ogni spostamento la registra")
                              : QStringLiteral("Consultazione"));
  // A closed query or a null FindField result shows an empty value.
  TField* descrizione = open ? query_->FindField("DESCRIZIONE") : nullptr;
  LblMemorizzato->setText(
      QStringLiteral("Descrizione come \u00E8 memorizzata: %1")
          .arg(StoredText(descrizione ? descrizione->AsString() : std::string())));
}

}  // namespace calvora
