#include "controls/ErrorDisplay.h"

#include <QApplication>
#include <QMessageBox>
#include <QWidget>
#include <utility>

#include "controls/Ansi.h"
#include "platform/Exception.h"

namespace calvora {
namespace {

ErrorHandler& Handler() {
  static ErrorHandler handler;
  return handler;
}

}  // namespace

void ShowError(QWidget* control, const std::exception& error) {
  // An abort ends an operation on purpose (a cancelled connect dialog, an
  // update handler's choice): there is nothing to tell.
  if (dynamic_cast<const EAbort*>(&error)) return;
  std::string message = error.what();
  if (Handler()) {
    Handler()(control, message);
    return;
  }
  QWidget* parent = control ? control->window() : nullptr;
  QMessageBox::critical(parent, QApplication::applicationName(), AnsiToUnicode(message));
}

ErrorHandler SetErrorHandler(ErrorHandler handler) {
  return std::exchange(Handler(), std::move(handler));
}

}  // namespace calvora
