// The "Anagrafica clienti" example on a database that the test makes from
// the example's own script: the making of the database, browsing, the
// province -> town lookups, saving and deleting customers, the errors
// through the error display, and the SQL monitor's pane.
#include <sqlite3.h>

#include <QLabel>
#include <QPlainTextEdit>
#include <QPushButton>
#include <QRadioButton>
#include <QTest>
#include <filesystem>
#include <memory>
#include <string>
#include <vector>

#include "controls/Ansi.h"
#include "controls/VkEdit.h"
#include "controls/VkRadioGroup.h"
#include "dataaccess/ora/OraQuery.h"
#include "examples/anagrafica/AnagraficaDatabase.h"
#include "examples/anagrafica/FrmAnagrafica.h"
#include "examples/anagrafica/SqlScript.h"
#include "testing/StandIn.h"
#include "testing/TempDir.h"
#include "tests/controls/ControlsTestSupport.h"

using namespace calvora;
using calvora::testing::CapturedErrors;
using calvora::testing::TempDir;
using calvora::testing::TStandInScope;

namespace {

// The first column of the first row, read behind the library's back; ""
// when there is no row.
std::string Value(const std::string& path, const std::string& sql) {
  // Opens the file read-only and without the create flag, so a check can neither change the copy
  // it inspects nor make a new empty file. A NULL first column and an empty result both give "".
  sqlite3* db = nullptr;
  sqlite3_open_v2(path.c_str(), &db, SQLITE_OPEN_READONLY, nullptr);
  sqlite3_stmt* statement = nullptr;
  std::string result;
  // A failed prepare becomes "error: " plus the library's message, so a mistyped query shows its
  // cause as the differing value in the calling QCOMPARE.
  if (sqlite3_prepare_v2(db, sql.c_str(), -1, &statement, nullptr) != SQLITE_OK)
    result = std::string("error: ") + sqlite3_errmsg(db);
  else if (sqlite3_step(statement) == SQLITE_ROW && sqlite3_column_text(statement, 0))
    result = reinterpret_cast<const char*>(sqlite3_column_text(statement, 0));
  // The statement is finalized before the close; sqlite3_close refuses with SQLITE_BUSY while a
  // prepared statement is still open.
  sqlite3_finalize(statement);
  sqlite3_close(db);
  return result;
}

// Writes behind the form's back on an existing file (read-write, no create flag). A failing
// QCOMPARE here returns from this helper only, marking the test as failed.
void Exec(const std::string& path, const std::string& sql) {
  sqlite3* db = nullptr;
  sqlite3_open_v2(path.c_str(), &db, SQLITE_OPEN_READWRITE, nullptr);
  QCOMPARE(sqlite3_exec(db, sql.c_str(), nullptr, nullptr, nullptr), SQLITE_OK);
  sqlite3_close(db);
}

// Turns the splitter's output into a QStringList so the data-driven test can compare whole lists.
// Latin-1 keeps each byte as one character.
QStringList Statements(const char* script) {
  QStringList list;
  for (const std::string& s : SplitSqlScript(script))
    list << QString::fromLatin1(s.c_str());
  return list;
}

}  // namespace

// Each test slot runs on its own copy of a database made once in initTestCase. init builds a fresh
// form on that copy, and cleanup tears everything down again.
class AnagraficaTest : public QObject {
  Q_OBJECT

 private:
  // Lives for the whole run and holds the master database. Every init copies it, so no test sees
  // another's changes.
  TempDir made_;  // the database as the first start makes it
  // Made anew in each init and dropped in cleanup, so every test gets an empty directory for its
  // copy.
  std::unique_ptr<TempDir> dir_;
  std::string path_;
  std::unique_ptr<TStandInScope> scope_;
  // Collects the messages the error display would show. Tests expect it empty, or holding exactly
  // one refusal.
  std::unique_ptr<CapturedErrors> errors_;
  // Built last in init and reset first in cleanup, so the form opens and closes while the scope,
  // the capture and the file all exist.
  std::unique_ptr<TFrmAnagrafica> form_;

