// TVkEdit and TVkRadioGroup standing for fields of a data set: showing the
// current record, the user's edits going into the field and the data set's
// states, over a data set filled here.
#include <QPushButton>
#include <QRadioButton>
#include <QSignalSpy>
#include <QTest>
#include <functional>
#include <memory>
#include <string>
#include <vector>

#include "controls/FrmDlgEdit.h"
#include "controls/VkEdit.h"
#include "controls/VkRadioGroup.h"
#include "dataaccess/DAError.h"
#include "dataaccess/dataset/MemDataSet.h"
#include "dataaccess/storage/MemData.h"
#include "tests/controls/ControlsTestSupport.h"
#include "tests/controls/CustomerForm.h"

using namespace calvora;

namespace {

const std::string kSep(1, kLanguageSeparator);
const std::string kCasa = "Casa" + kSep + "Haus" + kSep + "C\xEBsa" + kSep + "Maison";
const std::string kLibro = "Libro" + kSep + "Buch";

struct Customer {
  int id;
  const char* nome;
  std::string descrizione;
  const char* tipo;
};

const Customer kCustomers[] = {
    {1, "Rossi", kCasa, "P"},
    {2, "Bianchi", kLibro, "A"},
    {3, "Verdi", "", "X"},  // a type that no item stands for
};

// The customers, fetched afresh at each open as a query's rows would be.
class TCustomers : public TMemDataSet {
 public:
  TCustomers() {
    Data().AddField("ID", dtInteger);
    Data().AddField("NOME", dtString, 10);
    Data().AddField("DESCRIZIONE", dtExtString, 60);
    Data().AddField("TIPO", dtString, 1);
  }

 protected:
  void ExecuteCursor() override {
    TMemData& data = Data();
    std::vector<char> rec(data.RecordSize());
    for (const Customer& c : kCustomers) {
      data.InitRecord(rec.data());
      data.PutFieldValue(data.Fields()[0], rec.data(), TVariant::Integer(c.id));
      data.PutFieldValue(data.Fields()[1], rec.data(), TVariant::String(c.nome));
      data.PutFieldValue(data.Fields()[2], rec.data(), TVariant::String(c.descrizione));
      data.PutFieldValue(data.Fields()[3], rec.data(), TVariant::String(c.tipo));
      data.AddFetchedRecord(rec.data());
    }
  }
};

}  // namespace

class DataAwareTest : public QObject {
  Q_OBJECT

 private:
  std::unique_ptr<calvora::testing::TCustomerForm> form_;
  QWidget* window_ = nullptr;
  std::unique_ptr<TMemDataSet> ds_;
  std::unique_ptr<TDataSource> source_;
  std::unique_ptr<calvora::testing::CapturedErrors> errors_;
  TVkEdit* nome_ = nullptr;
  TVkEdit* descrizione_ = nullptr;
  TVkRadioGroup* tipo_ = nullptr;
  QLineEdit* other_ = nullptr;

  TField& Field(const char* name) { return ds_->FieldByName(name); }
  std::string Value(const char* name) { return Field(name).AsString(); }

  // Types at the end of the edit, as a user who clicked into it.
  void Type(TVkEdit* edit, const char* keys) {
    edit->setFocus(Qt::MouseFocusReason);
    QTest::keyClick(edit, Qt::Key_End);
    QTest::keyClicks(edit, keys);
  }
  void Leave() { other_->setFocus(Qt::TabFocusReason); }
  // Clicks on the button's circle: a button wider than its caption takes no
  // click beyond it.
  void Click(int item) {
    QRadioButton* button = tipo_->Button(item);
    QTest::mouseClick(button, Qt::LeftButton, {}, QPoint(6, button->height() / 2));
  }

  bool EnterDescrizione(const std::function<void(TFormDlgEdit&)>& whileOpen = {}) {
    return form_->EnterDescrizione(whileOpen);
  }

 private slots:
  void init() {
    errors_ = std::make_unique<calvora::testing::CapturedErrors>();
    ds_ = std::make_unique<TCustomers>();
    ds_->Open();
    source_ = std::make_unique<TDataSource>();
    source_->SetDataSet(ds_.get());

    form_ = std::make_unique<calvora::testing::TCustomerForm>(
        source_.get(), QStringList{"Privato", "Azienda", "Ente"},
        std::vector<std::string>{"P", "A", "E"});
    window_ = form_->window.get();
    nome_ = form_->nome;
    descrizione_ = form_->descrizione;
    tipo_ = form_->tipo;
    other_ = form_->other;
    other_->setFocus();
    QVERIFY(calvora::testing::ShowActive(*window_));
  }
  void cleanup() {
    form_.reset();
    source_.reset();
    ds_.reset();
    errors_.reset();
  }

