// The four-language dialog: preparation (panels, tab order, height, shape
// above or below the edit), confirming and cancelling, and the edit around
// the dialog's cycle.
#include <QApplication>
#include <QClipboard>
#include <QFrame>
#include <QLabel>
#include <QPointer>
#include <QPushButton>
#include <QScreen>
#include <QSignalSpy>
#include <QTest>
#include <QTimer>
#include <functional>
#include <memory>
#include <string>
#include <vector>

#include "controls/ControlError.h"
#include "controls/FrmDlgEdit.h"
#include "controls/VkEdit.h"
#include "tests/controls/ControlsTestSupport.h"

using namespace calvora;

namespace {

// A one-character std::string holding the separator, so that several texts can be joined into one
// edit text with operator+.
const std::string kSep(1, kLanguageSeparator);
// Four texts in the order of the lines EdtMl0 to EdtMl3. Later tests compare an edit's Text with
// this value to show that cancelling or refused input left it unchanged.
const std::string kFour = "Casa" + kSep + "Haus" + kSep + "Ciasa" + kSep + "Maison";

// Names of the visible panels of the dialog, in their tab sequence.
QStringList VisibleTabList(const TFormDlgEdit& dialog) {
  // The title panel is in TabList but is always left out, so the result can be compared with the
  // expected language panels and PBottoni. Hidden panels are the languages the setting leaves out.
  QStringList names;
  for (QFrame* panel : dialog.TabList()) {
    if (!panel->isHidden() && panel != dialog.PTitle()) names << panel->objectName();
  }
  return names;
}

// Names of the dialog's lines and buttons in Qt's focus chain, visible
// ones only, starting from the first line in the chain.
QStringList FocusChain(TFormDlgEdit& dialog) {
  QStringList names;
  // The walk starts just after BtnConferma and appends it at the end. The result therefore runs
  // from the first line in the chain and finishes on Confirm, matching the expected lists built
  // below.
  QWidget* start = dialog.BtnConferma();
  QWidget* w = start->nextInFocusChain();
  // The guard of 64 steps ends the walk even if the chain never comes back to start. Widgets that
  // are hidden in the dialog, or that take no Tab focus (frames, labels), are skipped.
  for (int guard = 0; guard < 64 && w != start; ++guard, w = w->nextInFocusChain()) {
    if (w->isVisibleTo(&dialog) && (w->focusPolicy() & Qt::TabFocus)) names << w->objectName();
  }
  names << start->objectName();
  return names;
}

}  // namespace

// Each test builds a window holding a multi-language TVkEdit and a plain QLineEdit, opens the
// dialog through one of several triggers, and inspects it from a timer that runs inside the
// dialog's modal cycle.
class FrmDlgEditTest : public QObject {
  Q_OBJECT

 private:
  // The window owns edit_ and other_, so cleanup's reset deletes all three.
  // windowLetGoWhileTheDialogIsOpen instead hands the window to deleteLater.
  std::unique_ptr<QWidget> window_;
  TVkEdit* edit_ = nullptr;
  QLineEdit* other_ = nullptr;

  // Runs the dialog for the edit through trigger; whileOpen sees the open
  // dialog, and the dialog is cancelled afterwards if it is still open.
  void WithDialog(const std::function<void()>& trigger,
                  const std::function<void(TFormDlgEdit&)>& whileOpen) {
    // opened is captured by reference and is set only if the timer actually finds an open dialog.
    // A trigger that opens nothing leaves it false, and QVERIFY(opened) then fails.
    bool opened = false;
    // trigger() blocks while the dialog runs its modal cycle. This zero-delay timer therefore
    // fires inside that cycle, where FormDlgEdit() returns the open dialog.
    QTimer::singleShot(0, this, [&] {
      TFormDlgEdit* dialog = FormDlgEdit();
      if (!dialog) return;
      opened = true;
      whileOpen(*dialog);
      // FormDlgEdit() is asked again because whileOpen may already have confirmed or cancelled.
      // Only a dialog still visible is ended, as Cancel, so that trigger() returns.
      if (FormDlgEdit() && FormDlgEdit()->isVisible()) FormDlgEdit()->done(TFormDlgEdit::mrCancel);
    });
    trigger();
    QVERIFY(opened);
    // Once the cycle is over, FormDlgEdit() must no longer report a dialog.
    QCOMPARE(FormDlgEdit(), nullptr);
  }

