// NUMBER conversion both ways. The first byte picks the direction; the rest
// is a NUMBER to decode, or the bytes of a double or an integer to encode.
#include <cmath>
#include <cstdlib>
#include <cstring>
#include <string>

#include "dataaccess/net/OraNumber.h"
#include "fuzz/FuzzSupport.h"
#include "platform/Exception.h"

using namespace calvora;

namespace {

// The exact value of an accepted finite NUMBER as decimal text: 0.d1d2...
// times 100^(e+1), the base-100 digits written as two decimal ones each.
std::string DecimalText(std::string_view number) {
  const auto first = static_cast<uint8_t>(number[0]);
  const bool negative = !(first & 0x80);
  size_t end = number.size();
  if (negative && static_cast<uint8_t>(number[end - 1]) == 102) --end;
  std::string text = negative ? "-0." : "0.";
  for (size_t i = 1; i < end; ++i) {
    const auto byte = static_cast<uint8_t>(number[i]);
    const int digit = negative ? 101 - byte : byte - 1;
    text += static_cast<char>('0' + digit / 10);
    text += static_cast<char>('0' + digit % 10);
  }
  const int e = (negative ? (~first & 0x7F) : (first & 0x7F)) - 65;
  return text + "e" + std::to_string(2 * (e + 1));
}

void Decode(std::string_view number) {
  double value;
  try {
    value = NumberToDouble(number);
  } catch (const Exception&) {
    return;  // malformed bytes: an error is the right answer
  }
  fuzz::Check(!std::isnan(value), "a NUMBER never decodes to NaN");
  if (value != 0 && !std::isinf(value))
    fuzz::Check(value == std::strtod(DecimalText(number).c_str(), nullptr),
                "the double nearest the value, as strtod reads its digits");
  try {
    const int32_t whole = NumberToInt(number);
    fuzz::Check(
        std::isinf(value) ? whole == 0 : std::fabs(value - whole) < 1.0 + 1e-6 * std::fabs(value),
        "the integer is the value truncated");
  } catch (const Exception&) {
    fuzz::Check(!(std::fabs(value) < 2147483647.0), "only out-of-range values fail as integers");
  }
  // Encoding a decoded value and decoding it again is stable. The encoder
  // turns magnitudes below 1e-130 into zero, so those are left out.
  if (std::isinf(value) || std::fabs(value) < 1e-129) return;
  try {
    const std::string again = DoubleToNumber(value);
    const double back = NumberToDouble(again);
    fuzz::Check(std::fabs(back - value) <= std::fabs(value) * 1e-14, "re-encoding keeps the value");
  } catch (const Exception&) {
    fuzz::Check(std::fabs(value) >= 1e125, "only values beyond the format fail to encode");
  }
}

void EncodeDouble(std::string_view bytes) {
  double value = 0;
  std::memcpy(&value, bytes.data(), std::min(bytes.size(), sizeof value));
  uint8_t out[kMaxNumberBytes];
  size_t size;
  try {
    size = DoubleToNumber(value, out);
  } catch (const Exception&) {
    fuzz::Check(std::isnan(value) || std::fabs(value) >= 1e125, "only NaN and huge values fail");
    return;
  }
  fuzz::Check(size >= 1 && size <= kMaxNumberBytes, "length within the format");
  const double back = NumberToDouble(out, size);
  if (std::isinf(value)) {
    fuzz::Check(back == value, "infinities keep their sign");
  } else if (std::fabs(value) < 1e-130) {
    fuzz::Check(back == 0, "tiny values become zero");
  } else {
    fuzz::Check(std::fabs(back - value) <= std::fabs(value) * 1e-14, "15 digits survive");
  }
}

void EncodeInt(std::string_view bytes) {
  int32_t value = 0;
  std::memcpy(&value, bytes.data(), std::min(bytes.size(), sizeof value));
  const std::string number = IntToNumber(value);
  fuzz::Check(NumberToInt(number) == value, "integers round-trip exactly");
  fuzz::Check(NumberToDouble(number) == static_cast<double>(value), "and read as doubles");
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  fuzz::Input input(data, size);
  const uint8_t mode = input.Byte() % 3;
  const std::string_view rest = input.Rest();
  if (mode == 0) Decode(rest);
  if (mode == 1) EncodeDouble(rest);
  if (mode == 2) EncodeInt(rest);
  return 0;
}