  void scrollingShowsEachRecord() {
    QSignalSpy changes(tipo_, &TVkRadioGroup::OnChange);
    const int indexes[] = {0, 1, -1};
    const char* shown[] = {"Casa", "Libro", ""};
    int n = 0;
    for (ds_->First(); !ds_->Eof(); ds_->Next(), ++n) {
      QCOMPARE(nome_->Text(), std::string(kCustomers[n].nome));
      // The whole value, separators and all, is the edit's value.
      QCOMPARE(descrizione_->Text(), kCustomers[n].descrizione);
      QCOMPARE(descrizione_->text(), QString(shown[n]));
      QCOMPARE(tipo_->ItemIndex(), indexes[n]);
      QVERIFY(!nome_->isReadOnly());
    }
    QCOMPARE(n, 3);
    // Following the data is a change of the selection as any other.
    QCOMPARE(changes.count(), 2);
    ds_->Last();
    ds_->Prior();
    QCOMPARE(nome_->Text(), std::string("Bianchi"));
    QCOMPARE(tipo_->SelectedValue(), std::string("A"));
    // New values or items select by the field again.
    tipo_->SetValues({"A", "P", "E"});
    QCOMPARE(tipo_->ItemIndex(), 0);
    tipo_->SetItems({"Azienda"});
    QCOMPARE(tipo_->ItemIndex(), 0);
    ds_->First();
    QCOMPARE(tipo_->ItemIndex(), -1);  // "P" has no item now
    QCOMPARE(errors_->messages, std::vector<std::string>{});
  }

  // How the record being edited is finished: the edit writes its value on
  // exit or when the data set asks before posting; a move posts.
  void typedValueIsWrittenOnExitAndPosted_data() {
    QTest::addColumn<bool>("leave");
    QTest::addColumn<QString>("finish");
    QTest::newRow("leave, post") << true << "post";
    QTest::newRow("post without leaving") << false << "post";
    QTest::newRow("leave, next") << true << "next";
    QTest::newRow("next without leaving") << false << "next";
  }
  void typedValueIsWrittenOnExitAndPosted() {
    QFETCH(bool, leave);
    QFETCH(QString, finish);
    Type(nome_, "ni");
    QCOMPARE(ds_->State(), dsEdit);
    QVERIFY(nome_->DataLink().Modified());
    QCOMPARE(Value("NOME"), std::string("Rossi"));  // not before the exit
    if (leave) {
      Leave();
      QCOMPARE(Value("NOME"), std::string("Rossini"));
      QCOMPARE(ds_->State(), dsEdit);  // leaving does not post
      QVERIFY(ds_->Modified());
    }
    if (finish == "post")
      ds_->Post();
    else
      ds_->Next();
    QCOMPARE(ds_->State(), dsBrowse);
    ds_->First();
    QCOMPARE(Value("NOME"), std::string("Rossini"));
    QCOMPARE(nome_->Text(), std::string("Rossini"));
    QCOMPARE(errors_->messages, std::vector<std::string>{});
  }

  void programTextAndRefusedEditStateLeaveTheDataSetAlone() {
    nome_->SetText("Gialli");
    QCOMPARE(ds_->State(), dsBrowse);
    QVERIFY(!nome_->DataLink().Modified());
    ds_->Refresh();
    QCOMPARE(nome_->Text(), std::string("Rossi"));

    // Without AutoEdit, and when a Before event refuses, a keystroke cannot
    // stay.
    source_->SetAutoEdit(false);
    Type(nome_, "x");
    QCOMPARE(nome_->Text(), std::string("Rossi"));
    QCOMPARE(ds_->State(), dsBrowse);
    source_->SetAutoEdit(true);
    ds_->BeforeEdit = [](TDataSet&) { throw EDAError("no"); };
    Type(nome_, "x");
    QCOMPARE(nome_->Text(), std::string("Rossi"));
    QCOMPARE(ds_->State(), dsBrowse);
    QCOMPARE(errors_->messages, std::vector<std::string>{"no"});
  }

  void escapeAndCancelShowTheFieldAgain() {
    Type(nome_, "abc");
    QTest::keyClick(nome_, Qt::Key_Escape);
    QCOMPARE(nome_->Text(), std::string("Rossi"));
    QVERIFY(!nome_->DataLink().Modified());
    Leave();
    QVERIFY(!ds_->Modified());

    Type(nome_, "abc");
    Leave();
    QCOMPARE(Value("NOME"), std::string("Rossiabc"));
    ds_->Cancel();
    QCOMPARE(nome_->Text(), std::string("Rossi"));
    QCOMPARE(Value("NOME"), std::string("Rossi"));
    QCOMPARE(ds_->State(), dsBrowse);
  }

