// TVkRadioGroup: change events with the last-index-seen rule, values, and
// its references.
#include <QRadioButton>
#include <QSignalSpy>
#include <QTest>
#include <memory>

#include "controls/VkRadioGroup.h"
#include "dataaccess/dataset/DataSource.h"
#include "tests/controls/ControlsTestSupport.h"

using namespace calvora;

class VkRadioGroupTest : public QObject {
  Q_OBJECT

 private:
  // The window owns the group as its Qt parent, so resetting it in cleanup also deletes group_.
  std::unique_ptr<QWidget> window_;
  TVkRadioGroup* group_ = nullptr;

 private slots:
  // Runs before each test with a fresh group of three items. The window is shown and active
  // because changes made while hidden are not reported.
  void init() {
    window_ = std::make_unique<QWidget>();
    group_ = new TVkRadioGroup(window_.get());
    group_->SetItems({"Sì", "No", "Forse"});
    QVERIFY(calvora::testing::ShowActive(*window_));
  }
  void cleanup() { window_.reset(); }

  // A selection made while loading emits nothing and is not taken as the last index seen. The
  // first click on that already selected button is therefore reported, a second click on it is
  // not, and a click on another button is.
  void loadedSelectionIsReportedByTheFirstClickOnly() {
    {
      TLoadingScope loading{group_};
      group_->SetItemIndex(1);
    }
    QSignalSpy changes(group_, &TVkRadioGroup::OnChange);
    QCOMPARE(changes.count(), 0);
    QVERIFY(group_->Button(1)->isChecked());
    QTest::mouseClick(group_->Button(1), Qt::LeftButton);  // already selected
    QCOMPARE(changes.count(), 1);
    // The signal's only argument is the group that changed.
    QCOMPARE(changes.at(0).at(0).value<TVkRadioGroup*>(), group_);
    QTest::mouseClick(group_->Button(1), Qt::LeftButton);
    QCOMPARE(changes.count(), 1);
    QTest::mouseClick(group_->Button(2), Qt::LeftButton);
    QCOMPARE(changes.count(), 2);
    QCOMPARE(group_->ItemIndex(), 2);
  }

  // An error raised by the program's change handler on a click is shown;
  // it never unwinds through Qt.
  void errorOfChangeHandlerOnAClickIsShown() {
    // Collects the error messages shown, so the handler's exception is checked as a shown message.
    // The selection still moves to index 1.
    calvora::testing::CapturedErrors errors;
    connect(group_, &TVkRadioGroup::OnChange, this, [] { throw std::runtime_error("cambio"); });
    QTest::mouseClick(group_->Button(1), Qt::LeftButton);
    QCOMPARE(errors.messages, std::vector<std::string>{"cambio"});
    QCOMPARE(group_->ItemIndex(), 1);
  }

  // Outside loading, selecting in code notifies only when the index differs from the last one
  // seen. Clearing to -1 counts as a change and unchecks every button.
  void selectingInCodeNotifiesOutsideLoading() {
    QSignalSpy changes(group_, &TVkRadioGroup::OnChange);
    group_->SetItemIndex(0);
    QCOMPARE(changes.count(), 1);
    group_->SetItemIndex(0);
    QCOMPARE(changes.count(), 1);
    group_->SetItemIndex(-1);
    QCOMPARE(changes.count(), 2);
    QVERIFY(!group_->Button(0)->isChecked());
  }

  // While the group or its parent is hidden, clicks still move ItemIndex and update the last index
  // seen, but emit nothing. A click on the same button after showing is therefore no change.
  void changesWhileHiddenAreNeverReported() {
    QSignalSpy changes(group_, &TVkRadioGroup::OnChange);
    group_->hide();
    group_->Button(2)->click();
    QCOMPARE(group_->ItemIndex(), 2);
    group_->show();
    QCOMPARE(changes.count(), 0);
    group_->Button(2)->click();  // the hidden change was seen
    QCOMPARE(changes.count(), 0);
    window_->hide();  // a hidden parent hides the group too
    group_->Button(0)->click();
    QCOMPARE(changes.count(), 0);
  }