  // Reads the current test's copy, not the master database.
  std::string Value(const std::string& sql) const { return ::Value(path_, sql); }
  // Goes through the form's dataset rather than the file, so values not yet saved are seen too.
  std::string Field(const char* name) { return form_->Clienti().FieldByName(name).AsString(); }
  // The whole monitor text. Tests compare it before and after an action, or check how it ends.
  QString Monitor() const { return form_->MMonitor->toPlainText(); }

  // Types over what the edit holds, as the keyboard does.
  static void Type(TVkEdit* edit, const QString& text) {
    // Focus comes first so the key clicks reach this edit. selectAll makes the typed text replace
    // what was there instead of adding to it.
    edit->setFocus(Qt::TabFocusReason);
    edit->selectAll();
    // One key event per character, so checks that react to typing run as they would for a user.
    QTest::keyClicks(edit, text);
  }

  // A new customer with these values; the description goes into the field
  // as the four-language dialog would leave it.
  void NewCustomer(const QString& name, const QString& provincia, const QString& comune, int tipo) {
    form_->BtNuovo->click();
    Type(form_->EdtRagioneSociale, name);
    Type(form_->EdtProvincia, provincia);
    Type(form_->EdtComune, comune);
    // Set straight on the field. The \x87 bytes are the Windows-1252 double dagger between the
    // four languages, and \xFC is the u with umlaut.
    form_->Clienti()
        .FieldByName("DESCRIZIONE")
        .SetAsString("Rifugio\x87Schutzh\xFCtte\x87Refuge\x87Refuge");
    // A negative tipo leaves the radio group untouched; the "no type" row relies on this to get
    // the required-field message.
    if (tipo >= 0) form_->RgTipo->Button(tipo)->click();
  }

  void Save() {
    // Focus moves off the last edit before the click, as it does when a user clicks the button.
    form_->BtSalva->setFocus(Qt::TabFocusReason);
    form_->BtSalva->click();
  }

 private slots:
  // EnsureDatabase returns true when it made the database, as here on a fresh directory. The
  // second start at the end of databaseIsMadeOnceFromTheScript gets false.
  void initTestCase() {
    TStandInScope scope;
    QVERIFY(EnsureDatabase((made_ / "anagrafica.db").string()));
  }

  // Each test on a copy of the made database.
  void init() {
    // The order matters: the copy must exist before the form's connect string points at it, and
    // errors are captured before Open so failures while opening are recorded too.
    dir_ = std::make_unique<TempDir>();
    path_ = (*dir_ / "anagrafica.db").string();
    // copy_file throws if the target exists. The fresh directory guarantees it does not.
    std::filesystem::copy_file(made_ / "anagrafica.db", path_);
    scope_ = std::make_unique<TStandInScope>();
    errors_ = std::make_unique<CapturedErrors>();
    form_ = std::make_unique<TFrmAnagrafica>(AnagraficaConnectString(path_));
    form_->Open();
    QVERIFY(calvora::testing::ShowActive(*form_));
  }

  // The reverse of init: the form goes first, so it is gone before the capture, the scope and the
  // directory holding its file.
  void cleanup() {
    form_.reset();
    errors_.reset();
    scope_.reset();
    dir_.reset();
  }

