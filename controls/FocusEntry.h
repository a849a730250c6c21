// Entry and exit of controls. A control is entered when the keyboard focus
// comes to it from another control of the same window, or when it is the
// first control of its window to get the focus; it is left when the focus
// goes on to another control of that window. Everything else is no entry
// and no exit: the window losing and regaining activation (another program,
// a dialog or message box of its own, the four-language dialog), popup
// menus, and the menu bar taking the keyboard for a moment (Alt).
//
// Each window remembers the control it last entered, and the focus changes
// of the application are compared with that, in this one place; a control
// only says what it does on entry and on exit.
//
// GUI thread only.
#pragma once

#include <QPointer>
#include <QWidget>

namespace calvora {

class TEntryControl {
 public:
  virtual ~TEntryControl() = default;

  // Called by the follower below; an error leaving them is the caller's to
  // show.
  virtual void DoEnter() = 0;
  virtual void DoExit() = 0;

 protected:
  // Starts following the focus for the application; the first call does
  // it, later calls do nothing. Needs the application object.
  static void FollowEntries();
};

// The control of the window that was entered last and not left since, or
// null. The window is the control's top-level widget.
QWidget* EnteredControl(const QWidget* window);

// For the life of the object the focus moves inside the control's window
// are neither entries nor exits, and the window keeps the control it had
// entered. For a control that gives up the focus for a modal cycle of its
// own (disabled meanwhile, so Qt would hand the focus to its neighbour)
// and takes it back afterwards.
class TEntryHold {
 public:
  explicit TEntryHold(QWidget& control);
  ~TEntryHold();
  TEntryHold(const TEntryHold&) = delete;
  TEntryHold& operator=(const TEntryHold&) = delete;

 private:
  QPointer<QWidget> window_;
};

}  // namespace calvora
