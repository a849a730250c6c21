// Entry and exit of controls, in real windows: the first focus of a shown
// window is an entry; the window losing and regaining activation, popups
// and the menu bar are neither entry nor exit.
#include <QMainWindow>
#include <QMenu>
#include <QMenuBar>
#include <QPointer>
#include <QSignalSpy>
#include <QTest>
#include <QTimer>
#include <QVBoxLayout>
#include <functional>
#include <memory>

#include "controls/FrmDlgEdit.h"
#include "controls/VkEdit.h"
#include "tests/controls/ControlsTestSupport.h"

using namespace calvora;
using calvora::testing::ShowActive;

namespace {

// The offscreen platform gives the activation back to no window when a
// dialog or popup closes; a window system gives it to the window below.
bool BackToActive(QWidget& window) {
  return window.isActiveWindow() || ShowActive(window);
}

// Runs action and counts the four-language dialogs that it opens; each one
// is cancelled as soon as it shows.
int DialogsOpenedBy(const std::function<void()>& action) {
  int opened = 0;
  QPointer<TFormDlgEdit> seen;
  QTimer watch;
  watch.setInterval(0);
  QObject::connect(&watch, &QTimer::timeout, [&] {
    TFormDlgEdit* dialog = FormDlgEdit();
    if (!dialog || !dialog->isVisible()) return;
    if (dialog != seen) ++opened;
    seen = dialog;
    dialog->done(TFormDlgEdit::mrCancel);
  });
  watch.start();
  action();
  QTest::qWait(20);
  return opened;
}

// A form with a menu bar, a multi-language edit that comes first in the
// focus chain, and a plain line after it.
struct Form {
  QMainWindow window;
  TVkEdit* edit;
  TVkEdit* other;
  QMenu* menu;

  explicit Form(bool multiLanguage = true) {
    menu = window.menuBar()->addMenu(QStringLiteral("&File"));
    menu->addAction(QStringLiteral("&Esci"));
    auto* central = new QWidget(&window);
    auto* column = new QVBoxLayout(central);
    edit = new TVkEdit(central);
    other = new TVkEdit(central);
    column->addWidget(edit);
    column->addWidget(other);
    window.setCentralWidget(central);
    window.move(100, 100);
    if (multiLanguage) {
      edit->SetMultiLanguage(true);
      edit->SetMultiLangSetting("0S1N2N3N0");
      edit->SetText(
          "Casa\x87Haus\x87"
          "Cesa\x87Maison");
    }
  }
};

}  // namespace

class FocusEntryTest : public QObject {
  Q_OBJECT

 private slots:
  void firstFocusOfAShownWindowIsAnEntry() {
    Form form;
    QSignalSpy enters(form.edit, &TVkEdit::OnEnter);
    bool active = false;
    int dialogs = DialogsOpenedBy([&] { active = ShowActive(form.window); });
    QVERIFY(active);
    QCOMPARE(QApplication::focusWidget(), form.edit);
    QCOMPARE(enters.count(), 1);
    QCOMPARE(dialogs, 1);

    // Hidden by the program and shown again, the window starts afresh.
    form.window.hide();
    dialogs = DialogsOpenedBy([&] { active = ShowActive(form.window); });
    QVERIFY(active);
    QCOMPARE(enters.count(), 2);
    QCOMPARE(dialogs, 1);
  }

  // Alt gives the keyboard to the menu bar, Escape gives it back: the edit
  // was never left.
  void menuBarIsNeitherExitNorEntry() {
    Form form;
    form.other->setFocus();
    QVERIFY(ShowActive(form.window));
    QCOMPARE(DialogsOpenedBy([&] { form.edit->setFocus(Qt::TabFocusReason); }), 1);
    QVERIFY(BackToActive(form.window));
    QSignalSpy enters(form.edit, &TVkEdit::OnEnter);
    QSignalSpy exits(form.edit, &TVkEdit::OnExit);

    int dialogs = DialogsOpenedBy([&] {
      QTest::keyClick(form.edit, Qt::Key_Alt, Qt::AltModifier);
      QCOMPARE(QApplication::focusWidget(), form.window.menuBar());
      QTest::keyClick(form.window.menuBar(), Qt::Key_Escape);
      QCOMPARE(QApplication::focusWidget(), form.edit);
    });
    QCOMPARE(dialogs, 0);
    QCOMPARE(enters.count(), 0);
    QCOMPARE(exits.count(), 0);

    // A move to the next control is an entry there. (The unchanged
    // multi-language edit raised its exit event when the dialog closed.)
    QSignalSpy otherEnters(form.other, &TVkEdit::OnEnter);
    form.other->setFocus(Qt::TabFocusReason);
    QCOMPARE(otherEnters.count(), 1);
    QCOMPARE(exits.count(), 0);
  }

  void windowActivationAndPopupsAreNeitherExitNorEntry_data() {
    QTest::addColumn<int>("excursion");
    QTest::newRow("another window active meanwhile") << 0;
    QTest::newRow("a popup menu") << 1;
    QTest::newRow("the edit's context menu") << 2;
  }
  void windowActivationAndPopupsAreNeitherExitNorEntry() {
    QFETCH(int, excursion);
    Form form(false);
    QVERIFY(ShowActive(form.window));
    QCOMPARE(QApplication::focusWidget(), form.edit);
    QSignalSpy enters(form.edit, &TVkEdit::OnEnter);
    QSignalSpy exits(form.edit, &TVkEdit::OnExit);

    switch (excursion) {
      case 0: {
        QWidget elsewhere;
        auto* line = new TVkEdit(&elsewhere);
        elsewhere.move(400, 400);
        QVERIFY(ShowActive(elsewhere));
        QCOMPARE(QApplication::focusWidget(), line);
        QVERIFY(ShowActive(form.window));
        break;
      }
      case 1:
        form.menu->popup(form.window.mapToGlobal(QPoint(10, 10)));
        QTRY_VERIFY(form.menu->isVisible());
        form.menu->close();
        break;
      default: {
        QContextMenuEvent menuEvent(QContextMenuEvent::Keyboard, QPoint(2, 2),
                                    form.edit->mapToGlobal(QPoint(2, 2)));
        QApplication::sendEvent(form.edit, &menuEvent);
        QMenu* popup = qobject_cast<QMenu*>(QApplication::activePopupWidget());
        QVERIFY(popup);
        popup->close();
        break;
      }
    }
    QTest::qWait(20);
    QVERIFY(BackToActive(form.window));
    QCOMPARE(QApplication::focusWidget(), form.edit);
    QCOMPARE(enters.count(), 0);
    QCOMPARE(exits.count(), 0);

    // A move to the next control is an exit and an entry.
    QSignalSpy otherEnters(form.other, &TVkEdit::OnEnter);
    form.other->setFocus(Qt::TabFocusReason);
    QCOMPARE(exits.count(), 1);
    QCOMPARE(otherEnters.count(), 1);
  }
};

QTEST_MAIN(FocusEntryTest)
#include "FocusEntryTest.moc"
