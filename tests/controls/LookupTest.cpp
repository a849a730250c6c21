// Lookup validation of TVkEdit against real query data sets on the stand-in
// client library: the default check (locate, or find-first under the
// edit's filter) and the fast check (a fresh query around the lookup SQL).
#include <QLabel>
#include <QTest>
#include <memory>
#include <string>
#include <vector>

#include "controls/Ansi.h"
#include "controls/VkEdit.h"
#include "controls/VkLookup.h"
#include "dataaccess/dataset/DataSource.h"
#include "dataaccess/ora/OraQuery.h"
#include "dataaccess/ora/SQLMonitorHook.h"
#include "testing/StandIn.h"
#include "tests/controls/ControlsTestSupport.h"

using namespace calvora;
using calvora::testing::CapturedErrors;
using calvora::testing::TStandInDatabase;
using calvora::testing::TStandInScope;

namespace {

// The statements the data sets run, as the SQL monitor would see them.
class TStatements : public TSQLMonitorHook {
 public:
  TStatements() { AddSQLMonitorHook(this); }
  ~TStatements() override { RemoveSQLMonitorHook(this); }
  void Connect(TOraSession&, bool) override {}
  void Disconnect(TOraSession&, bool) override {}
  void Commit(TOraSession&, bool) override {}
  void Rollback(TOraSession&, bool) override {}
  void Savepoint(TOraSession&, const std::string&) override {}
  void RollbackToSavepoint(TOraSession&, const std::string&) override {}
  void Execute(QObject*, const std::string& sql, const TParams*, const std::string&,
               bool before) override {
    if (before) texts.push_back(sql);
  }
  std::vector<std::string> texts;
};

}  // namespace

class LookupTest : public QObject {
  Q_OBJECT

 private:
  std::unique_ptr<TStandInScope> scope_;
  std::unique_ptr<TStandInDatabase> db_;
  std::unique_ptr<TOraSession> session_;
  std::unique_ptr<TOraQuery> towns_;
  std::unique_ptr<TDataSource> townSource_;
  std::unique_ptr<TVkEdit> province_;
  std::unique_ptr<TVkEdit> town_;
  std::unique_ptr<QLabel> label_;

  // The town edit: key field CODICE of the towns, its master the province
  // edit (key field PROV of the same source), the label showing NOME.
  void Build() {
    townSource_ = std::make_unique<TDataSource>();
    townSource_->SetDataSet(towns_.get());
    province_ = std::make_unique<TVkEdit>();
    province_->SetLookupSource(townSource_.get());
    province_->SetLookupField("PROV");
    town_ = std::make_unique<TVkEdit>();
    town_->SetLookupSource(townSource_.get());
    town_->SetLookupField("CODICE");
    label_ = std::make_unique<QLabel>();
    town_->SetShowLabel(label_.get());
    town_->SetShowField("NOME");
  }

  std::string Label() const { return UnicodeToAnsi(label_->text()); }
  std::string Current() const { return towns_->FieldByName("CODICE").AsString(); }

 private slots:
  void init() {
    scope_ = std::make_unique<TStandInScope>();
    db_ = std::make_unique<TStandInDatabase>();
    db_->Exec(
        "CREATE TABLE COMUNI(PROV VARCHAR2(2), CODICE VARCHAR2(4), NOME VARCHAR2(30),"
        " ATTIVO CHAR(1));"
        "INSERT INTO COMUNI VALUES('BZ', 'A001', 'Bolzano', 'S');"
        "INSERT INTO COMUNI VALUES('BZ', 'A002', 'Merano', 'N');"
        "INSERT INTO COMUNI VALUES('TN', 'A001', 'Trento', 'S');"
        "INSERT INTO COMUNI VALUES('TN', 'B002', 'Rovereto', 'S');");
    session_ = std::make_unique<TOraSession>();
    session_->SetConnectPrompt(false);
    session_->SetConnectString(db_->ConnectString());
    towns_ = std::make_unique<TOraQuery>();
    towns_->SetSession(session_.get());
    towns_->SetSQL("SELECT PROV, CODICE, NOME, ATTIVO FROM COMUNI ORDER BY PROV, CODICE");
    Build();
  }

  void cleanup() {
    label_.reset();
    town_.reset();
    province_.reset();
    townSource_.reset();
    towns_.reset();
    session_.reset();
    db_.reset();
    scope_.reset();
  }

  void editWithoutKeyPassesAndKeepsValid() {
    TVkEdit edit;
    edit.SetValid(false);
    QVERIFY(ValidateLookup(edit));
    QVERIFY(!edit.Valid());
  }

  void keyWithoutDataSetPassesSilently() {
    TVkEdit edit;
    edit.SetLookupField("CODICE");
    edit.SetShowLabel(label_.get());
    label_->setText("prima");
    QVERIFY(ValidateLookup(edit));
    QCOMPARE(Label(), std::string("prima"));
  }

  void defaultCheckLocatesAndStaysOnTheFoundRecord() {
    towns_->Open();
    towns_->Last();
    town_->SetText("B002");
    QVERIFY(ValidateLookup(*town_));
    QVERIFY(town_->Valid());
    QCOMPARE(Current(), std::string("B002"));
    QCOMPARE(Label(), std::string("Rovereto"));
    // Letter case counts; the data set goes back where it was.
    towns_->First();
    town_->SetText("b002");
    QVERIFY(!ValidateLookup(*town_));
    QVERIFY(!town_->Valid());
    QCOMPARE(Current(), std::string("A001"));
    QCOMPARE(Label(), std::string("Dato non trovato"));
  }

