// TVkEdit: marking, validation on change and on exit, dirty tracking,
// binding rules and removal notices, the typing limit and form loading.
#include <QClipboard>
#include <QContextMenuEvent>
#include <QLabel>
#include <QLineEdit>
#include <QMenu>
#include <QMetaProperty>
#include <QRegularExpressionValidator>
#include <QSignalSpy>
#include <QTest>
#include <memory>

#include "controls/VkEdit.h"
#include "dataaccess/dataset/DataSource.h"
#include "platform/Bytes.h"
#include "platform/Exception.h"
#include "tests/controls/ControlsTestSupport.h"

using namespace calvora;
using calvora::testing::CapturedErrors;
using calvora::testing::FakeLookup;

// Each test uses a window holding the TVkEdit and a plain QLineEdit that takes the focus away, so
// entry and exit can be driven by focus.
class VkEditTest : public QObject {
  Q_OBJECT

 private:
  std::unique_ptr<QWidget> window_;
  TVkEdit* edit_ = nullptr;
  // The edit is created first, so other_ lies outside it, 40 pixels lower.
  QLineEdit* other_ = nullptr;  // takes the focus when the edit is left

  // TabFocusReason matters here, since a focus change caused by window activation does not count
  // as an entry or exit.
  void Enter() { edit_->setFocus(Qt::TabFocusReason); }
  void Leave() { other_->setFocus(Qt::TabFocusReason); }

  // An edit that looks up its text on every change.
  void MakeValidatingOnChange() {
    edit_->SetLookupField("COD");
    edit_->SetEnabledValidation(true);
    edit_->SetValidateOnChange(true);
  }

 private slots:
  void init() {
    window_ = std::make_unique<QWidget>();
    edit_ = new TVkEdit(window_.get());
    other_ = new QLineEdit(window_.get());
    other_->move(0, 40);
    QVERIFY(calvora::testing::ShowActive(*window_));
    // Each test starts with the focus outside the edit, so its first Enter() is a real entry.
    Leave();
  }
  void cleanup() { window_.reset(); }

  // A new edit is valid, clean, keyless, optional and single-language, with white as its base
  // colour.
  void constructedEditIsPlainAndValid() {
    TVkEdit edit;
    QVERIFY(edit.Valid());
    QVERIFY(!edit.Dirty());
    QVERIFY(!edit.HasKey());
    QVERIFY(!edit.Mandatory());
    QVERIFY(!edit.MultiLanguage());
    QVERIFY(edit.isEnabled());
    QCOMPARE(edit.Color(), kColorNormal);
    QCOMPARE(edit.palette().color(QPalette::Base), QColor(Qt::white));
  }

  // Blanks and control characters count as empty. A disabled mandatory edit is neither marked nor
  // invalid, and an optional one is always valid. The colour column is a uint and is cast to
  // TColor for the comparison.
  void mandatoryMarking_data() {
    QTest::addColumn<bool>("mandatory");
    QTest::addColumn<bool>("enabled");
    QTest::addColumn<std::string>("text");
    QTest::addColumn<uint>("color");
    QTest::addColumn<bool>("valid");
    QTest::newRow("mandatory, empty")
        << true << true << std::string() << kColorMandatoryEmpty << false;
    QTest::newRow("mandatory, blanks and controls")
        << true << true << std::string(" \t\x01 ") << kColorMandatoryEmpty << false;
    QTest::newRow("mandatory, filled")
        << true << true << std::string(" x ") << kColorNormal << true;
    QTest::newRow("mandatory, disabled") << true << false << std::string() << kColorNormal << true;
    QTest::newRow("optional, empty") << false << true << std::string() << kColorNormal << true;
  }
  void mandatoryMarking() {
    QFETCH(bool, mandatory);
    QFETCH(bool, enabled);
    QFETCH(std::string, text);
    QFETCH(uint, color);
    QFETCH(bool, valid);
    edit_->setEnabled(enabled);
    edit_->SetText(text);
    // Mandatory is set last, so the marking must be computed from the text and enabled state
    // already present.
    edit_->SetMandatory(mandatory);
    QCOMPARE(edit_->Color(), TColor(color));
    QCOMPARE(edit_->palette().color(QPalette::Base), ToQColor(color));
    QCOMPARE(edit_->Valid(), valid);
    // NotNull fails only for a mandatory edit whose text is blank.
    QCOMPARE(edit_->NotNull(), !mandatory || !IsBlank(text));
  }