  // Semicolons inside strings, quoted names and comments must not cut a statement. Empty
  // statements are dropped, and a last statement without a semicolon is kept.
  void scriptIsCutIntoStatements_data() {
    QTest::addColumn<QString>("script");
    QTest::addColumn<QStringList>("statements");
    QTest::newRow("two") << "CREATE TABLE A(X NUMBER);\nINSERT INTO A VALUES (1);\n"
                         << QStringList{"CREATE TABLE A(X NUMBER)", "INSERT INTO A VALUES (1)"};
    QTest::newRow("in a string") << "INSERT INTO A VALUES ('a;b', 'it''s;');"
                                 << QStringList{"INSERT INTO A VALUES ('a;b', 'it''s;')"};
    QTest::newRow("quoted name") << "SELECT \"A;B\" FROM T" << QStringList{"SELECT \"A;B\" FROM T"};
    // A line comment runs to the end of its line and a block comment to its close, so only the A
    // and B between them survive.
    QTest::newRow("comments") << "-- one; two\nA; /* ; */ B -- c;\n" << QStringList{"A", "B"};
    QTest::newRow("empty ones, no last semicolon") << ";;A;  ;\nB" << QStringList{"A", "B"};
    QTest::newRow("nothing") << "  -- only a comment\n" << QStringList{};
  }

  void scriptIsCutIntoStatements() {
    QFETCH(QString, script);
    QFETCH(QStringList, statements);
    QCOMPARE(Statements(script.toLatin1().constData()), statements);
  }

  void databaseIsMadeOnceFromTheScript() {
    QCOMPARE(Value("SELECT COUNT(*) FROM PROVINCE"), std::string("4"));
    QCOMPARE(Value("SELECT COUNT(*) FROM COMUNI"), std::string("16"));
    QCOMPARE(Value("SELECT COUNT(*) FROM CLIENTI"), std::string("12"));
    // Twelve customers leave the sequence at 13, which is the key the next new customer is
    // expected to get.
    QCOMPARE(Value("SELECT LAST_NUMBER FROM USER_SEQUENCES WHERE SEQUENCE_NAME = 'CLIENTI_SEQ'"),
             std::string("13"));
    // The script's "‡" and accents arrive as Windows-1252 bytes.
    QCOMPARE(Value("SELECT DESCRIZIONE FROM CLIENTI WHERE ID = 7"),
             std::string("Scuola di vela\x87Segelschule\x87Scola de vela\x87\xC9"
                         "cole de voile"));
    QVERIFY(!std::filesystem::exists(made_ / "anagrafica.db.nuovo"));
    // A second start uses what is there.
    form_.reset();
    // The form was reset just before, so it holds no connection while the extra row is written. A
    // count of 5 afterwards proves the existing file was kept, not made again.
    Exec(path_, "INSERT INTO PROVINCE VALUES ('SO', 'Sondrio')");
    QVERIFY(!EnsureDatabase(path_));
    QCOMPARE(Value("SELECT COUNT(*) FROM PROVINCE"), std::string("5"));
  }

  void aScriptThatFailsLeavesNoDatabase() {
    // The altro subdirectory does not exist yet, so the making must create its way there.
    const std::string other = (*dir_ / "altro" / "anagrafica.db").string();
    const std::string broken = "CREATE TABLE A(X NUMBER);\nINSERT INTO NESSUNA VALUES (1);";
    QString message;
    try {
      EnsureDatabase(other, broken);
    } catch (const EAnagraficaError& e) {
      message = AnsiToUnicode(e.what());
    }
    // Statements are counted from 1: the second one names a missing table.
    QVERIFY2(message.startsWith("Istruzione 2 dello script: ORA-00942"), qPrintable(message));
    // After the failure neither the database nor the .nuovo file beside it is left behind.
    QVERIFY(!std::filesystem::exists(other));
    QVERIFY(!std::filesystem::exists(other + ".nuovo"));
    // The next start makes it whole.
    QVERIFY(EnsureDatabase(other, "CREATE TABLE A(X NUMBER);"));
    QCOMPARE(::Value(other, "SELECT COUNT(*) FROM A"), std::string("0"));
  }