  void defaultCheckOpensAClosedDataSet() {
    town_->SetText("A002");
    QVERIFY(ValidateLookup(*town_));
    QVERIFY(towns_->Active());
    QCOMPARE(Current(), std::string("A002"));
  }

  void insertModeWantsAKeyThatIsNotThereYet() {
    towns_->Open();
    towns_->Last();
    town_->SetIsInsert(true);
    town_->SetText("A002");
    QVERIFY(!ValidateLookup(*town_));
    QCOMPARE(Current(), std::string("B002"));
    town_->SetText("Z999");
    QVERIFY(ValidateLookup(*town_));
    QCOMPARE(Current(), std::string("B002"));
  }

  void masterChainLocatesByBothFields() {
    town_->SetMasterEdit(province_.get());
    province_->SetText("TN");
    town_->SetText("A001");
    QVERIFY(ValidateLookup(*town_));
    QCOMPARE(towns_->FieldByName("NOME").AsString(), std::string("Trento"));
    province_->SetText("BZ");
    QVERIFY(ValidateLookup(*town_));
    QCOMPARE(Label(), std::string("Bolzano"));
    town_->SetText("B002");
    QVERIFY(!ValidateLookup(*town_));
    // A master bound to another source ends the chain: the town alone.
    TDataSource other;
    province_->SetLookupSource(&other);
    QVERIFY(ValidateLookup(*town_));
    QCOMPARE(Label(), std::string("Rovereto"));
  }

  void filteredCheckFindsUnderTheEditsFilter() {
    towns_->Open();
    towns_->SetFilter("PROV = 'TN'");
    towns_->SetFiltered(true);
    town_->SetFiltered(true);
    town_->SetFilter("ATTIVO = 'S'");
    town_->SetText("A002");  // Merano is not active
    QVERIFY(!ValidateLookup(*town_));
    town_->SetText("A001");
    QVERIFY(ValidateLookup(*town_));
    // The data set's own filter is back as it was.
    QCOMPARE(towns_->Filter(), std::string("PROV = 'TN'"));
    QVERIFY(towns_->Filtered());
    // A filter that names the key field is searched alone.
    town_->SetFilter("CODICE = 'B002'");
    town_->SetText("A001");
    QVERIFY(ValidateLookup(*town_));
    QCOMPARE(Label(), std::string("Rovereto"));
    // A filter that does not parse fails the check and changes nothing.
    town_->SetFilter("ATTIVO = ");
    QVERIFY(!ValidateLookup(*town_));
    QCOMPARE(towns_->Filter(), std::string("PROV = 'TN'"));
    QVERIFY(towns_->Filtered());
  }

  void filteredWithoutFilterLocates() {
    town_->SetFiltered(true);
    town_->SetText("A002");
    QVERIFY(ValidateLookup(*town_));
    QCOMPARE(Label(), std::string("Merano"));
  }

  void fastCheckAsksAQueryAroundTheLookupText() {
    TStatements statements;
    town_->SetFastRevalidate(true);
    town_->SetFiltered(true);
    town_->SetFilter("ATTIVO = 'S'");
    town_->SetText("A002");
    QVERIFY(!ValidateLookup(*town_));
    QVERIFY(!towns_->Active());  // the lookup data set is not touched
    // The query's text ends in the condition and a blank, which the
    // executed text leaves out.
    QCOMPARE(statements.texts.back(),
             std::string("SELECT * FROM ( SELECT PROV, CODICE, NOME, ATTIVO FROM COMUNI ORDER BY"
                         " PROV, CODICE\r\n )\rWHERE ATTIVO = 'S' and CODICE = 'A002'"));
    QCOMPARE(Label(), std::string("Dato non trovato"));
    towns_->Open();
    town_->SetText("B002");
    QVERIFY(ValidateLookup(*town_));
    QCOMPARE(Label(), std::string("Bolzano"));  // the lookup's current record
  }

  void fastCheckWithoutFilterPassesOnAnyRow() {
    town_->SetShowLabel(nullptr);  // the closed lookup data set has no field to show
    town_->SetFastRevalidate(true);
    town_->SetText("whatever");
    QVERIFY(ValidateLookup(*town_));
    db_->Exec("DELETE FROM COMUNI");
    QVERIFY(!ValidateLookup(*town_));
  }

  void textChangesColourTheEditByTheOutcome() {
    town_->SetEnabledValidation(true);
    town_->SetValidateOnChange(true);
    town_->SetText("Z999");
    QCOMPARE(town_->Color(), kColorLookupFailed);
    QCOMPARE(Label(), std::string("Dato non trovato"));
    town_->SetText("A001");
    QCOMPARE(town_->Color(), kColorNormal);
    QCOMPARE(Label(), std::string("Bolzano"));
  }

  void aShowFieldThatIsNoFieldReachesTheCaller() {
    town_->SetShowField("MISSING");
    town_->SetText("A001");
    town_->SetValid(true);
    bool raised = false;
    try {
      ValidateLookup(*town_);
    } catch (const EDAError& e) {
      raised = std::string(e.what()) == "Field 'MISSING' not found";
    }
    QVERIFY(raised);
    QVERIFY(town_->Valid());
  }
};

QTEST_MAIN(LookupTest)
#include "LookupTest.moc"
