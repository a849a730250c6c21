// Byte strings written as hexadecimal in tests: "C1 02" <-> "\xC1\x02";
// doubles in full; NUMBER bytes written from a decimal text.
#pragma once

#include <cstdio>
#include <cstdlib>
#include <stdexcept>
#include <string>
#include <string_view>

namespace calvora::testing {

inline std::string FromHex(std::string_view hex) {
  std::string bytes;
  std::string digits;
  for (char c : hex) {
    if (c == ' ') continue;
    digits.push_back(c);
    if (digits.size() == 2) {
      bytes.push_back(static_cast<char>(std::strtoul(digits.c_str(), nullptr, 16)));
      digits.clear();
    }
  }
  return bytes;
}

inline std::string ToHex(std::string_view bytes) {
  std::string hex;
  char buffer[4];
  for (unsigned char c : bytes) {
    std::snprintf(buffer, sizeof buffer, hex.empty() ? "%02X" : " %02X", c);
    hex += buffer;
  }
  return hex;
}

// A double written with all the digits that tell it from its neighbours.
inline std::string Exact(double value) {
  char buffer[32];
  std::snprintf(buffer, sizeof buffer, "%.17g", value);
  return buffer;
}

// The NUMBER of a decimal text such as "-1.25e-3" or "0.07", written digit
// by digit with no floating-point arithmetic, so that it can judge the
// decoder. Throws std::invalid_argument for a text beyond the format (more
// than twenty base-100 digits, exponent out of range).
inline std::string NumberFromText(std::string_view text) {
  size_t at = 0;
  const bool negative = !text.empty() && text[0] == '-';
  if (!text.empty() && (text[0] == '-' || text[0] == '+')) ++at;
  std::string digits;
  int exponent = 0;  // the value is digits * 10^exponent
  bool fraction = false;
  for (; at < text.size() && text[at] != 'e' && text[at] != 'E'; ++at) {
    if (text[at] == '.') {
      fraction = true;
      continue;
    }
    digits.push_back(text[at]);
    if (fraction) --exponent;
  }
  if (at < text.size()) exponent += std::atoi(std::string(text.substr(at + 1)).c_str());
  const size_t first = digits.find_first_not_of('0');
  if (first == std::string::npos) return "\x80";
  digits.erase(0, first);
  while (digits.back() == '0') {
    digits.pop_back();
    ++exponent;
  }
  // The leading decimal digit stands for 10^lead. Base-100 digits pair the
  // decimal ones from an even power up, so at an even lead it pairs with 0.
  const int lead = exponent + static_cast<int>(digits.size()) - 1;
  const int e = lead >= 0 ? lead / 2 : (lead - 1) / 2;
  if (lead == 2 * e) digits.insert(0, "0");
  if (digits.size() % 2) digits.push_back('0');
  if (e < -65 || e > 62 || digits.size() > 40)
    throw std::invalid_argument("no NUMBER holds " + std::string(text));
  std::string bytes(1, static_cast<char>(negative ? 62 - e : 193 + e));
  for (size_t i = 0; i < digits.size(); i += 2) {
    const int digit = (digits[i] - '0') * 10 + (digits[i + 1] - '0');
    bytes.push_back(static_cast<char>(negative ? 101 - digit : digit + 1));
  }
  if (negative && bytes.size() < 21) bytes.push_back(static_cast<char>(102));
  return bytes;
}

}  // namespace calvora::testing