  void browsingShowsEachCustomerWithItsPlace_data() {
    QTest::addColumn<int>("recNo");
    QTest::addColumn<QString>("name");
    QTest::addColumn<QString>("provincia");
    QTest::addColumn<bool>("comuneFound");
    QTest::newRow("first") << 1 << "Rossi Mario"
                           << "Bolzano" << true;
    // Another province: the town is checked with the new one.
    QTest::newRow("other province") << 5 << "Cantina Rotaliana S.c.a."
                                    << "Trento" << true;
    // A town merged into another takes no customers any more.
    QTest::newRow("town no longer in use") << 8 << "Albergo Primiero S.n.c."
                                           << "Trento" << false;
    QTest::newRow("last") << 12 << "Pro Loco Bardolino"
                          << "Verona" << true;
  }

  void browsingShowsEachCustomerWithItsPlace() {
    QFETCH(int, recNo);
    QFETCH(QString, name);
    QFETCH(QString, provincia);
    QFETCH(bool, comuneFound);
    // Starting from the first customer, recNo - 1 clicks reach the wanted one; for example, 8
    // takes 7 clicks.
    for (int i = 1; i < recNo; ++i)
      form_->BtSuccessivo->click();
    QCOMPARE(form_->EdtRagioneSociale->text(), name);
    QCOMPARE(form_->LblPosizione->text(), QString("Cliente %1 di 12").arg(recNo));
    QCOMPARE(form_->LblProvincia->text(), provincia);
    QCOMPARE(form_->EdtProvincia->Color(), kColorNormal);
    QCOMPARE(form_->EdtComune->Valid(), comuneFound);
    // An inactive town still shows its code but fails the check, which paints the lookup-failed
    // colour.
    QCOMPARE(form_->EdtComune->Color(), comuneFound ? kColorNormal : kColorLookupFailed);
    // Previous is off on the first customer and Next on the 12th.
    QCOMPARE(form_->BtPrecedente->isEnabled(), recNo > 1);
    QCOMPARE(form_->BtSuccessivo->isEnabled(), recNo < 12);
    // Browsing without changes leaves Save disabled.
    QVERIFY(!form_->BtSalva->isEnabled());
    QVERIFY(errors_->messages.empty());
  }

  void provinceIsLocatedWithoutAskingTheServer_data() {
    QTest::addColumn<QString>("typed");
    QTest::addColumn<QString>("label");
    QTest::addColumn<bool>("found");
    QTest::newRow("found") << "VR"
                           << "Verona" << true;
    QTest::newRow("small letters") << "bl"
                                   << "Belluno" << true;
    // Besides "not found", the rows show that "bl" finds BL: the province check ignores case.
    QTest::newRow("not found") << "XY"
                               << "Dato non trovato" << false;
  }

  void provinceIsLocatedWithoutAskingTheServer() {
    QFETCH(QString, typed);
    QFETCH(QString, label);
    QFETCH(bool, found);
    // Taken before typing, so an unchanged monitor afterwards proves no query went to the server.
    const QString before = Monitor();
    Type(form_->EdtProvincia, typed);
    QCOMPARE(form_->LblProvincia->text(), label);
    QCOMPARE(form_->EdtProvincia->Valid(), found);
    QCOMPARE(form_->EdtProvincia->Color(), found ? kColorNormal : kColorLookupFailed);
    // The default check locates in the places that are already open.
    QCOMPARE(Monitor(), before);
  }

  void townIsAskedWithItsProvince_data() {
    QTest::addColumn<QString>("provincia");
    QTest::addColumn<QString>("comune");
    QTest::addColumn<bool>("found");
    QTest::newRow("town of the province") << "VR"
                                          << "L781" << true;
    QTest::newRow("town of another province") << "VR"
                                              << "A952" << false;
    QTest::newRow("town no longer in use") << "TN"
                                           << "D572" << false;
    QTest::newRow("unknown town") << "BZ"
                                  << "Z999" << false;
  }

