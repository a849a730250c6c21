// Windows-1252 bytes and UTF-16 text: the one table between the code page
// of the layer's texts and the wide texts of records and widgets.
#pragma once

#include <string>
#include <string_view>

namespace calvora {

namespace wide_text_detail {
// Characters of bytes 0x80 to 0x9F; the rest of the code page is Latin-1.
constexpr char16_t kHigh[32] = {
    0x20AC, 0x0081, 0x201A, 0x0192, 0x201E, 0x2026, 0x2020, 0x2021,  // 80
    0x02C6, 0x2030, 0x0160, 0x2039, 0x0152, 0x008D, 0x017D, 0x008F,  // 88
    0x0090, 0x2018, 0x2019, 0x201C, 0x201D, 0x2022, 0x2013, 0x2014,  // 90
    0x02DC, 0x2122, 0x0161, 0x203A, 0x0153, 0x009D, 0x017E, 0x0178,  // 98
};
}  // namespace wide_text_detail

inline char16_t AnsiCharToWide(unsigned char b) {
  return b >= 0x80 && b < 0xA0 ? wide_text_detail::kHigh[b - 0x80] : char16_t(b);
}

// '?' for a character outside the code page.
inline char WideCharToAnsi(char16_t c) {
  if (c < 0x80 || (c >= 0xA0 && c <= 0xFF)) return static_cast<char>(c);
  for (int i = 0; i < 32; ++i)
    if (wide_text_detail::kHigh[i] == c) return static_cast<char>(0x80 + i);
  return '?';
}

inline bool IsHighSurrogate(char16_t c) {
  return c >= 0xD800 && c <= 0xDBFF;
}
inline bool IsLowSurrogate(char16_t c) {
  return c >= 0xDC00 && c <= 0xDFFF;
}

inline std::u16string AnsiToWide(std::string_view bytes) {
  std::u16string text;
  text.reserve(bytes.size());
  for (char b : bytes)
    text.push_back(AnsiCharToWide(static_cast<unsigned char>(b)));
  return text;
}

// A character outside the code page, a surrogate pair included, becomes
// one '?'.
inline std::string WideToAnsi(std::u16string_view text) {
  std::string bytes;
  bytes.reserve(text.size());
  for (size_t i = 0; i < text.size(); ++i) {
    if (IsHighSurrogate(text[i]) && i + 1 < text.size() && IsLowSurrogate(text[i + 1])) {
      ++i;
      bytes.push_back('?');
      continue;
    }
    bytes.push_back(WideCharToAnsi(text[i]));
  }
  return bytes;
}

}  // namespace calvora
