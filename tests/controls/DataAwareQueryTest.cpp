// The data-aware controls over a query on a stand-in database: what the
// server sends is shown byte for byte, and an edit made in the controls is
// posted into the query's records and on to the server, byte for byte too.
#include <QLineEdit>
#include <QPushButton>
#include <QRadioButton>
#include <QTest>
#include <memory>
#include <string>

#include "controls/FrmDlgEdit.h"
#include "controls/VkEdit.h"
#include "controls/VkRadioGroup.h"
#include "dataaccess/ora/OraQuery.h"
#include "testing/StandIn.h"
#include "tests/controls/ControlsTestSupport.h"
#include "tests/controls/CustomerForm.h"

using namespace calvora;

namespace {

// The whole value is four words joined by the separator, so the server's bytes can be compared
// with the edit's Text() unchanged.
const std::string kSep(1, kLanguageSeparator);
const std::string kCasa = "Casa" + kSep + "Haus" + kSep + "C\xEBsa" + kSep + "Maison";

}  // namespace

class DataAwareQueryTest : public QObject {
  Q_OBJECT

 private:
  std::unique_ptr<calvora::testing::TStandInScope> scope_;
  std::unique_ptr<calvora::testing::TStandInDatabase> db_;
  std::unique_ptr<TOraSession> session_;
  std::unique_ptr<TOraQuery> query_;
  std::unique_ptr<TDataSource> source_;
  std::unique_ptr<calvora::testing::TCustomerForm> form_;
  TVkEdit* nome_ = nullptr;
  TVkEdit* descrizione_ = nullptr;
  TVkRadioGroup* tipo_ = nullptr;

  // Reads the query's current record, where the controls write, rather than the server's row.
  std::string Value(const char* field) { return query_->FieldByName(field).AsString(); }

 private slots:
  // The query is left closed, so the controls start with no data and take no input until a test
  // opens it.
  void init() {
    scope_ = std::make_unique<calvora::testing::TStandInScope>();
    db_ = std::make_unique<calvora::testing::TStandInDatabase>();
    db_->Exec(
        "CREATE TABLE CLIENTI(ID NUMBER(9) NOT NULL PRIMARY KEY, NOME VARCHAR2(30),"
        " DESCRIZIONE VARCHAR2(200), TIPO CHAR(1));"
        "INSERT INTO CLIENTI VALUES(1, 'Rossi', '" +
        kCasa +
        "', 'P');"
        "INSERT INTO CLIENTI VALUES(2, 'Bianchi', NULL, 'A');");
    session_ = std::make_unique<TOraSession>();
    session_->SetConnectPrompt(false);
    session_->SetConnectString(db_->ConnectString());
    query_ = std::make_unique<TOraQuery>();
    query_->SetSession(session_.get());
    query_->SetSQL("SELECT ID, NOME, DESCRIZIONE, TIPO FROM CLIENTI ORDER BY ID");
    source_ = std::make_unique<TDataSource>();
    source_->SetDataSet(query_.get());

    form_ = std::make_unique<calvora::testing::TCustomerForm>(
        source_.get(), QStringList{"Privato", "Azienda"}, std::vector<std::string>{"P", "A"});
    nome_ = form_->nome;
    descrizione_ = form_->descrizione;
    tipo_ = form_->tipo;
    // The plain line holds the focus before the window shows, so showing it is not an entry into
    // the multi-language edit, which would open the four-language dialog.
    form_->other->setFocus();
    QVERIFY(calvora::testing::ShowActive(*form_->window));
  }
  // Teardown runs in reverse order of creation, so no control, source or query outlives what it
  // points to.
  void cleanup() {
    form_.reset();
    source_.reset();
    query_.reset();
    session_.reset();
    db_.reset();
    scope_.reset();
  }

  void browsingAndEditingAQuery() {
    QVERIFY(nome_->isReadOnly());
    query_->Open();
    QCOMPARE(nome_->Text(), std::string("Rossi"));
    // The limit comes from the column's VARCHAR2(30).
    QCOMPARE(nome_->MaxLength(), 30);
    // The server's bytes, language separators and all.
    QCOMPARE(descrizione_->Text(), kCasa);
    // The visible text is only the first language's word.
    QCOMPARE(descrizione_->text(), QString("Casa"));
    QCOMPARE(tipo_->SelectedValue(), std::string("P"));
    query_->Next();
    QCOMPARE(nome_->Text(), std::string("Bianchi"));
    // The NULL column reads as an empty string.
    QCOMPARE(descrizione_->Text(), std::string());
    QCOMPARE(tipo_->SelectedValue(), std::string("A"));

    nome_->setFocus(Qt::MouseFocusReason);
    QTest::keyClick(nome_, Qt::Key_End);
    QTest::keyClicks(nome_, " & C.");
    // With the source's AutoEdit, the first keystroke puts the query into edit state.
    QCOMPARE(query_->State(), dsEdit);
    tipo_->Button(0)->setFocus(Qt::TabFocusReason);  // the edit is left
    QCOMPARE(Value("NOME"), std::string("Bianchi & C."));
    tipo_->Button(0)->click();
    QCOMPARE(Value("TIPO"), std::string("P"));
    query_->First();  // a move in edit state posts
    QCOMPARE(query_->State(), dsBrowse);
    QCOMPARE(nome_->Text(), std::string("Rossi"));
    query_->Last();
    QCOMPARE(nome_->Text(), std::string("Bianchi & C."));
    // Item 0 because "P" is the first of the values.
    QCOMPARE(tipo_->ItemIndex(), 0);
    QCOMPARE(Value("NOME"), std::string("Bianchi & C."));
    // A post sends the record to the server.
    QCOMPARE(db_->Value("SELECT NOME || '/' || TIPO FROM CLIENTI WHERE ID = 2"),
             std::string("Bianchi & C./P"));

    // A multi-language value goes there byte for byte.
    query_->First();
    // Language '2' is the third word, so "C\xEBsa" becomes "Ch\xEBsa"; confirming writes the
    // joined value and leaves the query in edit state until the Post below.
    QVERIFY(form_->EnterDescrizione([](TFormDlgEdit& d) {
      d.LanguageEdit('2')->SetText("Ch\xEBsa");
      d.BtnConferma()->click();
    }));
    query_->Post();
    const std::string changed = "Casa" + kSep + "Haus" + kSep + "Ch\xEBsa" + kSep + "Maison";
    QCOMPARE(db_->Value("SELECT DESCRIZIONE FROM CLIENTI WHERE ID = 1"), changed);
    QCOMPARE(descrizione_->Text(), changed);

    // Closing empties all three controls, makes the edit read-only and disables the buttons.
    query_->Close();
    QCOMPARE(nome_->Text(), std::string());
    QCOMPARE(descrizione_->Text(), std::string());
    QCOMPARE(tipo_->ItemIndex(), -1);
    QVERIFY(nome_->isReadOnly());
    QVERIFY(!tipo_->Button(1)->isEnabled());
  }
};

// QTEST_MAIN creates the QApplication and runs each test slot between init() and cleanup().
QTEST_MAIN(DataAwareQueryTest)
#include "DataAwareQueryTest.moc"
