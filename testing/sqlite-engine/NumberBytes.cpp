#include "testing/sqlite-engine/NumberBytes.h"

#include <vector>

#include "testing/sqlite-engine/Values.h"

namespace calvora::standin {

std::string EncodeNumber(std::string_view canonical) {
  bool negative = !canonical.empty() && canonical[0] == '-';
  if (negative) canonical.remove_prefix(1);
  size_t point = canonical.find('.');
  std::string intPart(canonical.substr(0, point));
  std::string fracPart(point == std::string_view::npos ? "" : canonical.substr(point + 1));
  if (intPart == "0") intPart.clear();
  if (intPart.size() % 2) intPart.insert(0, "0");
  if (fracPart.size() % 2) fracPart += '0';
  std::vector<int> digits;
  for (size_t i = 0; i < intPart.size(); i += 2)
    digits.push_back((intPart[i] - '0') * 10 + (intPart[i + 1] - '0'));
  int exponent = static_cast<int>(digits.size()) - 1;
  for (size_t i = 0; i < fracPart.size(); i += 2)
    digits.push_back((fracPart[i] - '0') * 10 + (fracPart[i + 1] - '0'));
  size_t lead = 0;
  while (lead < digits.size() && digits[lead] == 0)
    ++lead;
  digits.erase(digits.begin(), digits.begin() + static_cast<long>(lead));
  exponent -= static_cast<int>(lead);
  if (digits.size() > 20) {
    bool up = digits[20] >= 50;
    digits.resize(20);
    for (size_t k = 20; up && k-- > 0;) {
      up = ++digits[k] == 100;
      if (up) digits[k] = 0;
    }
    if (up) {
      digits.insert(digits.begin(), 1);
      digits.pop_back();
      ++exponent;
    }
  }
  while (!digits.empty() && digits.back() == 0)
    digits.pop_back();
  if (digits.empty() || exponent < -65) return std::string(1, '\x80');
  if (exponent > 62) Fail(1426);
  std::string out;
  if (!negative) {
    out += static_cast<char>(0xC1 + exponent);
    for (int d : digits)
      out += static_cast<char>(d + 1);
  } else {
    out += static_cast<char>(0x3E - exponent);
    for (int d : digits)
      out += static_cast<char>(101 - d);
    if (digits.size() < 20) out += static_cast<char>(102);
  }
  return out;
}

std::string DecodeNumber(std::string_view bytes) {
  if (bytes.empty() || bytes.size() > 21) Fail(1722);
  auto byte = [&](size_t i) { return static_cast<unsigned char>(bytes[i]); };
  if (bytes.size() == 1 && byte(0) == 0x80) return "0";
  bool negative = (byte(0) & 0x80) == 0;
  int exponent = negative ? 0x3E - byte(0) : byte(0) - 0xC1;
  std::string digits;
  for (size_t i = 1; i < bytes.size(); ++i) {
    if (negative && byte(i) == 102) break;
    int d = negative ? 101 - byte(i) : byte(i) - 1;
    if (d < 0 || d > 99) Fail(1722);
    digits += static_cast<char>('0' + d / 10);
    digits += static_cast<char>('0' + d % 10);
  }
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
