// The errors of the data-access layer, in one hierarchy, so that a caller
// can catch any database error in one place:
//
//   EDBError           any database error; on its own "Unknown error N", a
//   |                  protocol violation of the network message layer
//   +- EDAError        the data-access layer's own ("Macro %s not found.", ...)
//   |  +- EOraError    an error of the server or the client library, with its
//   |                  ORA code
//   +- ENetError       a transport failure, "Net error N"
//
// Each carries the exact message that the user or the SQL monitor sees, and
// a number (0 where the error has none).
#pragma once

#include <string>
#include <utility>

#include "platform/Exception.h"

namespace calvora {

class EDBError : public Exception {
 public:
  explicit EDBError(std::string message, int errorCode = 0)
      : Exception(std::move(message)), errorCode_(errorCode) {}
  // A protocol violation: "Unknown error N".
  explicit EDBError(int errorCode)
      : EDBError("Unknown error " + std::to_string(errorCode), errorCode) {}
  int ErrorCode() const noexcept { return errorCode_; }

 private:
  int errorCode_;
};

class EDAError : public EDBError {
 public:
  explicit EDAError(std::string message, int errorCode = 0)
      : EDBError(std::move(message), errorCode) {}
};

class EOraError : public EDAError {
 public:
  EOraError(int errorCode, std::string message) : EDAError(std::move(message), errorCode) {}
};

class ENetError : public EDBError {
 public:
  explicit ENetError(int errorCode)
      : EDBError("Net error " + std::to_string(errorCode), errorCode) {}
  // A transport failure whose number alone would not say enough.
  ENetError(int errorCode, std::string message) : EDBError(std::move(message), errorCode) {}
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