  void typingStopsAtTheFieldSizeAndALongerValueIsRefused() {
    QCOMPARE(nome_->MaxLength(), 10);
    Type(nome_, "abcdefgh");
    QCOMPARE(nome_->Text(), std::string("Rossiabcde"));
    QTest::keyClick(nome_, Qt::Key_Escape);

    // A limit of the program's own beyond the field's: the store would cut
    // the value, so it is refused and stays pending.
    nome_->SetMaxLength(20);
    Type(nome_, "abcdefgh");
    Leave();
    const std::string tooLong =
        "Il testo \xE8 troppo lungo per il campo NOME: al massimo 10 caratteri";
    QCOMPARE(errors_->messages, std::vector<std::string>{tooLong});
    QCOMPARE(Value("NOME"), std::string("Rossi"));
    QCOMPARE(nome_->Text(), std::string("Rossiabcdefgh"));
    QCOMPARE(calvora::testing::MessageOf([&] { ds_->Post(); }), tooLong);
    QCOMPARE(ds_->State(), dsEdit);
  }

  void closedEmptyOrReadOnlyDataTakesNoInput_data() {
    QTest::addColumn<QString>("how");
    QTest::addColumn<std::string>("nome");
    QTest::addColumn<int>("tipo");
    QTest::addColumn<bool>("nomeEditable");
    QTest::addColumn<bool>("tipoEditable");
    QTest::newRow("closed") << "closed" << std::string() << -1 << false << false;
    QTest::newRow("empty") << "empty" << std::string() << -1 << false << false;
    QTest::newRow("read-only data set")
        << "read-only" << std::string("Rossi") << 0 << false << false;
    QTest::newRow("read-only fields") << "fields" << std::string("Rossi") << 0 << false << true;
    QTest::newRow("source without data set")
        << "no data set" << std::string() << -1 << false << false;
  }
  void closedEmptyOrReadOnlyDataTakesNoInput() {
    QFETCH(QString, how);
    QFETCH(std::string, nome);
    QFETCH(int, tipo);
    QFETCH(bool, nomeEditable);
    QFETCH(bool, tipoEditable);
    if (how == "closed") {
      ds_->Close();
    } else if (how == "empty") {
      while (!ds_->IsEmpty())
        ds_->Delete();
    } else if (how == "read-only") {
      ds_->SetReadOnly(true);
      ds_->Refresh();
    } else if (how == "fields") {
      Field("NOME").SetReadOnly(true);
      Field("DESCRIZIONE").SetReadOnly(true);
      ds_->Refresh();
    } else {
      source_->SetDataSet(nullptr);
    }
    QCOMPARE(nome_->Text(), nome);
    QCOMPARE(descrizione_->Text(),
             std::string(how == "closed" || how == "empty" || how == "no data set" ? "" : kCasa));
    QCOMPARE(tipo_->ItemIndex(), tipo);
    QCOMPARE(nome_->isReadOnly(), !nomeEditable);
    QCOMPARE(tipo_->Button(2)->isEnabled(), tipoEditable);

    Type(nome_, "x");
    QCOMPARE(nome_->Text(), nome);
    Click(2);
    QCOMPARE(tipo_->ItemIndex(), tipoEditable ? 2 : tipo);
    QCOMPARE(ds_->State(), tipoEditable ? dsEdit : (ds_->Active() ? dsBrowse : dsInactive));
    // The dialog does not open over a field that takes no input.
    QVERIFY(!EnterDescrizione());
    QCOMPARE(errors_->messages, std::vector<std::string>{});
  }

  void reopeningShowsAndEnablesAgain() {
    ds_->Close();
    QVERIFY(nome_->isReadOnly());
    ds_->Open();
    QCOMPARE(nome_->Text(), std::string("Rossi"));
    QCOMPARE(descrizione_->Text(), kCasa);
    QCOMPARE(tipo_->ItemIndex(), 0);
    QVERIFY(!nome_->isReadOnly());
    QVERIFY(tipo_->Button(1)->isEnabled());
    // An empty data set takes input again once a record is being inserted.
    while (!ds_->IsEmpty())
      ds_->Delete();
    QVERIFY(nome_->isReadOnly());
    ds_->Append();
    QVERIFY(!nome_->isReadOnly());
    Type(nome_, "Neri");
    Leave();
    QCOMPARE(Value("NOME"), std::string("Neri"));
  }

  // The program's own read-only switch and the field's are kept apart.
  void programReadOnlySwitchOutlastsTheData() {
    nome_->setReadOnly(true);
    ds_->Close();
    ds_->Open();
    QVERIFY(nome_->isReadOnly());
    nome_->setReadOnly(false);
    QVERIFY(!nome_->isReadOnly());
    ds_->Close();
    nome_->setReadOnly(false);
    QVERIFY(nome_->isReadOnly());
  }