  void typingIntoEmptyMandatoryEditTurnsItWhite() {
    edit_->SetMandatory(true);
    QCOMPARE(edit_->Color(), kColorMandatoryEmpty);
    Enter();
    QTest::keyClick(edit_, Qt::Key_A);
    QCOMPARE(edit_->Color(), kColorNormal);
    QVERIFY(edit_->Valid());
    QTest::keyClick(edit_, Qt::Key_Backspace);
    QCOMPARE(edit_->Color(), kColorMandatoryEmpty);
    QVERIFY(!edit_->Valid());
  }

  void disablingWhitensAndEnablingMarksAgain() {
    edit_->SetMandatory(true);
    edit_->setEnabled(false);
    QCOMPARE(edit_->Color(), kColorNormal);
    edit_->setEnabled(true);
    QCOMPARE(edit_->Color(), kColorMandatoryEmpty);
    edit_->SetText("filled");
    edit_->setEnabled(false);
    edit_->setEnabled(true);
    QCOMPARE(edit_->Color(), kColorNormal);
  }

  // Each non-blank keystroke runs one lookup: typing "12" makes two calls. A failed third lookup
  // makes the edit invalid and marks it with kColorLookupFailed.
  void validateOnChangeLooksUpEveryNonBlankKeystroke() {
    FakeLookup lookup;
    MakeValidatingOnChange();
    Enter();
    QTest::keyClicks(edit_, "12");
    QCOMPARE(lookup.calls, 2);
    QCOMPARE(edit_->Color(), kColorNormal);

    lookup.found = false;
    QTest::keyClick(edit_, Qt::Key_3);
    QCOMPARE(lookup.calls, 3);
    QVERIFY(!edit_->Valid());
    QCOMPARE(edit_->Color(), kColorLookupFailed);

    // Clearing the text marks instead of looking up, and a key field keeps
    // the empty edit invalid.
    edit_->SetText("");
    QCOMPARE(lookup.calls, 3);
    QCOMPARE(edit_->Color(), kColorNormal);
    QVERIFY(!edit_->Valid());
  }

  // The lookup still runs and sets Valid to false, but a disabled edit is never coloured.
  void failedLookupOfDisabledEditStaysWhite() {
    FakeLookup lookup;
    lookup.found = false;
    MakeValidatingOnChange();
    edit_->setEnabled(false);
    edit_->SetText("9");
    QCOMPARE(lookup.calls, 1);
    QVERIFY(!edit_->Valid());
    QCOMPARE(edit_->Color(), kColorNormal);
  }

  void lookupNeedsKeyAndEnabledValidation() {
    FakeLookup lookup;
    edit_->SetValidateOnChange(true);
    edit_->SetEnabledValidation(true);
    // There is no key field yet. The next change has a key field, but validation is disabled, so
    // neither change may reach the lookup.
    edit_->SetText("1");  // no key field
    edit_->SetLookupField("COD");
    edit_->SetEnabledValidation(false);
    edit_->SetText("2");
    QCOMPARE(lookup.calls, 0);
  }

  // Turning one mode on turns the other off. Turning validate-on-change off does not bring back
  // validate-on-exit.
  void validateOnChangeAndOnExitExcludeEachOther() {
    edit_->SetValidateOnChange(true);
    edit_->SetValidateOnExit(true);
    QVERIFY(edit_->ValidateOnExit());
    QVERIFY(!edit_->ValidateOnChange());
    edit_->SetValidateOnChange(true);
    QVERIFY(edit_->ValidateOnChange());
    QVERIFY(!edit_->ValidateOnExit());
    edit_->SetValidateOnChange(false);
    QVERIFY(!edit_->ValidateOnExit());
  }

