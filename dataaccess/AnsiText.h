// Case-insensitive comparison of names the way the user's Western code page
// (Windows-1252) does it: ASCII letters, the accented Latin letters and the
// few letter pairs that code page keeps in 0x80-0x9F.
#pragma once

#include <string>
#include <string_view>

namespace calvora {

inline unsigned char AnsiUpperChar(unsigned char c) {
  if (c >= 'a' && c <= 'z') return static_cast<unsigned char>(c - 32);
  if (c >= 0xE0 && c <= 0xFE && c != 0xF7) return static_cast<unsigned char>(c - 32);
  switch (c) {
    case 0x9A:
      return 0x8A;  // s caron
    case 0x9C:
      return 0x8C;  // oe
    case 0x9E:
      return 0x8E;  // z caron
    case 0xFF:
      return 0x9F;  // y diaeresis
    default:
      return c;
  }
}

inline std::string AnsiUpperCase(std::string_view text) {
  std::string result(text);
  for (char& c : result)
    c = static_cast<char>(AnsiUpperChar(static_cast<unsigned char>(c)));
  return result;
}

// <0, 0 or >0 as |a| sorts before, equal to or after |b|, case ignored.
inline int AnsiCompareText(std::string_view a, std::string_view b) {
  size_t n = a.size() < b.size() ? a.size() : b.size();
  for (size_t i = 0; i < n; ++i) {
    unsigned char x = AnsiUpperChar(static_cast<unsigned char>(a[i]));
    unsigned char y = AnsiUpperChar(static_cast<unsigned char>(b[i]));
    if (x != y) return x < y ? -1 : 1;
  }
  return a.size() == b.size() ? 0 : (a.size() < b.size() ? -1 : 1);
}

inline bool AnsiSameText(std::string_view a, std::string_view b) {
  return a.size() == b.size() && AnsiCompareText(a, b) == 0;
}

}  // namespace calvora