  void missingFieldIsShownNotRaised() {
    auto* edit = new TVkEdit(window_);
    ds_->Close();
    edit->SetDataSource(source_.get());
    edit->SetDataField("NESSUNO");
    QCOMPARE(errors_->messages, std::vector<std::string>{});
    ds_->Open();  // no error out of the data set's open
    QCOMPARE(errors_->messages, std::vector<std::string>{"Field 'NESSUNO' not found"});
    QCOMPARE(edit->Text(), std::string());
    QVERIFY(edit->isReadOnly());
    QCOMPARE(nome_->Text(), std::string("Rossi"));
    // Naming a field of the open data set finds it at once.
    edit->SetDataField("nome");
    QCOMPARE(edit->Text(), std::string("Rossi"));
    QVERIFY(!edit->isReadOnly());
  }

  void multiLanguageValueKeepsItsSeparators() {
    // The dialog's "Applica" writes the whole joined value into the field.
    QVERIFY(EnterDescrizione([](TFormDlgEdit& d) {
      d.LanguageEdit('1')->SetText("Haus und Hof");
      d.LanguageEdit('3')->SetText("");
      d.BtnConferma()->click();
    }));
    const std::string changed = "Casa" + kSep + "Haus und Hof" + kSep + "C\xEBsa" + kSep;
    QCOMPARE(ds_->State(), dsEdit);
    QCOMPARE(Value("DESCRIZIONE"), changed);
    QCOMPARE(descrizione_->text(), QString("Casa"));
    ds_->Post();
    ds_->Next();
    QCOMPARE(descrizione_->Text(), kLibro);
    ds_->First();
    QCOMPARE(descrizione_->Text(), changed);
    QCOMPARE(Value("DESCRIZIONE"), changed);

    // Cancelling the dialog changes nothing.
    Leave();
    QVERIFY(EnterDescrizione([](TFormDlgEdit& d) { d.LanguageEdit('0')->SetText("Villa"); }));
    QCOMPARE(ds_->State(), dsBrowse);
    QCOMPARE(Value("DESCRIZIONE"), changed);
    QCOMPARE(errors_->messages, std::vector<std::string>{});
  }

  void radioGroupClickWritesTheItemsValue() {
    Click(2);
    QCOMPARE(ds_->State(), dsEdit);
    QCOMPARE(Value("TIPO"), std::string("E"));  // at once, not on exit
    ds_->Post();
    ds_->Last();
    QCOMPARE(tipo_->ItemIndex(), -1);
    Click(1);
    QCOMPARE(Value("TIPO"), std::string("A"));
    ds_->Cancel();
    QCOMPARE(tipo_->ItemIndex(), -1);
    ds_->First();
    QCOMPARE(tipo_->SelectedValue(), std::string("E"));
    QCOMPARE(Value("TIPO"), std::string("E"));
    // Without AutoEdit the field's item comes back.
    source_->SetAutoEdit(false);
    Click(0);
    QCOMPARE(tipo_->ItemIndex(), 2);
    QCOMPARE(ds_->State(), dsBrowse);
  }

  // Fields live from a data set's open to its close; the controls must never
  // hold on to one that is gone.
  void controlsFollowNewFieldsAndOtherDataSets() {
    ds_->DisableControls();
    ds_->Close();
    ds_->Open();
    ds_->Next();
    ds_->EnableControls();
    QCOMPARE(nome_->Text(), std::string("Bianchi"));
    Type(nome_, "x");
    Leave();
    QCOMPARE(Value("NOME"), std::string("Bianchix"));
    ds_->Cancel();

    TMemDataSet other;
    other.Data().AddField("NOME", dtString, 10);
    other.Data().AddField("TIPO", dtString, 1);
    other.Open();
    other.Append();
    other.FieldByName("NOME").SetAsString("Altro");
    other.FieldByName("TIPO").SetAsString("E");
    other.Post();
    source_->SetDataSet(&other);
    QCOMPARE(nome_->Text(), std::string("Altro"));
    QCOMPARE(tipo_->ItemIndex(), 2);
    QCOMPARE(errors_->messages, std::vector<std::string>{"Field 'DESCRIZIONE' not found"});
    ds_.reset();
    Type(nome_, "x");
    Leave();
    QCOMPARE(other.FieldByName("NOME").AsString(), std::string("Altrox"));
    source_->SetDataSet(nullptr);
  }
};

QTEST_MAIN(DataAwareTest)
#include "DataAwareTest.moc"
