// The error display of the controls. An error that leaves a notification
// handler (focus, text change, double click) must not unwind through Qt's
// event dispatch; the handler catches it and shows its message here, and the
// window stays open.
#pragma once

#include <exception>
#include <functional>
#include <string>

class QWidget;

namespace calvora {

// Shows the message in a message box over the control's window, unless a
// handler has been installed (tests, programs with their own display).
// EAbort is shown to nobody.
void ShowError(QWidget* control, const std::exception& error);

using ErrorHandler = std::function<void(QWidget* control, const std::string& message)>;
// Returns the previous handler; an empty handler restores the message box.
ErrorHandler SetErrorHandler(ErrorHandler handler);

// Runs body and shows any error it raises.
template <typename Body>
void GuardHandler(QWidget* control, Body&& body) {
  try {
    body();
  } catch (const std::exception& e) {
    ShowError(control, e);
  }
}

}  // namespace calvora