  void townIsAskedWithItsProvince() {
    QFETCH(QString, provincia);
    QFETCH(QString, comune);
    QFETCH(bool, found);
    Type(form_->EdtProvincia, provincia);
    Type(form_->EdtComune, comune);
    QCOMPARE(form_->EdtComune->Valid(), found);
    QCOMPARE(form_->EdtComune->Color(), found ? kColorNormal : kColorLookupFailed);
    // The fast check: a fresh query around the places, with the chain's key.
    QVERIFY2(Monitor().endsWith(QString("WHERE ATTIVO = 'S' and PROVINCIA = '%1' AND CODICE = '%2'")
                                    .arg(provincia, comune)),
             qPrintable(Monitor().right(200)));
  }

  void aNewCustomerTakesItsKeyFromTheSequence() {
    // Button 1 is saved as TIPO 'S'; elsewhere button 2 is saved as 'E'.
    NewCustomer("Rifugio Sassolungo S.r.l.", "BZ", "G140", 1);
    QCOMPARE(form_->LblPosizione->text(), QString("Nuovo cliente"));
    Save();
    QCOMPARE(errors_->messages, std::vector<std::string>{});
    QCOMPARE(Value("SELECT ID || '|' || PROVINCIA || '|' || COMUNE || '|' || TIPO FROM CLIENTI"
                   " WHERE RAGIONE_SOCIALE = 'Rifugio Sassolungo S.r.l.'"),
             std::string("13|BZ|G140|S"));
    QCOMPARE(Value("SELECT DESCRIZIONE FROM CLIENTI WHERE ID = 13"),
             std::string("Rifugio\x87Schutzh\xFCtte\x87Refuge\x87Refuge"));
    // Taking key 13 moves the sequence on to 14.
    QCOMPARE(Value("SELECT LAST_NUMBER FROM USER_SEQUENCES"), std::string("14"));
    QCOMPARE(form_->EdtId->text(), QString("13"));
    QCOMPARE(form_->LblPosizione->text(), QString("Cliente 13 di 13"));
    // The monitor shows how it got there.
    // The monitor shows how it got there: the key, then the row with its
    // parameters (the language separators as the double dagger).
    QVERIFY(Monitor().contains("SELECT CLIENTI_SEQ.NEXTVAL FROM DUAL\n"));
    QVERIFY(Monitor().contains("INSERT INTO CLIENTI\n  (ID, RAGIONE_SOCIALE, PROVINCIA"));
    // The bracketed sizes match the byte lengths of these values in Windows-1252: 25 for the name,
    // and 33 for the description (7 + 11 + 6 + 6 letters plus 3 separators).
    QVERIFY2(Monitor().endsWith(QString::fromUtf8(
                 ":ID(INTEGER)=13 \n"
                 ":RAGIONE_SOCIALE(VARCHAR[25])='Rifugio Sassolungo S.r.l.' \n"
                 ":PROVINCIA(VARCHAR[2])='BZ' \n"
                 ":COMUNE(VARCHAR[4])='G140' \n"
                 ":DESCRIZIONE(VARCHAR[33])='Rifugio‡Schutzhütte‡Refuge‡Refuge' \n"
                 ":TIPO(CHAR[1])='S'")),
             qPrintable(Monitor().right(400)));
  }

  // Each row refuses the save for one reason: three are caught by the form's own checks, and the
  // duplicate name by the database's unique constraint.
  void aRefusedSaveKeepsWhatWasTyped_data() {
    QTest::addColumn<QString>("name");
    QTest::addColumn<QString>("provincia");
    QTest::addColumn<QString>("comune");
    QTest::addColumn<int>("tipo");
    QTest::addColumn<QString>("message");
    QTest::newRow("province not found") << "Nuovo"
                                        << "XY"
                                        << "A952" << 0 << "Provincia non trovata: XY";
    QTest::newRow("town of another province")
        << "Nuovo"
        << "TN"
        << "A952" << 0 << "Comune A952 non trovato tra i comuni attivi della provincia TN";
    QTest::newRow("no type") << "Nuovo"
                             << "BZ"
                             << "A952" << -1 << "Il campo \"Tipo\" \u00E8 obbligatorio";
    QTest::newRow("name taken: the database refuses")
        << "Rossi Mario"
        << "BZ"
        << "A952" << 0 << "ORA-00001: unique constraint (CLIENTI.RAGIONE_SOCIALE) violated";
  }

