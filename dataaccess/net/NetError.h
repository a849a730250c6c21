// Net error numbers of the direct network transport (the error classes
// are in dataaccess/DAError.h), and how a failure during logon
// becomes a client-library style error record (number and text).
#pragma once

#include <exception>
#include <string>

#include "dataaccess/DAError.h"
#include "platform/Exception.h"

namespace calvora {

// Net error numbers.
enum NetError : int {
  kNetSendReceive = 0,         // short send, failed or closed receive
  kNetNotConnected = 200,      // a call on a channel that is closed or broken
  kNetPacketTooLong = 203,     // received length above the SDU
  kNetBadPacketType = 204,     // received type above 19
  kNetUnexpectedPacket = 205,  // negotiation or reading got a type it cannot use
  kNetRefused = 206,           // the listener refused the connection
  kNetPacketTooShort = 207,    // received length below a header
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
