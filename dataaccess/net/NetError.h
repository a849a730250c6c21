// Errors of the direct network transport, and how a failure during logon
// becomes a client-library style error record (number and text).
#pragma once

#include <exception>
#include <string>

#include "platform/Exception.h"

namespace calvora {

// A protocol violation: "Unknown error N".
class EDBError : public Exception {
 public:
  explicit EDBError(int errorCode)
      : EDBError(errorCode, "Unknown error " + std::to_string(errorCode)) {}
  int ErrorCode() const noexcept { return errorCode_; }

 protected:
  EDBError(int errorCode, std::string message)
      : Exception(std::move(message)), errorCode_(errorCode) {}

 private:
  int errorCode_;
};

// Net error numbers.
enum NetError : int {
  kNetSendReceive = 0,         // short send, failed or closed receive
  kNetNotConnected = 200,      // break or marker on a closed socket
  kNetPacketTooLong = 203,     // received length above the SDU
  kNetBadPacketType = 204,     // received type above 19
  kNetUnexpectedPacket = 205,  // negotiation or reading got a type it cannot use
  kNetRefused = 206,           // the listener refused the connection
  kNetPacketTooShort = 207,    // received length below a header
};

// A transport failure: "Net error N".
class ENetError : public EDBError {
 public:
  explicit ENetError(int errorCode)
      : EDBError(errorCode, "Net error " + std::to_string(errorCode)) {}
};

// A text or byte string that is not the number it should be: a bad port, a
// malformed NUMBER, a value out of range.
class EConvertError : public Exception {
 public:
  using Exception::Exception;
};

// The error record a failed logon leaves behind: the number is -1 unless the
// failure has a client-library equivalent.
struct TNetErrorRecord {
  int code = -1;
  std::string text;
};

TNetErrorRecord NetErrorRecord(const std::exception& error);

}  // namespace calvora