  void Open(const std::function<void(TFormDlgEdit&)>& whileOpen) {
    // EditLanguages opens the dialog for the edit directly, without going through focus entry.
    WithDialog([this] { EditLanguages(*edit_); }, whileOpen);
  }

 private slots:
  void init() {
    window_ = std::make_unique<QWidget>();
    window_->setGeometry(100, 100, 520, 120);
    edit_ = new TVkEdit(window_.get());
    edit_->setGeometry(10, 10, 300, 21);
    other_ = new QLineEdit(window_.get());
    other_->setGeometry(10, 60, 100, 21);
    // The setting is read as four language-digit and S/N pairs plus a final current-language
    // digit, as the data rows below bear out. "0S1N2N3N0" shows all four languages, language 0
    // mandatory and current.
    edit_->SetMultiLanguage(true);
    edit_->SetMultiLangSetting("0S1N2N3N0");
    // The first focus of the shown window would enter the edit.
    other_->setFocus();
    QVERIFY(calvora::testing::ShowActive(*window_));
  }
  void cleanup() { window_.reset(); }

  // The expected panels list the current language first, then the other listed languages in the
  // order of the pairs, with "----" dropping a slot and PBottoni always last. For "3N1N0S2N0" the
  // current 0 gives PItaliano, then 3, 1 and 2 give PFrancese, PTedesco and PLadino.
  void panelsAndTabOrderFollowTheSetting_data() {
    QTest::addColumn<std::string>("setting");
    QTest::addColumn<QStringList>("panels");
    QTest::newRow("four, Italian current")
        << std::string("0S1N2N3N0")
        << QStringList{"PItaliano", "PTedesco", "PLadino", "PFrancese", "PBottoni"};
    QTest::newRow("four, Ladin current")
        << std::string("0S1N2N3N2")
        << QStringList{"PLadino", "PItaliano", "PTedesco", "PFrancese", "PBottoni"};
    QTest::newRow("entries reordered")
        << std::string("3N1N0S2N0")
        << QStringList{"PItaliano", "PFrancese", "PTedesco", "PLadino", "PBottoni"};
    QTest::newRow("two languages")
        << std::string("1N0N----0") << QStringList{"PItaliano", "PTedesco", "PBottoni"};
    // The current language 0 is absent from the pairs. Only the listed languages 1 and 2 appear,
    // in their own order.
    QTest::newRow("current not listed")
        << std::string("1N2N----0") << QStringList{"PTedesco", "PLadino", "PBottoni"};
  }
  void panelsAndTabOrderFollowTheSetting() {
    QFETCH(std::string, setting);
    QFETCH(QStringList, panels);
    edit_->SetMultiLangSetting(setting);
    QStringList tabList, chain;
    bool titleShown = false;
    int height = 0;
    Open([&](TFormDlgEdit& dialog) {
      tabList = VisibleTabList(dialog);
      chain = FocusChain(dialog);
      titleShown = dialog.PTitle()->isVisible();
      height = dialog.height();
    });
    QCOMPARE(tabList, panels);
    QVERIFY(titleShown);
    // The height is 11 plus 24 per language panel plus 33. The count leaves PBottoni out of the
    // panels, hence the minus one. Four languages give 11 + 96 + 33 = 140, and two give 11 + 48 +
    // 33 = 92.
    QCOMPARE(height, 11 + 24 * int(panels.size() - 1) + 33);
    // Each language panel adds its line EdtMl with the panel's index in the fixed list (PLadino
    // gives EdtMl2). PBottoni adds Annulla before Conferma, so Tab order follows the visual order
    // of the panels.
    QStringList expectedChain;
    for (const QString& panel : panels) {
      if (panel == "PBottoni")
        expectedChain << "BtnAnnulla"
                      << "BtnConferma";
      else
        expectedChain << QStringLiteral("EdtMl%1").arg(
            QStringList{"PItaliano", "PTedesco", "PLadino", "PFrancese"}.indexOf(panel));
    }
    QCOMPARE(chain, expectedChain);
  }