  // SelectedValue indexes Values by ItemIndex, so no selection, or an index past the two values
  // among three items, gives an empty string.
  void selectedValue_data() {
    QTest::addColumn<int>("index");
    QTest::addColumn<QString>("value");
    QTest::newRow("none selected") << -1 << QString();
    QTest::newRow("first") << 0 << QStringLiteral("S");
    QTest::newRow("beyond the values") << 2 << QString();
  }
  void selectedValue() {
    QFETCH(int, index);
    QFETCH(QString, value);
    group_->SetValues({"S", "N"});
    group_->SetItemIndex(index);
    QCOMPARE(QString::fromStdString(group_->SelectedValue()), value);
  }

  // SetValues keeps its own copy, so later edits to the caller's vector are not seen.
  void valuesAreCopied() {
    std::vector<std::string> values{"S", "N"};
    group_->SetValues(values);
    values[0] = "X";
    group_->SetItemIndex(0);
    QCOMPARE(group_->SelectedValue(), std::string("S"));
  }

  // Each reference becomes null when the object it names is destroyed. Setting the group as its
  // own master leaves the master null, while the field names are plain strings kept as given.
  void referencesAndTheirRemoval() {
    auto data = std::make_unique<TDataSource>();
    auto lookup = std::make_unique<TDataSource>();
    auto master = std::make_unique<QWidget>();
    group_->SetDataSource(data.get());
    group_->SetLookupSource(lookup.get());
    group_->SetMasterEdit(master.get());
    group_->SetDataField("TIPO");
    group_->SetLookupField("COD_TIPO");
    QCOMPARE(group_->DataSource(), data.get());
    data.reset();
    QCOMPARE(group_->DataSource(), nullptr);
    QCOMPARE(group_->LookupSource(), lookup.get());
    lookup.reset();
    QCOMPARE(group_->LookupSource(), nullptr);
    master.reset();
    QCOMPARE(group_->MasterEdit(), nullptr);
    group_->SetMasterEdit(group_);
    QCOMPARE(group_->MasterEdit(), nullptr);
    QCOMPARE(group_->DataField(), std::string("TIPO"));
    QCOMPARE(group_->LookupField(), std::string("COD_TIPO"));
  }

  // Shorter items drop the selection: a change as any other, so that the
  // item selected again afterwards is a change too.
  void droppedSelectionIsAChange() {
    // Shrinking the items below the selection resets it to -1 and notifies, which also makes -1
    // the last index seen. Selecting index 2 again is then a change, while new items of the same
    // count keep the selection silently.
    group_->SetItemIndex(2);
    QSignalSpy changes(group_, &TVkRadioGroup::OnChange);
    group_->SetItems({"A", "B"});
    QCOMPARE(group_->ItemIndex(), -1);
    QCOMPARE(changes.count(), 1);
    group_->SetItems({"A", "B", "C"});
    QCOMPARE(changes.count(), 1);
    group_->SetItemIndex(2);
    QCOMPARE(changes.count(), 2);
    group_->SetItems({"X", "Y", "Z"});  // the selection stays
    QCOMPARE(group_->ItemIndex(), 2);
    QVERIFY(group_->Button(2)->isChecked());
    QCOMPARE(changes.count(), 2);
  }

  // After shrinking, relaying the buttons into two columns still shows the new item texts.
  void itemsKeepAValidSelection() {
    group_->SetItemIndex(2);
    group_->SetItems({"A", "B"});
    QCOMPARE(group_->ItemIndex(), -1);
    group_->SetColumns(2);
    QCOMPARE(group_->Button(1)->text(), QStringLiteral("B"));
  }
};

QTEST_MAIN(VkRadioGroupTest)
#include "VkRadioGroupTest.moc"
