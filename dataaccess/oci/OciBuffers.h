// How a value meets a program's buffer of an external type, the way the
// client library fills and reads them: integers and floats of the buffer's
// width, and bytes cut to the room there is, with the indicator, the
// returned length and the return code telling of the cut. The network
// transport and the stand-in client library both go through these.
#pragma once

#include <algorithm>
#include <cstdint>
#include <cstring>
#include <limits>
#include <string_view>

#include "dataaccess/oci/OciApi.h"

namespace calvora::oci {

enum class TWidth { kDone, kOverflow, kBadSize };

template <typename T>
T LoadAs(const char* from) {
  T v;
  std::memcpy(&v, from, sizeof v);
  return v;
}

template <typename T>
void StoreAs(char* to, T v) {
  std::memcpy(to, &v, sizeof v);
}

// An integer of 1, 2, 4 or 8 bytes.
inline TWidth StoreInteger(char* to, size_t size, int64_t value) {
  auto put = [&](auto narrow) {
    using T = decltype(narrow);
    if (value < INT64_C(0) + std::numeric_limits<T>::min() ||
        value > INT64_C(0) + std::numeric_limits<T>::max())
      return TWidth::kOverflow;
    StoreAs(to, static_cast<T>(value));
    return TWidth::kDone;
  };
  switch (size) {
    case 1:
      return put(int8_t{});
    case 2:
      return put(int16_t{});
    case 4:
      return put(int32_t{});
    case 8:
      StoreAs(to, value);
      return TWidth::kDone;
  }
  return TWidth::kBadSize;
}

inline bool LoadInteger(const char* from, size_t size, int64_t& value) {
  switch (size) {
    case 1:
      value = LoadAs<int8_t>(from);
      return true;
    case 2:
      value = LoadAs<int16_t>(from);
      return true;
    case 4:
      value = LoadAs<int32_t>(from);
      return true;
    case 8:
      value = LoadAs<int64_t>(from);
      return true;
  }
  return false;
}

// A float of 4 or 8 bytes.
inline bool StoreFloat(char* to, size_t size, double value) {
  if (size == 4) StoreAs(to, static_cast<float>(value));
  if (size == 8) StoreAs(to, value);
  return size == 4 || size == 8;
}

inline bool LoadFloat(const char* from, size_t size, double& value) {
  if (size == 4) value = LoadAs<float>(from);
  if (size == 8) value = LoadAs<double>(from);
  return size == 4 || size == 8;
}

// Marks a null value: the indicator -1, or, without an indicator, the
// return code 1405. Returns false when there was no indicator to mark.
inline bool PutNull(sb2* indicator, ub2* length, ub2* returnCode) {
  if (length) *length = 0;
  if (indicator) {
    *indicator = -1;
    return true;
  }
  if (returnCode) *returnCode = 1405;
  return false;
}

// Copies |bytes| to |to|, at most |room| of them, blank-padded to |padTo|
// and zero-terminated when |terminate|; the length goes to |length|. A cut
// sets the return code 1406 and the indicator to the length before the cut
// (-2 above 32767). Returns true when it cut.
inline bool PutBytes(std::string_view bytes, char* to, size_t room, size_t padTo, bool terminate,
                     sb2* indicator, ub2* length, ub2* returnCode) {
  const size_t n = std::min(bytes.size(), room);
  if (to) std::memcpy(to, bytes.data(), n);
  size_t end = n;
  if (padTo > n && to) {
    std::memset(to + n, ' ', padTo - n);
    end = padTo;
  }
  if (terminate && to) to[end] = '\0';
  if (length) *length = static_cast<ub2>(std::min<size_t>(end, 65535));
  if (bytes.size() <= room) return false;
  if (returnCode) *returnCode = 1406;
  if (indicator) *indicator = static_cast<sb2>(bytes.size() > 32767 ? -2 : bytes.size());
  return true;
}

// An attribute's value, and its size when asked for.
template <typename T>
void PutAttribute(void* attribute, ub4* size, T value) {
  if (attribute) std::memcpy(attribute, &value, sizeof value);
  if (size) *size = sizeof value;
}

// A text attribute: a pointer to its bytes, and their count when asked for.
inline void PutTextAttribute(void* attribute, ub4* size, const char* text, size_t length) {
  PutAttribute(attribute, nullptr, text);
  if (size) *size = static_cast<ub4>(length);
}

// |text| in a caller's buffer of |bufferSize| bytes, cut to fit before its
// terminating zero.
inline void PutCText(OraText* buffer, ub4 bufferSize, std::string_view text) {
  if (!buffer || bufferSize == 0) return;
  const size_t n = std::min<size_t>(text.size(), bufferSize - 1);
  std::memcpy(buffer, text.data(), n);
  buffer[n] = '\0';
}

}  // namespace calvora::oci
