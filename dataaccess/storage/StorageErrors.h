// Errors of the record store. The messages a user of a data set can meet
// (a bad filter text, a blob used after it was freed) are EDAError;
// EAssertionFailed marks a broken internal invariant of the store itself and
// must never be reachable from ordinary input.
#pragma once

#include "dataaccess/DAError.h"

namespace calvora {

// Raises EAssertionFailed with "Assertion failure (<module>)".
[[noreturn]] void AssertionFailure(const char* module);

// The internal checks of the store; `module` names the source that checks.
inline void StorageAssert(bool condition, const char* module) {
  if (!condition) AssertionFailure(module);
}

}  // namespace calvora
