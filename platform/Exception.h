// Base of every error the system raises. Each layer derives its own classes
// (the database errors of dataaccess/DAError.h, ...) so that callers can tell them apart,
// while a handler at the top only needs the message.
#pragma once

#include <exception>
#include <string>

namespace calvora {

class Exception : public std::exception {
 public:
  explicit Exception(std::string message) : message_(std::move(message)) {}
  const char* what() const noexcept override { return message_.c_str(); }
  const std::string& Message() const noexcept { return message_; }

 private:
  std::string message_;
};

// Ends an operation silently: error displays show nothing for it (a handler
// chose to abort instead of failing, a user cancelled).
class EAbort : public Exception {
 public:
  EAbort() : Exception("Operation aborted") {}
};

// Raised when a file exists but cannot be opened for reading.
class EFOpenError : public Exception {
 public:
  using Exception::Exception;
};

// Raised when a file cannot be created or replaced.
class EFCreateError : public Exception {
 public:
  using Exception::Exception;
};

// Raised when writing to an open file fails (disk full, I/O error).
class EWriteError : public Exception {
 public:
  using Exception::Exception;
};

}  // namespace calvora
