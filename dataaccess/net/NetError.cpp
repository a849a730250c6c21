/*
 * Turns an exception caught during logon into an error record: socket errors by their code,
 * ENetError by its net number, and the rest, other ENetError numbers included, as "NET: " plus the
 * exception's text, numbered -1 where no client-library number fits.
 */
#include "dataaccess/net/NetError.h"

#include "platform/WinSocket.h"

namespace calvora {

TNetErrorRecord NetErrorRecord(const std::exception& error) {
  if (auto* socket = dynamic_cast<const ESocketError*>(&error)) {
    switch (socket->Code()) {
      case kSocketAddressNotAvailable:
        return {-1, "NET: Invalid host"};
      case kSocketConnectionReset:
        return {-3113, "ORA-03113"};
      case kSocketTimedOut:
        return {-1, "NET: Connection timed out"};
      case kSocketConnectionRefused:
        return {-1, "NET: Service unavailable"};
      default:
        // The socket code less 10000 goes in the text: code 10050 shows as "(50)".
        return {-1, "NET: Network error (" + std::to_string(socket->Code() - 10000) + ")"};
    }
  }
  if (auto* net = dynamic_cast<const ENetError*>(&error)) {
    if (net->ErrorCode() == kNetSendReceive) return {-12571, "ORA-12571"};
    if (net->ErrorCode() == kNetRefused) return {-1, "NET: Invalid SID"};
  }
  return {-1, std::string("NET: ") + error.what()};
}

}  // namespace calvora
