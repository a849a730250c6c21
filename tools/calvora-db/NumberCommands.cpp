// calvora-db number: Oracle NUMBER bytes from and to integers and doubles.
// Bytes are written and read as upper-case hexadecimal pairs separated by
// blanks ("C1 02").
#include <cerrno>
#include <cmath>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <string>
#include <vector>

#include "dataaccess/net/NetError.h"
#include "dataaccess/net/OraNumber.h"
#include "platform/Exception.h"
#include "tools/calvora-db/Command.h"

namespace calvora::tool {
namespace {

const char* const kUsage =
    "encode-int N | encode-float X | decode-int HEX... | decode-float HEX...: "
    "Oracle NUMBER bytes (e.g. C1 02) of a value, or the value of such bytes";

// The value of one hexadecimal digit in either case, or -1 for any other character, which the
// caller treats as an invalid byte.
int HexDigit(char c) {
  if (c >= '0' && c <= '9') return c - '0';
  if (c >= 'A' && c <= 'F') return c - 'A' + 10;
  if (c >= 'a' && c <= 'f') return c - 'a' + 10;
  return -1;
}

// The arguments may hold one pair each or several separated by blanks.
std::string BytesFromHex(const std::vector<std::string>& args) {
  std::string bytes;
  // Starts at 1 because args[0] is the action word ("decode-int" or "decode-float"); only the
  // words after it hold bytes.
  for (size_t i = 1; i < args.size(); ++i) {
    const std::string& arg = args[i];
    size_t at = 0;
    while (at < arg.size()) {
      if (arg[at] == ' ' || arg[at] == '\t') {
        ++at;
        continue;
      }
      size_t end = arg.find_first_of(" \t", at);
      if (end == std::string::npos) end = arg.size();
      const std::string token = arg.substr(at, end - at);
      // Every blank-separated token must be exactly two hex digits: "C1" passes, while "C" or
      // "C10" throws.
      if (token.size() != 2 || HexDigit(token[0]) < 0 || HexDigit(token[1]) < 0)
        throw EConvertError("Invalid hexadecimal byte '" + token + "'");
      // The high digit counts sixteen: "C1" gives 12 * 16 + 1 = 193.
      bytes.push_back(static_cast<char>(HexDigit(token[0]) * 16 + HexDigit(token[1])));
      at = end;
    }
  }
  return bytes;
}

std::string HexFromBytes(const std::string& bytes) {
  static const char kDigits[] = "0123456789ABCDEF";
  std::string hex;
  // Reading the bytes as unsigned char keeps c >> 4 within 0..15, so it always indexes kDigits;
  // the byte 193 prints as "C1".
  for (unsigned char c : bytes) {
    if (!hex.empty()) hex.push_back(' ');
    hex.push_back(kDigits[c >> 4]);
    hex.push_back(kDigits[c & 15]);
  }
  return hex;
}

int32_t ParseInt(const std::string& text) {
  // strtoll sets errno only on failure, so errno is cleared first so that an ERANGE left by an
  // earlier call is not read as this one's.
  errno = 0;
  char* end = nullptr;
  const long long value = std::strtoll(text.c_str(), &end, 10);
  // strtoll skips leading blanks, so a leading space is rejected here; the range check keeps
  // values that fit a long long but not 32 bits, such as 2147483648.
  if (text.empty() || *end != '\0' || text[0] == ' ' || errno == ERANGE || value < INT32_MIN ||
      value > INT32_MAX)
    throw EConvertError("'" + text + "' is not a 32-bit integer");
  return static_cast<int32_t>(value);
}

double ParseDouble(const std::string& text) {
  char* end = nullptr;
  errno = 0;
  const double value = std::strtod(text.c_str(), &end);
  if (text.empty() || *end != '\0' || text[0] == ' ')
    throw EConvertError("'" + text + "' is not a number");
  // A typed value too large for a double is no infinity the user asked for.
  if (errno == ERANGE && std::isinf(value)) throw EConvertError("'" + text + "' is out of range");
  return value;
}

[[noreturn]] void Usage() {
  throw Exception(std::string("usage: calvora-db number ") + kUsage);
}

int RunNumber(const std::vector<std::string>& args) {
  if (args.empty()) Usage();
  const std::string& action = args[0];
  if (action == "encode-int" || action == "encode-float") {
    if (args.size() != 2) Usage();
    const std::string number = action == "encode-int" ? IntToNumber(ParseInt(args[1]))
                                                      : DoubleToNumber(ParseDouble(args[1]));
    std::printf("%s\n", HexFromBytes(number).c_str());
  } else if (action == "decode-int") {
    std::printf("%d\n", static_cast<int>(NumberToInt(BytesFromHex(args))));
  } else if (action == "decode-float") {
    // Seventeen significant digits are enough to print any double so that reading it back gives
    // the same value.
    std::printf("%.17g\n", NumberToDouble(BytesFromHex(args)));
  } else {
    Usage();
  }
  return 0;
}

const CommandRegistration kNumber({"number", kUsage, RunNumber});

}  // namespace
}  // namespace calvora::tool