  // The S marks reach the lines only while the edit itself is mandatory. With "1S0N2N3S0"
  // languages 1 and 3 are mandatory. After SetMandatory(false) all four lines are optional, even
  // with the same setting.
  void mandatoryMarksComeFromTheSetting() {
    edit_->SetMandatory(true);
    edit_->SetMultiLangSetting("1S0N2N3S0");
    std::vector<bool> mandatory;
    Open([&](TFormDlgEdit& d) {
      for (char c = '0'; c <= '3'; ++c)
        mandatory.push_back(d.LanguageEdit(c)->Mandatory());
    });
    QCOMPARE(mandatory, (std::vector<bool>{false, true, false, true}));

    edit_->SetMandatory(false);
    mandatory.clear();
    Open([&](TFormDlgEdit& d) {
      for (char c = '0'; c <= '3'; ++c)
        mandatory.push_back(d.LanguageEdit(c)->Mandatory());
    });
    QCOMPARE(mandatory, (std::vector<bool>(4, false)));
  }

  // With room below, the balloon starts 10 pixels below the edit's top-left corner and is as wide
  // as the edit, with the pointer on top.
  void balloonHangsBelowTheEdit() {
    QPoint origin = edit_->mapToGlobal(QPoint(0, 0));
    QPoint pos;
    int width = 0;
    bool atBottom = true;
    QRegion mask;
    Open([&](TFormDlgEdit& d) {
      pos = d.pos();
      width = d.width();
      atBottom = d.PointerAtBottom();
      mask = d.mask();
    });
    QCOMPARE(pos, origin + QPoint(0, 10));
    QCOMPARE(width, edit_->width());
    QVERIFY(!atBottom);
    // The mask keeps the pointer near (16,2) and leaves out the area beside it at (30,2) and the
    // rounded corner at (0,6). The body at (150,50) is inside.
    QVERIFY(mask.contains(QPoint(16, 2)));   // the pointer, top left
    QVERIFY(!mask.contains(QPoint(30, 2)));  // beside the pointer
    QVERIFY(!mask.contains(QPoint(0, 6)));   // a rounded corner
    QVERIFY(mask.contains(QPoint(150, 50)));
  }

  void balloonGoesAboveAnEditAtTheBottomOfTheScreen() {
    QRect screen = edit_->screen()->geometry();
    // Placing the window 60 pixels above the screen's bottom leaves no room for the balloon below
    // the edit. The dialog must therefore open above it.
    window_->move(100, screen.bottom() - 60);
    // A short event wait lets the move take effect before mapToGlobal reads the edit's position.
    QTest::qWait(1);
    QPoint origin = edit_->mapToGlobal(QPoint(0, 0));
    QPoint pos;
    int h = 0;
    bool atBottom = false;
    QRegion mask;
    Open([&](TFormDlgEdit& d) {
      pos = d.pos();
      h = d.height();
      atBottom = d.PointerAtBottom();
      mask = d.mask();
    });
    QVERIFY(atBottom);
    // Above the edit, the balloon's bottom touches the edit's top: its y is the edit's top minus
    // the dialog's height.
    QCOMPARE(pos, QPoint(origin.x(), origin.y() - h));
    // These are the checks of the downward case mirrored, with the pointer now at the bottom edge
    // (h - 2 and h - 7).
    QVERIFY(mask.contains(QPoint(16, h - 2)));
    QVERIFY(!mask.contains(QPoint(30, h - 2)));
    QVERIFY(!mask.contains(QPoint(0, h - 7)));
  }