  void validateOnExitChecksOnlyAChangedText() {
    FakeLookup lookup;
    edit_->SetLookupField("COD");
    edit_->SetEnabledValidation(true);
    edit_->SetValidateOnExit(true);
    QSignalSpy exits(edit_, &TVkEdit::OnExit);

    // Entering and leaving without typing runs no lookup and leaves Dirty unset, but still raises
    // OnExit.
    Enter();
    Leave();
    QCOMPARE(lookup.calls, 0);
    QVERIFY(!edit_->Dirty());
    QCOMPARE(exits.count(), 1);

    Enter();
    // Typed text is not looked up during typing. The single lookup happens on leaving.
    QTest::keyClicks(edit_, "77");
    QCOMPARE(lookup.calls, 0);
    lookup.found = false;
    Leave();
    QCOMPARE(lookup.calls, 1);
    QCOMPARE(edit_->EnterText(), std::string("77"));
    QCOMPARE(edit_->Color(), kColorLookupFailed);
    QCOMPARE(exits.count(), 2);

    // Dirty stays set: every later exit checks again.
    Enter();
    Leave();
    QCOMPARE(lookup.calls, 2);
    QCOMPARE(exits.count(), 3);
  }

  // Binding a data source at run time sets Dirty straight away, so every exit looks up the text,
  // even without typing.
  void sourceBoundAtRunTimeMakesEveryExitCheck() {
    FakeLookup lookup;
    TDataSource source;
    edit_->SetDataSource(&source);
    edit_->SetDataField("COD");
    edit_->SetEnabledValidation(true);
    edit_->SetValidateOnExit(true);
    edit_->SetText("5");
    QVERIFY(edit_->Dirty());
    Enter();
    Leave();
    QCOMPARE(lookup.calls, 1);
    Enter();
    Leave();
    QCOMPARE(lookup.calls, 2);
  }

  // When the lookup throws, its message goes to the error display, no OnExit is raised and the
  // edit is not coloured as a failure.
  void lookupErrorGoesToErrorDisplayAndSkipsExitEvent() {
    FakeLookup lookup;
    CapturedErrors errors;
    edit_->SetLookupField("COD");
    edit_->SetEnabledValidation(true);
    edit_->SetValidateOnExit(true);
    QSignalSpy exits(edit_, &TVkEdit::OnExit);
    Enter();
    QTest::keyClicks(edit_, "1");
    lookup.error = "ORA-00942: table or view does not exist";
    Leave();
    QCOMPARE(errors.messages.size(), size_t(1));
    QCOMPARE(errors.messages[0], lookup.error);
    QCOMPARE(exits.count(), 0);
    QCOMPARE(edit_->Color(), kColorNormal);
  }

  void enterAndExitEventsFollowTheFocus() {
    QSignalSpy enters(edit_, &TVkEdit::OnEnter);
    QSignalSpy exits(edit_, &TVkEdit::OnExit);
    Enter();
    QCOMPARE(enters.count(), 1);
    // The window losing activation is no exit.
    QFocusEvent deactivate(QEvent::FocusOut, Qt::ActiveWindowFocusReason);
    QApplication::sendEvent(edit_, &deactivate);
    QCOMPARE(exits.count(), 0);
    Leave();
    QCOMPARE(exits.count(), 1);
    // OnExit passes the edit itself as its first argument.
    QCOMPARE(exits.at(0).at(0).value<TVkEdit*>(), edit_);
  }

  // An error raised by the program's entry or exit handler is shown, as
  // one from the lookup is; it never unwinds through Qt.
  void errorsOfEntryAndExitHandlersAreShown() {
    CapturedErrors errors;
    connect(edit_, &TVkEdit::OnEnter, this, [] { throw std::runtime_error("entrata"); });
    connect(edit_, &TVkEdit::OnExit, this, [] { throw std::runtime_error("uscita"); });
    Enter();
    Leave();
    // Both errors arrive, the entry's first, so the failed entry handler did not stop the later
    // exit.
    QCOMPARE(errors.messages, (std::vector<std::string>{"entrata", "uscita"}));
  }

