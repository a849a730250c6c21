// What both socket implementations share.
#include "platform/WinSocket.h"

namespace calvora {

ESocketError::ESocketError(int code, const std::string& text, const std::string& api)
    : Exception("Windows socket error: " + text + " (" + std::to_string(code) + "), on API '" +
                api + "'"),
      code_(code) {}

}  // namespace calvora
