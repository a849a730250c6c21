// Statuses of the client library as codes, texts and EOraError.
#include <cctype>
#include <climits>
#include <cstdint>
#include <cstdlib>
#include <cstring>

#include "dataaccess/oci/OciCall.h"
#include "platform/Bytes.h"

namespace calvora {
namespace {

// The stack buffer and the length handed to OCIErrorGet share this size, so the library writes
// within the buffer.
constexpr oci::ub4 kErrorTextSize = 512;

// The number in the 5 characters after "ORA-", or |fallback| when they
// hold none.
int OraNumber(const std::string& text, int fallback) {
  // Only called on texts that begin "ORA-", so substr(4, 5) never throws. "ORA-01403: no" gives
  // "01403" and 1403; "ORA-942: x" gives "942: ", and atoi stops at the colon, giving 942.
  const std::string digits = text.substr(4, 5);
  if (digits.empty() || !std::isdigit(static_cast<unsigned char>(digits[0]))) return fallback;
  return std::atoi(digits.c_str());
}

}  // namespace

int GetOraError(oci::sword status, std::string& message, OCIError* errorHandle) {
  // A null handle selects the process-wide error handle that InitOCI created.
  OCIError* handle = errorHandle ? errorHandle : OCISettings().err;
  message.clear();
  int64_t code = 0;
  switch (status) {
    case oci::OCI_SUCCESS:
      break;
    case oci::OCI_SUCCESS_WITH_INFO:
    case oci::OCI_NO_DATA:
    case oci::OCI_ERROR: {
      oci::OraText buffer[kErrorTextSize];
      std::memset(buffer, 0, sizeof buffer);
      oci::sb4 errorCode = 0;
      // Record 1 is the first diagnostic record on the handle.
      const oci::sword result = OCI().OCIErrorGet(handle, 1, nullptr, &errorCode, buffer,
                                                  kErrorTextSize, oci::OCI_HTYPE_ERROR);
      code = errorCode;
      // The library zero-terminates; a last byte is kept for one that
      // fills the buffer.
      const char* text = reinterpret_cast<const char*>(buffer);
      message.assign(text, strnlen(text, kErrorTextSize));
      // The number in the text takes precedence over errorCode. When the library returns no text,
      // one is made from the code. When the call itself reports info or no data, the text becomes
      // that status's name.
      if (result == oci::OCI_ERROR && message.compare(0, 4, "ORA-") == 0) {
        code = OraNumber(message, static_cast<int>(code));
      } else if (result == oci::OCI_SUCCESS && message.empty()) {
        message = "ORA-" + std::to_string(code);
      } else if (result == oci::OCI_SUCCESS_WITH_INFO) {
        message = "OCI_SUCCESS_WITH_INFO";
      } else if (result == oci::OCI_NO_DATA) {
        message = "OCI_NO_DATA";
      }
      break;
    }
    // These statuses carry no record, so the status itself becomes the code.
    case oci::OCI_NEED_DATA:
      code = status;
      message = "OCI_NEED_DATA";
      break;
    case oci::OCI_INVALID_HANDLE:
      code = status;
      message = "OCI_INVALID_HANDLE";
      break;
    default:
      code = status;
      message = "Unknown error: ORA-" + std::to_string(status);
      break;
  }
  // The code is made positive: OCI_INVALID_HANDLE (-2) gives 2. An errorCode of INT32_MIN becomes
  // 2147483648, which the next line clamps to INT_MAX.
  if (code < 0) code = -code;
  return code > INT_MAX ? INT_MAX : static_cast<int>(code);
}

void OraError(oci::sword status, OCIError* errorHandle) {
  // OCI_NO_DATA and OCI_NEED_DATA raise as well; only the two success statuses return quietly.
  if (status == oci::OCI_SUCCESS || status == oci::OCI_SUCCESS_WITH_INFO) return;
  std::string message;
  const int code = GetOraError(status, message, errorHandle);
  // The trailing blanks that GetOraError keeps are removed only here.
  throw EOraError(code, TrimRight(message));
}

}  // namespace calvora
