// Helpers shared by the fuzz targets.
#pragma once

#include <cstddef>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <string>
#include <string_view>

namespace calvora::fuzz {

// Stops the run with a message: a broken property is a finding like a crash.
[[noreturn]] inline void Fail(const char* what) {
  std::fprintf(stderr, "property broken: %s\n", what);
  std::abort();
}

inline void Check(bool ok, const char* what) {
  if (!ok) Fail(what);
}

// Reads the fuzz data front to back: small numbers for choices, then the
// rest as text.
class Input {
 public:
  Input(const uint8_t* data, size_t size)
      : data_(reinterpret_cast<const char*>(data)), size_(size) {}

  uint8_t Byte() { return pos_ < size_ ? static_cast<uint8_t>(data_[pos_++]) : 0; }

  // Splits off the next part: up to the next 0xFF byte, or the rest.
  std::string_view Part() {
    const size_t start = pos_;
    while (pos_ < size_ && static_cast<uint8_t>(data_[pos_]) != 0xFF)
      ++pos_;
    std::string_view part(data_ + start, pos_ - start);
    if (pos_ < size_) ++pos_;
    return part;
  }

  std::string_view Rest() {
    std::string_view rest(data_ + pos_, size_ - pos_);
    pos_ = size_;
    return rest;
  }

 private:
  const char* data_;
  size_t size_;
  size_t pos_ = 0;
};

}  // namespace calvora::fuzz