  void confirmReplacesTheTextsWithFourLines() {
    // Only languages 0 and 1 are shown. Confirming must still rebuild Text with all four segments,
    // keeping the hidden ones from kFour.
    edit_->SetMultiLangSetting("0N1N----0");  // French and Ladin hidden
    edit_->SetText(kFour);
    Open([&](TFormDlgEdit& d) {
      d.LanguageEdit('0')->SetText("Casetta");
      d.BtnConferma()->click();
    });
    QCOMPARE(edit_->Text(), "Casetta" + kSep + "Haus" + kSep + "Ciasa" + kSep + "Maison");
  }

  // A text with fewer segments fills the lines it has and leaves the rest empty. A single text
  // with no separator fills no line, as the "one" row expects.
  void fewerThanFourTextsLoadWhatExists_data() {
    QTest::addColumn<std::string>("text");
    QTest::addColumn<QStringList>("lines");
    QTest::newRow("two") << ("uno" + kSep + "eins") << QStringList{"uno", "eins", "", ""};
    QTest::newRow("three") << ("uno" + kSep + "eins" + kSep + "un")
                           << QStringList{"uno", "eins", "un", ""};
    QTest::newRow("one") << std::string("uno") << QStringList{"", "", "", ""};
  }
  void fewerThanFourTextsLoadWhatExists() {
    QFETCH(std::string, text);
    QFETCH(QStringList, lines);
    calvora::testing::CapturedErrors errors;
    edit_->SetText(text);
    QStringList shown;
    Open([&](TFormDlgEdit& d) {
      for (char c = '0'; c <= '3'; ++c)
        shown << d.LanguageEdit(c)->text();
      d.BtnConferma()->click();
    });
    QCOMPARE(shown, lines);
    // No error may be reported for the short text. After Confirm the edit holds exactly four
    // language texts.
    QVERIFY(errors.messages.empty());
    QCOMPARE(edit_->LanguageTexts()->size(), size_t(4));
  }

  void applicaRefusesWhileAMandatoryLanguageIsBlank() {
    edit_->SetMandatory(true);
    // Languages 0 and 1 are mandatory. German is left blank, so the first Confirm must be refused
    // and the dialog stays open.
    edit_->SetMultiLangSetting("0S1S2N3N0");
    bool openAfterFirstClick = false;
    TColor germanColor = 0;
    Open([&](TFormDlgEdit& d) {
      d.LanguageEdit('0')->SetText("Casa");
      // The colour is read before any click, which shows that the blank mandatory line is marked
      // as soon as the dialog opens.
      germanColor = d.LanguageEdit('1')->Color();
      d.BtnConferma()->click();
      openAfterFirstClick = d.isVisible();
      QTest::keyClicks(d.LanguageEdit('1'), "Haus");
      d.BtnConferma()->click();
    });
    QVERIFY(openAfterFirstClick);
    QCOMPARE(germanColor, kColorMandatoryEmpty);
    // No text was set beforehand, so languages 2 and 3 end as empty segments after the two filled
    // ones.
    QCOMPARE(edit_->Text(), "Casa" + kSep + "Haus" + kSep + kSep);
  }

  void cancellingLeavesTheTextsAlone_data() {
    // Each row is one way of leaving the dialog: the Annulla button, Escape in a line, Escape on a
    // button, or a plain close. All of them must end as mrCancel with exactly one rejection.
    QTest::addColumn<int>("way");
    QTest::newRow("Annulla") << 0;
    QTest::newRow("Escape in a line") << 1;
    QTest::newRow("Escape on a button") << 2;
    QTest::newRow("closed otherwise") << 3;
  }
  void cancellingLeavesTheTextsAlone() {
    QFETCH(int, way);
    edit_->SetText(kFour);
    int result = -1;
    int rejections = 0;
    Open([&](TFormDlgEdit& d) {
      // These connections are made inside whileOpen because the dialog exists only during its
      // cycle. They go away with it.
      connect(&d, &QDialog::finished, this, [&](int r) { result = r; });
      connect(&d, &QDialog::rejected, this, [&] { ++rejections; });
      // A line is changed first, so that an unchanged Text afterwards shows the edit was discarded
      // and not just untouched.
      d.LanguageEdit('2')->SetText("changed");
      switch (way) {
        case 0:
          d.BtnAnnulla()->click();
          break;
        case 1:
          QTest::keyClick(d.LanguageEdit('2'), Qt::Key_Escape);
          break;
        case 2:
          QTest::keyClick(d.BtnConferma(), Qt::Key_Escape);
          break;
        default:
          d.close();
          break;
      }
    });
    QCOMPARE(result, TFormDlgEdit::mrCancel);
    QCOMPARE(rejections, 1);
    QCOMPARE(edit_->Text(), kFour);
  }