  // An abort ends the handler silently, as it ends any operation.
  void anAbortOfAHandlerIsShownToNobody() {
    CapturedErrors errors;
    connect(edit_, &TVkEdit::OnEnter, this, [] { throw EAbort(); });
    Enter();
    // EAbort is swallowed, so nothing is reported.
    QCOMPARE(errors.messages, std::vector<std::string>{});
  }

  // Whichever of DataField and LookupField was assigned last decides HasKey. Removing the data
  // source also clears DataField and makes HasKey false, whatever LookupField holds. Binding any
  // source marks the edit Dirty.
  void bindingRules() {
    TDataSource data, lookup;
    edit_->SetDataField("A");
    QVERIFY(edit_->HasKey());
    edit_->SetLookupField("");
    QVERIFY(!edit_->HasKey());  // the last assigned name decides
    edit_->SetLookupField("B");
    edit_->SetDataSource(&data);
    edit_->SetDataSource(nullptr);
    QCOMPARE(edit_->DataField(), std::string());
    QVERIFY(!edit_->HasKey());  // even with LookupField set
    QCOMPARE(edit_->LookupField(), std::string("B"));
    QVERIFY(edit_->Dirty());

    TVkEdit fresh;
    fresh.SetLookupSource(&lookup);
    QVERIFY(fresh.Dirty());

    // An edit named as its own master is refused, and the master stays null.
    edit_->SetMasterEdit(edit_);
    QCOMPARE(edit_->MasterEdit(), nullptr);
    edit_->SetMasterEdit(other_);
    QCOMPARE(edit_->MasterEdit(), other_);
    edit_->SetMasterEdit(nullptr);
    QCOMPARE(edit_->MasterEdit(), nullptr);
  }

  void removedObjectsAreForgotten() {
    auto source = std::make_unique<TDataSource>();
    auto master = std::make_unique<TVkEdit>();
    auto label = std::make_unique<QLabel>();
    // The same source in two references: both go when it is destroyed.
    edit_->SetDataSource(source.get());
    edit_->SetLookupSource(source.get());
    edit_->SetMasterEdit(master.get());
    edit_->SetShowLabel(label.get());
    source.reset();
    QCOMPARE(edit_->DataSource(), nullptr);
    QCOMPARE(edit_->LookupSource(), nullptr);
    master.reset();
    QCOMPARE(edit_->MasterEdit(), nullptr);
    label.reset();
    QCOMPARE(edit_->ShowLabel(), nullptr);
    // After the label's destruction, a text change must not touch the old pointer.
    edit_->SetText("still fine");  // clearing a missing label must not crash
  }

  void textChangeClearsShowLabel() {
    QLabel label("Rossi");
    edit_->SetShowLabel(&label);
    // Any text change empties the label that showed the previous lookup's result.
    edit_->SetText("1");
    QCOMPARE(label.text(), QString());
  }

  void pathFieldSettingsBehaveAsPlainEdit() {
    FakeLookup lookup;
    {
      TLoadingScope loading{edit_};
      edit_->setReadOnly(true);
      edit_->SetMaxLength(100);
      edit_->SetMandatory(false);
      edit_->SetValidateOnChange(false);
      edit_->SetValidateOnExit(false);
      edit_->SetEnabledValidation(false);
      edit_->SetIsInsert(false);
      edit_->SetFiltered(false);
    }
    // The path is far longer than the maximum of 100 and holds non-Latin characters. It must still
    // be shown whole, since setText is not held to the typing limit.
    const QString path = QStringLiteral("/home/utente/dichiarazioni/") + QString(120, QChar(u'x')) +
                         QStringLiteral("/σπίτι/770 – Vantor.txt");
    edit_->setText(path);
    QCOMPARE(edit_->text(), path);  // shown whole, any character
    Enter();
    // With every validation setting off, entry and exit run no lookup, leave the colour normal and
    // keep the edit valid.
    Leave();
    QCOMPARE(edit_->Color(), kColorNormal);
    QCOMPARE(lookup.calls, 0);
    QVERIFY(edit_->Valid());
  }

