// What a call under test raised, for tests that compare messages and codes
// in tables.
#pragma once

#include <exception>
#include <functional>
#include <string>

#include "dataaccess/DAError.h"

namespace calvora::testing {

// The message of the error that |body| raises; "(no error)" when none.
inline std::string MessageOf(const std::function<void()>& body) {
  try {
    body();
  } catch (const std::exception& e) {
    return e.what();
  }
  return "(no error)";
}

// The code of the data-access error that |body| raises; 0 when none.
inline int ErrorCodeOf(const std::function<void()>& body) {
  try {
    body();
  } catch (const EDBError& e) {
    return e.ErrorCode();
  }
  return 0;
}

}  // namespace calvora::testing