  // While the dialog runs, the edit is disabled and no OnExit has been raised. Exactly one exit
  // follows once the cycle ends.
  void editIsDisabledWhileOpenAndExitEventFollows() {
    QSignalSpy exits(edit_, &TVkEdit::OnExit);
    bool enabledWhileOpen = true;
    int exitsWhileOpen = -1;
    Open([&](TFormDlgEdit&) {
      enabledWhileOpen = edit_->isEnabled();
      exitsWhileOpen = exits.count();
    });
    QVERIFY(!enabledWhileOpen);
    QCOMPARE(exitsWhileOpen, 0);
    QVERIFY(edit_->isEnabled());
    QCOMPARE(exits.count(), 1);
  }

  void focusEntryOpensTheDialogAndShowsTheCurrentLanguage() {
    // The final digit 1 makes German current. The dialog must therefore open with the focus on
    // EdtMl1.
    edit_->SetMultiLangSetting("0S1N2N3N1");
    edit_->SetText(kFour);
    QSignalSpy exits(edit_, &TVkEdit::OnExit);
    QSignalSpy enters(edit_, &TVkEdit::OnEnter);
    QString focusedLine;
    WithDialog([&] { edit_->setFocus(Qt::TabFocusReason); },
               [&](TFormDlgEdit& d) {
                 if (d.focusWidget()) focusedLine = d.focusWidget()->objectName();
                 d.LanguageEdit('1')->SetText("Haus am See");
                 d.BtnConferma()->click();
               });
    QCOMPARE(focusedLine, QStringLiteral("EdtMl1"));
    // text() shows only the current language's segment, here the German text just confirmed.
    QCOMPARE(edit_->text(), QStringLiteral("Haus am See"));
    QCOMPARE(exits.count(), 1);
    // Back in its active window, the edit holds the focus without a second
    // entry (which would open the dialog again).
    QVERIFY(calvora::testing::ShowActive(*window_));
    QVERIFY(edit_->hasFocus());
    QCOMPARE(enters.count(), 1);
    // The texts changed since the entry, so leaving is an exit of its own.
    other_->setFocus(Qt::TabFocusReason);
    QCOMPARE(exits.count(), 2);
  }

  void leavingUnchangedMultiLanguageEditRaisesNoSecondExit() {
    edit_->SetText(kFour);
    QSignalSpy exits(edit_, &TVkEdit::OnExit);
    // The dialog opened by focus entry is closed without changes. Leaving the edit afterwards
    // raises no exit beyond the one at the dialog's end.
    WithDialog([&] { edit_->setFocus(Qt::TabFocusReason); }, [](TFormDlgEdit&) {});
    QCOMPARE(exits.count(), 1);
    QVERIFY(calvora::testing::ShowActive(*window_));
    other_->setFocus(Qt::TabFocusReason);
    QCOMPARE(exits.count(), 1);
  }

  void doubleClickOpensTheDialog() {
    edit_->SetText(kFour);
    // This first cycle consumes the dialog that focus entry opens, so the edit holds the focus
    // before the double-click.
    WithDialog([&] { edit_->setFocus(Qt::TabFocusReason); }, [](TFormDlgEdit&) {});
    QVERIFY(calvora::testing::ShowActive(*window_));
    WithDialog([&] { QTest::mouseDClick(edit_, Qt::LeftButton); },
               [&](TFormDlgEdit& d) {
                 d.LanguageEdit('0')->SetText("Casona");
                 d.BtnConferma()->click();
               });
    QCOMPARE(edit_->text(), QStringLiteral("Casona"));
  }