  void maxLengthLimitsTypingOnly() {
    edit_->SetMaxLength(3);
    Enter();
    // Typing stops at three characters, "abc".
    QTest::keyClicks(edit_, "abcde");
    QCOMPARE(edit_->text(), QStringLiteral("abc"));
    // A text set by the program may exceed the limit and is kept whole.
    edit_->SetText("longer than three");
    QCOMPARE(edit_->Text(), std::string("longer than three"));
    QTest::keyClick(edit_, Qt::Key_End);
    // At 17 characters over a limit of 3, typing adds nothing. Backspace still removes one
    // character.
    QTest::keyClick(edit_, Qt::Key_X);
    QCOMPARE(edit_->Text(), std::string("longer than three"));
    QTest::keyClick(edit_, Qt::Key_Backspace);
    QCOMPARE(edit_->Text(), std::string("longer than thre"));
  }

  void pastingIsLimitedLikeTyping() {
    edit_->SetMaxLength(5);
    Enter();
    QApplication::clipboard()->setText(QStringLiteral("1234567"));
    // Pasting 7 characters into a limit of 5 is refused whole, not cut down to five.
    QTest::keyClick(edit_, Qt::Key_V, Qt::ControlModifier);
    QCOMPARE(edit_->text(), QString());

    QApplication::clipboard()->setText(QStringLiteral("12"));
    QContextMenuEvent menuEvent(QContextMenuEvent::Mouse, QPoint(2, 2),
                                edit_->mapToGlobal(QPoint(2, 2)));
    QApplication::sendEvent(edit_, &menuEvent);
    QMenu* menu = nullptr;
    // The context menu opens as a top-level widget of its own, so it is found among the visible
    // QMenu windows. Its Paste action is found by its text prefix.
    for (QWidget* w : QApplication::topLevelWidgets()) {
      if (auto* m = qobject_cast<QMenu*>(w); m && m->isVisible()) menu = m;
    }
    QVERIFY(menu);
    QAction* paste = nullptr;
    for (QAction* a : menu->actions()) {
      if (a->text().startsWith(QStringLiteral("&Paste"))) paste = a;
    }
    QVERIFY(paste);
    paste->trigger();
    QCOMPARE(edit_->text(), QStringLiteral("12"));
    paste->trigger();
    QCOMPARE(edit_->text(), QStringLiteral("1212"));
    // Two pastes give 4 characters. A third would make 6 of the allowed 5, so it changes nothing.
    paste->trigger();  // would make 6 characters
    QCOMPARE(edit_->text(), QStringLiteral("1212"));
    menu->close();
  }

  void textIsWindows1252() {
    // Text and SetText use Windows-1252 bytes, while text() is Unicode. A character with no
    // Windows-1252 byte becomes '?'.
    edit_->SetText("citt\xE0 \x80");
    QCOMPARE(edit_->text(), QStringLiteral(u"città €"));
    edit_->setText(QStringLiteral(u"perché ☺"));
    QCOMPARE(edit_->Text(), std::string("perch\xE9 ?"));
  }

  void formLoadingAssignsWithoutChangeNotices() {
    QLabel label("kept");
    TDataSource source;
    {
      // Inside the loading scope, assignments send no change notices, so the label keeps its text.
      // The marking is worked out once loading ends.
      TLoadingScope loading{edit_};
      edit_->SetText("stored");
      edit_->SetShowLabel(&label);
      edit_->SetMandatory(true);
      edit_->SetDataSource(&source);
      edit_->SetDataField("COD");
      edit_->SetText("");
      QVERIFY(edit_->Loading());
    }
    QVERIFY(!edit_->Loading());
    QCOMPARE(label.text(), QStringLiteral("kept"));
    // The source was bound during loading, so the edit counts as Dirty. Together with DataField,
    // it has a key.
    QVERIFY(edit_->Dirty());  // a source loaded at run time
    QVERIFY(edit_->HasKey());
    // Marked by the value it ended with, not by the one it had when
    // Mandatory was loaded.
    QCOMPARE(edit_->Color(), kColorMandatoryEmpty);
    QVERIFY(!edit_->Valid());
    edit_->SetText("x");
    QCOMPARE(edit_->Color(), kColorNormal);
  }

