/*
 * Converts between canonical decimal text and the internal NUMBER bytes laid out in the header.
 * EncodeNumber splits the text into base-100 pairs, drops leading zero pairs while lowering the
 * exponent, rounds to 20 pairs and writes the sign-dependent bytes. DecodeNumber reverses the byte
 * mapping and builds a scientific-notation string, which CanonicalDecimal turns into the final
 * text.
 */
#include "testing/sqlite-engine/NumberBytes.h"

#include "testing/sqlite-engine/Values.h"

namespace calvora::standin {

std::string EncodeNumber(std::string_view canonical) {
  const bool negative = !canonical.empty() && canonical[0] == '-';
  if (negative) canonical.remove_prefix(1);
  const size_t point = canonical.find('.');
  std::string_view intPart = canonical.substr(0, point);
  const std::string_view fracPart =
      point == std::string_view::npos ? std::string_view() : canonical.substr(point + 1);
  if (intPart == "0") intPart = {};
  // The digits in base-100 pairs: the integer part with a leading 0 when
  // its length is odd, the fraction with a trailing 0.
  const size_t intPad = intPart.size() % 2;
  const size_t intLength = intPart.size() + intPad;
  const size_t pairs = (intLength + fracPart.size() + fracPart.size() % 2) / 2;
  auto digitAt = [&](size_t k) -> int {
    if (k < intLength) return k < intPad ? 0 : intPart[k - intPad] - '0';
    k -= intLength;
    return k < fracPart.size() ? fracPart[k] - '0' : 0;
  };
  auto pairAt = [&](size_t p) { return digitAt(2 * p) * 10 + digitAt(2 * p + 1); };
  // Worked example: -123.45 pads to pairs 01 23 45 with exponent 1. 0.0005 gives pairs 00 05 and
  // exponent -1; the zero pair is skipped and the exponent falls to -2.
  int exponent = static_cast<int>(intLength / 2) - 1;
  size_t p = 0;
  for (; p < pairs && pairAt(p) == 0; ++p)
    --exponent;
  // Twenty digits kept, the next one for rounding.
  int digits[21];
  size_t count = 0;
  for (; p < pairs && count < 21; ++p)
    digits[count++] = pairAt(p);
  if (count > 20) {
    // Rounds half up on the 21st pair and carries leftward: a last kept pair of 99 followed by 50
    // becomes 0 and adds one to the pair before it.
    bool up = digits[20] >= 50;
    count = 20;
    for (size_t k = 20; up && k-- > 0;) {
      up = ++digits[k] == 100;
      if (up) digits[k] = 0;
    }
    if (up) {
      // Every digit carried over: 1 followed by zeros.
      digits[0] = 1;
      count = 1;
      ++exponent;
    }
  }
  while (count > 0 && digits[count - 1] == 0)
    --count;
  // Nothing left after trimming, or a value below the smallest exponent, encodes as the zero byte.
  if (count == 0 || exponent < -65) return std::string(1, '\x80');
  if (exponent > 62) Fail(1426);
  std::string out;
  out.reserve(count + 2);
  if (!negative) {
    out += static_cast<char>(0xC1 + exponent);
    for (size_t k = 0; k < count; ++k)
      out += static_cast<char>(digits[k] + 1);
  } else {
    // For -123.45 this writes 0x3D, then 100, 78 and 56, then the closing 102.
    out += static_cast<char>(0x3E - exponent);
    for (size_t k = 0; k < count; ++k)
      out += static_cast<char>(101 - digits[k]);
    if (count < 20) out += static_cast<char>(102);
  }
  return out;
}

std::string DecodeNumber(std::string_view bytes) {
  if (bytes.empty() || bytes.size() > 21) Fail(1722);
  auto byte = [&](size_t i) { return static_cast<unsigned char>(bytes[i]); };
  if (bytes.size() == 1 && byte(0) == 0x80) return "0";
  // Negative exponent bytes, from 0x3E - 62 up to 0x3E + 65, all have the top bit clear; positive
  // ones have it set.
  bool negative = (byte(0) & 0x80) == 0;
  int exponent = negative ? 0x3E - byte(0) : byte(0) - 0xC1;
  std::string digits;
  for (size_t i = 1; i < bytes.size(); ++i) {
    // The closing 102 ends a negative number with fewer than 20 digits, and any bytes after it are
    // ignored.
    if (negative && byte(i) == 102) break;
    int d = negative ? 101 - byte(i) : byte(i) - 1;
    if (d < 0 || d > 99) Fail(1722);
    digits += static_cast<char>('0' + d / 10);
    digits += static_cast<char>('0' + d % 10);
  }
  // A lone exponent byte other than 0x80, or a negative number that closes at once, has no digits
  // and fails.
  if (digits.empty()) Fail(1722);
  // digits holds pairs; the point follows pair number exponent + 1.
  long pointAt = 2L * (exponent + 1);
  std::string text =
      (negative ? "-" : "") + std::string("0.") + digits + "e" + std::to_string(pointAt);
  std::string out;
  CanonicalDecimal(text, out);
  return out;
}

}  // namespace calvora::standin