  void disabledOrPlainEditsOpenNothing() {
    // Cancels any dialog that does open, so a wrongly opening case returns instead of blocking.
    // The test then relies on the counts below.
    QTimer::singleShot(0, this, [] {
      if (FormDlgEdit()) FormDlgEdit()->done(TFormDlgEdit::mrCancel);
    });
    // A plain TVkEdit is not multi-language. Neither its focus entry nor its double-click may open
    // a dialog.
    TVkEdit plain(window_.get());
    plain.show();
    plain.setFocus(Qt::TabFocusReason);
    QTest::mouseDClick(&plain, Qt::LeftButton);
    edit_->setEnabled(false);
    QTest::mouseDClick(edit_, Qt::LeftButton);
    QSignalSpy exits(edit_, &TVkEdit::OnExit);
    // The wait lets the pending zero-delay timer run before exits are counted.
    QTest::qWait(1);
    QCOMPARE(exits.count(), 0);
  }

  // The program lets the edit's window go while the dialog is open. The
  // entry handling of the edit is still running below the dialog, so the
  // window waits for the cycle, which ends as Cancel, and goes afterwards.
  void windowLetGoWhileTheDialogIsOpen() {
    edit_->SetText(kFour);
    // QPointer becomes null once the edit is destroyed. This shows that it survives the cycle and
    // goes only afterwards.
    QPointer<TVkEdit> edit(edit_);
    QSignalSpy exits(edit_, &TVkEdit::OnExit);
    bool opened = false;
    QTimer::singleShot(0, this, [&] {
      opened = FormDlgEdit() != nullptr;
      // release() hands the window to deleteLater, so cleanup's reset finds nothing left to
      // delete.
      window_.release()->deleteLater();
    });
    edit_->setFocus(Qt::TabFocusReason);
    QVERIFY(opened);
    QCOMPARE(FormDlgEdit(), nullptr);
    // The edit is still alive right after the cycle. Its texts are unchanged because the cycle
    // ended as Cancel, and exactly one exit was raised.
    QVERIFY(edit);
    QCOMPARE(edit->Text(), kFour);
    QCOMPARE(exits.count(), 1);
    // QTRY_VERIFY keeps the event loop running until the deferred deletion has destroyed the
    // window and the edit with it.
    QTRY_VERIFY(!edit);
  }

  // However narrow the edit and wherever it is, the whole balloon, buttons
  // included, is on the edit's screen.
  void balloonStaysOnTheEditsScreen_data() {
    // Each row is a window x and an edit width on the primary screen. For example, x = left - 150
    // with width 300 puts half the edit off screen.
    QTest::addColumn<int>("windowX");
    QTest::addColumn<int>("editWidth");
    QRect screen = QGuiApplication::primaryScreen()->geometry();
    QTest::newRow("narrow edit at the left edge") << screen.left() << 120;
    QTest::newRow("edit reaching past the left edge") << screen.left() - 150 << 300;
    QTest::newRow("edit reaching past the right edge") << screen.right() - 300 << 380;
  }
  void balloonStaysOnTheEditsScreen() {
    QFETCH(int, windowX);
    QFETCH(int, editWidth);
    QRect screen = QGuiApplication::primaryScreen()->geometry();
    window_->setGeometry(windowX, 100, 520, 120);
    // The edit sits at x = 0 in its window, so its global x is the window's x.
    edit_->setGeometry(0, 10, editWidth, 21);
    QTest::qWait(1);
    QRect dialog, annulla, conferma;
    Open([&](TFormDlgEdit& d) {
      dialog = d.frameGeometry();
      // The buttons' rectangles are built in global coordinates so they can be compared with the
      // dialog's frame geometry.
      annulla = QRect(d.BtnAnnulla()->mapToGlobal(QPoint(0, 0)), d.BtnAnnulla()->size());
      conferma = QRect(d.BtnConferma()->mapToGlobal(QPoint(0, 0)), d.BtnConferma()->size());
    });
    QVERIFY2(screen.contains(dialog),
             qPrintable(QStringLiteral("dialog at %1,%2").arg(dialog.x()).arg(dialog.y())));
    QVERIFY2(dialog.contains(annulla),
             qPrintable(QStringLiteral("Annulla at %1").arg(annulla.x())));
    QVERIFY(dialog.contains(conferma));
    // Even for the 120-pixel edit, the two buttons must not overlap.
    QVERIFY(!annulla.intersects(conferma));
  }

