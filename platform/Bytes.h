// Byte-text helpers shared by every layer. Texts below the widgets are
// Windows-1252 bytes; "trimming" removes characters with codes 0 to 32,
// control characters included, not only blanks.
#pragma once

#include <cstdint>
#include <cstring>
#include <string>
#include <string_view>

namespace calvora {

inline bool IsTrimmable(char c) {
  return static_cast<unsigned char>(c) <= 32;
}

// True when all eight bytes of |word| are trimmable: adding 0x5F keeps a
// byte below 0x80 exactly when it is at most 0x20; a byte that carries into
// its neighbour has its own high bit set already.
inline bool AllTrimmable(uint64_t word) {
  return (((word + 0x5F5F5F5F5F5F5F5FULL) | word) & 0x8080808080808080ULL) == 0;
}

// 770 records end in long runs of blanks, so the scan compares whole blocks
// of blanks first, then goes eight bytes at a time.
inline std::string_view TrimRightView(std::string_view text) {
  static constexpr char kBlanks[65] =
      "                                                                ";
  size_t n = text.size();
  while (n >= 64 && std::memcmp(text.data() + n - 64, kBlanks, 64) == 0)
    n -= 64;
  while (n >= 8) {
    uint64_t word;
    std::memcpy(&word, text.data() + n - 8, 8);
    if (!AllTrimmable(word)) break;
    n -= 8;
  }
  while (n > 0 && IsTrimmable(text[n - 1]))
    --n;
  return text.substr(0, n);
}

inline std::string_view TrimLeftView(std::string_view text) {
  size_t i = 0;
  while (i < text.size() && IsTrimmable(text[i]))
    ++i;
  return text.substr(i);
}

inline std::string_view TrimView(std::string_view text) {
  return TrimLeftView(TrimRightView(text));
}

inline std::string Trim(std::string_view text) {
  return std::string(TrimView(text));
}
inline std::string TrimRight(std::string_view text) {
  return std::string(TrimRightView(text));
}
inline std::string TrimLeft(std::string_view text) {
  return std::string(TrimLeftView(text));
}

// Blank means empty after trimming.
inline bool IsBlank(std::string_view text) {
  return TrimRightView(text).empty();
}

// Removes trailing trimmable characters in place, without reallocating.
inline void TrimRightInPlace(std::string& text) {
  text.resize(TrimRightView(text).size());
}

}  // namespace calvora