  void aRefusedSaveKeepsWhatWasTyped() {
    QFETCH(QString, name);
    QFETCH(QString, provincia);
    QFETCH(QString, comune);
    QFETCH(int, tipo);
    QFETCH(QString, message);
    NewCustomer(name, provincia, comune, tipo);
    Save();
    // Exactly one message per refused save.
    QCOMPARE(errors_->messages.size(), size_t(1));
    QCOMPARE(AnsiToUnicode(errors_->messages.front()), message);
    QCOMPARE(Value("SELECT COUNT(*) FROM CLIENTI"), std::string("12"));
    // Still the new customer, as typed.
    QCOMPARE(form_->Clienti().State(), dsInsert);
    QCOMPARE(form_->EdtRagioneSociale->text(), name);
    QCOMPARE(form_->EdtProvincia->text(), provincia);
    QCOMPARE(form_->EdtComune->text(), comune);
    QVERIFY(form_->BtSalva->isEnabled());
    // Put right, it is saved.
    Type(form_->EdtRagioneSociale, "Nuovo cliente");
    Type(form_->EdtProvincia, "BZ");
    Type(form_->EdtComune, "A952");
    form_->RgTipo->Button(2)->click();
    Save();
    // Still the single earlier message: the corrected save adds none.
    QCOMPARE(errors_->messages.size(), size_t(1));
    QCOMPARE(Value("SELECT PROVINCIA || COMUNE || TIPO FROM CLIENTI"
                   " WHERE RAGIONE_SOCIALE = 'Nuovo cliente'"),
             std::string("BZA952E"));
  }

  void deleteAsksAndRemovesTheCustomer() {
    QString asked;
    bool answer = false;
    // Stands in for the question box; it records the question and answers with whatever answer
    // holds at the time.
    form_->Confirm = [&](const QString& question) {
      asked = question;
      return answer;
    };
    form_->BtSuccessivo->click();
    form_->BtElimina->click();
    QCOMPARE(asked, QString("Eliminare il cliente \"Edilizia Dolomiti S.r.l.\"?"));
    // With the question declined, the customer stays and the count is still 12.
    QCOMPARE(Value("SELECT COUNT(*) FROM CLIENTI"), std::string("12"));
    answer = true;
    form_->BtElimina->click();
    QCOMPARE(Value("SELECT COUNT(*) FROM CLIENTI WHERE ID = 2"), std::string("0"));
    QCOMPARE(Value("SELECT COUNT(*) FROM CLIENTI"), std::string("11"));
    // The customer that followed the deleted one moves into position 2 of the now 11.
    QCOMPARE(form_->LblPosizione->text(), QString("Cliente 2 di 11"));
    QCOMPARE(form_->EdtRagioneSociale->text(), QString("Union di Ladins"));
    QVERIFY(Monitor().contains("DELETE FROM CLIENTI"));
    QVERIFY(errors_->messages.empty());
  }

  void theMonitorPaneShowsTheSessionsWork() {
    const QString text = Monitor();
    // The connect line names the copy's path, and the browse query joins COMUNI for the town
    // names.
    QVERIFY2(text.contains(QString("Connect: ANAGRAFICA@%1").arg(QString::fromStdString(path_))),
             qPrintable(text));
    QVERIFY(text.contains("FROM CLIENTI"));
    QVERIFY(text.contains("LEFT JOIN COMUNI"));
  }
};

// QTEST_MAIN supplies main. The .moc include is needed because this Q_OBJECT class lives in the
// .cpp file.
QTEST_MAIN(AnagraficaTest)
#include "AnagraficaTest.moc"