  // Both must hold: Qt keeps one validator per edit, and the typing limit
  // is one too.
  void validatorAndMaxLengthBothHold_data() {
    QTest::addColumn<bool>("throughBase");
    QTest::newRow("set on the edit") << false;
    QTest::newRow("set through QLineEdit") << true;
  }
  void validatorAndMaxLengthBothHold() {
    QFETCH(bool, throughBase);
    auto* digits = new QRegularExpressionValidator(QRegularExpression("[0-9]*"), edit_);
    edit_->SetMaxLength(3);
    if (throughBase)
      static_cast<QLineEdit*>(edit_)->setValidator(digits);
    else
      edit_->setValidator(digits);
    Enter();
    // Letters are refused by the validator and digits beyond three by the limit, so "12a345" gives
    // "123".
    QTest::keyClicks(edit_, "12a345");
    QCOMPARE(edit_->text(), QStringLiteral("123"));
    QCOMPARE(edit_->validator(), digits);
    // A limit of 0 lifts the restriction: "4b" then adds only the digit, giving "1234".
    edit_->SetMaxLength(0);
    QTest::keyClicks(edit_, "4b");
    QCOMPARE(edit_->text(), QStringLiteral("1234"));
  }

  // Text and Valid are properties whose changes are told, however they
  // happen, once per change.
  void valueAndValidAreNotifyingProperties() {
    const QMetaObject* meta = edit_->metaObject();
    QMetaProperty text = meta->property(meta->indexOfProperty("Text"));
    QMetaProperty valid = meta->property(meta->indexOfProperty("Valid"));
    QVERIFY(text.isValid() && valid.isValid());
    QCOMPARE(text.notifySignal().name(), QByteArray("valueChanged"));
    QCOMPARE(valid.notifySignal().name(), QByteArray("validChanged"));
    QSignalSpy values(edit_, &TVkEdit::valueChanged);
    QSignalSpy valids(edit_, &TVkEdit::validChanged);
    // told checks the number of valueChanged notices and the exact order of the values passed by
    // validChanged.
    auto told = [&](int valueChanges, const QList<bool>& validStates) {
      QList<bool> states;
      for (const QList<QVariant>& args : valids)
        states << args.at(0).toBool();
      return values.count() == valueChanges && states == validStates;
    };

    // Making the empty edit mandatory announces one change of validity, to false, and no value
    // change.
    edit_->SetMandatory(true);  // empty
    QVERIFY(told(0, {false}));
    Enter();
    QTest::keyClick(edit_, Qt::Key_A);
    QVERIFY(told(1, {false, true}));
    QVERIFY(text.write(edit_, QVariant::fromValue(std::string("b"))));
    QCOMPARE(text.read(edit_).value<std::string>(), std::string("b"));
    // Writing the property counts as the second value change. Setting the same value again
    // announces nothing.
    edit_->SetText("b");  // the same value
    QVERIFY(told(2, {false, true}));
    edit_->SetText("");
    QVERIFY(told(3, {false, true, false}));
    edit_->SetMandatory(false);
    QVERIFY(told(3, {false, true, false, true}));

    // The value changes in a language that is not shown.
    edit_->SetMultiLanguage(true);
    edit_->SetMultiLangSetting("0S1N2N3N0");
    // The first multi-language text is the fourth value change. Changing only the second segment,
    // which is not the language shown, is the fifth. Validity stays true throughout.
    edit_->SetText("Casa\x87Haus\x87\x87");
    QVERIFY(told(4, {false, true, false, true}));
    edit_->SetText("Casa\x87Hof\x87\x87");
    QVERIFY(told(5, {false, true, false, true}));

    // The lookup's outcome.
    FakeLookup lookup;
    edit_->SetMultiLanguage(false);
    MakeValidatingOnChange();
    lookup.found = false;
    edit_->SetText("9");
    QCOMPARE(valids.last().at(0).toBool(), false);
    // The failed lookup adds a fifth validity notice, with the value false.
    QCOMPARE(valids.count(), 5);
  }
};

QTEST_MAIN(VkEditTest)
#include "VkEditTest.moc"