  // An error of the program's exit handler is shown, and the edit still
  // shows the text of its language as the dialog left it.
  void failedExitHandlerLeavesTheDisplayConsistent() {
    calvora::testing::CapturedErrors errors;
    edit_->SetText(kFour);
    // The throwing handler runs after the dialog has stored the texts. The error must be caught
    // and reported, not passed through Qt.
    connect(edit_, &TVkEdit::OnExit, this, [] { throw std::runtime_error("uscita"); });
    WithDialog([&] { edit_->setFocus(Qt::TabFocusReason); },
               [&](TFormDlgEdit& d) {
                 d.LanguageEdit('0')->SetText("Casetta");
                 d.BtnConferma()->click();
               });
    QCOMPARE(errors.messages, std::vector<std::string>{"uscita"});
    QCOMPARE(edit_->Text(), "Casetta" + kSep + "Haus" + kSep + "Ciasa" + kSep + "Maison");
    // Text keeps the confirmed four segments, and the shown text is the current language's
    // segment, as the dialog left it.
    QCOMPARE(edit_->text(), QStringLiteral("Casetta"));
  }

  // Typed, pasted or set by the program, the separator in one language
  // would turn the four texts into five.
  void separatorCannotSplitALanguage_data() {
    QTest::addColumn<int>("way");
    QTest::newRow("typed") << 0;
    QTest::newRow("pasted") << 1;
    QTest::newRow("set by the program") << 2;
  }
  void separatorCannotSplitALanguage() {
    QFETCH(int, way);
    edit_->SetText(kFour);
    bool refusedWithError = false;
    Open([&](TFormDlgEdit& d) {
      // The German line is focused and the cursor moved to its end, so typed or pasted input is
      // appended after "Haus".
      TVkEdit* line = d.LanguageEdit('1');
      line->setFocus();
      QTest::keyClick(line, Qt::Key_End);
      switch (way) {
        case 0:
          // The character goes in as a key event carrying text, with no key code.
          QTest::sendKeyEvent(QTest::Press, line, Qt::Key_unknown, QStringLiteral(u"‡"), {});
          break;
        case 1:
          QApplication::clipboard()->setText(QStringLiteral(u"‡x"));
          QTest::keyClick(line, Qt::Key_V, Qt::ControlModifier);
          break;
        default:
          try {
            // Only the program's assignment may raise EControlError. Typed and pasted input is
            // dropped silently, as the final check refusedWithError == (way == 2) requires.
            line->SetText("Haus" + kSep + "x");
          } catch (const EControlError&) {
            refusedWithError = true;
          }
          break;
      }
      d.BtnConferma()->click();
    });
    // After Confirm, the edit still has four texts and its Text equals kFour, so neither the
    // character nor a following "x" got in.
    QCOMPARE(edit_->LanguageTexts()->size(), size_t(4));
    QCOMPARE(edit_->Text(), kFour);
    QCOMPARE(refusedWithError, way == 2);
  }

  void flagsAreSmallPictures() {
    // Each of the four languages has a flag label of 24 by 19 pixels that holds a picture.
    Open([&](TFormDlgEdit& d) {
      for (char c = '0'; c <= '3'; ++c) {
        QLabel* flag = d.Flag(c);
        QCOMPARE(flag->size(), QSize(24, 19));
        QVERIFY(!flag->pixmap().isNull());
      }
    });
  }
};

QTEST_MAIN(FrmDlgEditTest)
#include "FrmDlgEditTest.moc"
