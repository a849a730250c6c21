// Errors of the SQL text layer and of the data-access layer above it. Each
// carries the exact message that the user or the SQL monitor sees.
#pragma once

#include "platform/Exception.h"

namespace calvora {

// The data-access layer's database error ("Macro %s not found.", ...).
class EDAError : public Exception {
 public:
  using Exception::Exception;
};

// A byte the SQL lexer cannot classify.
class EParserError : public Exception {
 public:
  using Exception::Exception;
};

// An internal limit was exceeded ("Assertion failure").
class EAssertionFailed : public Exception {
 public:
  using Exception::Exception;
};

}  // namespace calvora
