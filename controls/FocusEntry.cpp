#include "controls/FocusEntry.h"

#include <QApplication>
#include <QEvent>
#include <QHash>
#include <QMenuBar>
#include <QPointer>
#include <QSet>
#include <QWidget>

#include "controls/ErrorDisplay.h"

namespace calvora {
namespace {

class TEntryFollower : public QObject {
 public:
  explicit TEntryFollower(QObject* parent) : QObject(parent) {
    connect(qApp, &QApplication::focusChanged, this,
            [this](QWidget*, QWidget* now) { FocusChanged(now); });
  }

  QWidget* Entered(const QWidget* window) const { return entered_.value(window); }

  void Hold(QWidget* window) {
    Watch(window);
    ++held_[window];
  }
  void Release(QWidget* window) {
    auto it = held_.find(window);
    if (it != held_.end() && --*it == 0) held_.erase(it);
  }

 protected:
  // A window that the program hides starts afresh when it is shown again.
  // A minimised window (a hide that comes from the window system) does not.
  bool eventFilter(QObject* watched, QEvent* event) override {
    if (event->type() == QEvent::Hide && !event->spontaneous()) entered_.remove(watched);
    return false;
  }

 private:
  void FocusChanged(QWidget* now) {
    // No focus at all: the application lost activation. The menu bar holds
    // the keyboard only until the user comes back to the control.
    if (!now || qobject_cast<QMenuBar*>(now)) return;
    QWidget* window = now->window();
    if (held_.contains(window)) return;
    QPointer<QWidget> left = Entered(window);
    if (left == now) return;
    Watch(window);
    entered_.insert(window, now);
    QPointer<QWidget> entered(now);
    if (left) Run(left, &TEntryControl::DoExit);
    // An exit handler may have sent the focus elsewhere already.
    if (entered && Entered(window) == entered) Run(entered, &TEntryControl::DoEnter);
  }

  static void Run(QWidget* control, void (TEntryControl::*step)()) {
    if (auto* c = dynamic_cast<TEntryControl*>(control))
      GuardHandler(control, [&] { (c->*step)(); });
  }

  void Watch(QWidget* window) {
    if (watched_.contains(window)) return;
    watched_.insert(window);
    window->installEventFilter(this);
    connect(window, &QObject::destroyed, this, [this](QObject* w) {
      watched_.remove(w);
      entered_.remove(w);
      held_.remove(w);
    });
  }

  // Windows are keys only, never followed: a window leaves the tables when
  // it is destroyed.
  QSet<const QObject*> watched_;
  QHash<const QObject*, QPointer<QWidget>> entered_;
  QHash<const QObject*, int> held_;
};

TEntryFollower* gFollower = nullptr;

}  // namespace

void TEntryControl::FollowEntries() {
  if (gFollower) return;
  // The application owns the follower and ends it with itself.
  gFollower = new TEntryFollower(qApp);
  QObject::connect(gFollower, &QObject::destroyed, [] { gFollower = nullptr; });
}

QWidget* EnteredControl(const QWidget* window) {
  return gFollower ? gFollower->Entered(window) : nullptr;
}

TEntryHold::TEntryHold(QWidget& control) : window_(control.window()) {
  if (gFollower) gFollower->Hold(window_);
}

TEntryHold::~TEntryHold() {
  if (gFollower && window_) gFollower->Release(window_);
}

}  // namespace calvora
