// Helpers shared by the widget tests of the control library.
#pragma once

#include <QApplication>
#include <QTest>
#include <QWidget>
#include <functional>
#include <string>
#include <vector>

#include "controls/ErrorDisplay.h"
#include "controls/VkLookup.h"
#include "testing/ErrorOf.h"

namespace calvora::testing {

// A shown, active top-level window to put controls on, so that focus moves
// between them as it does for a user.
inline bool ShowActive(QWidget& window) {
  window.show();
  QApplication::setActiveWindow(&window);
  window.activateWindow();
  return QTest::qWaitForWindowActive(&window);
}

// Counts lookups and answers with a chosen outcome, for the life of the
// object.
class FakeLookup {
 public:
  FakeLookup() {
    previous_ = SetLookupSearch([this](TVkEdit&) {
      ++calls;
      if (!error.empty()) throw std::runtime_error(error);
      return found;
    });
  }
  ~FakeLookup() { SetLookupSearch(previous_); }

  int calls = 0;
  bool found = true;
  std::string error;  // when set, the search raises it

 private:
  LookupSearch previous_;
};

// Collects the messages that the error display would show.
class CapturedErrors {
 public:
  CapturedErrors() {
    previous_ = SetErrorHandler(
        [this](QWidget*, const std::string& message) { messages.push_back(message); });
  }
  ~CapturedErrors() { SetErrorHandler(previous_); }

  std::vector<std::string> messages;

 private:
  ErrorHandler previous_;
};

}  // namespace calvora::testing
