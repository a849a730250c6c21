// Byte strings written as hexadecimal in tests: "C1 02" <-> "\xC1\x02".
#pragma once

#include <cstdio>
#include <cstdlib>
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

}  // namespace calvora::testing
