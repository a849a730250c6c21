// Oracle's internal NUMBER format, converted to and from 32-bit integers and
// doubles without the client library.
//
// A NUMBER is 1 to 21 bytes:
//   zero               80
//   positive           C1+e, then base-100 digits d as d+1 (1..100)
//   negative           3E-e, then digits as 101-d (2..101), then 66 unless
//                      twenty digits fill all 21 bytes
//   +infinity          FF 65
//   -infinity          00
// where the value is m * 100^e with 1 <= m < 100, digits most significant
// first and trailing zero digits left out. Bit 7 of the first byte is the
// sign.
//
// All functions are pure and thread-safe.
#pragma once

#include <cstddef>
#include <cstdint>
#include <string>
#include <string_view>

namespace calvora {

constexpr size_t kMaxNumberBytes = 21;

// Writes the NUMBER to |out| and returns its length (1..21).
size_t IntToNumber(int32_t value, uint8_t* out);
size_t Int64ToNumber(int64_t value, uint8_t* out);
// Keeps 15 significant decimal digits. Raises EConvertError for NaN and for
// magnitudes of 1e126 and more (beyond the format; infinities have their own
// encoding). Magnitudes below 1e-130 become zero.
size_t DoubleToNumber(double value, uint8_t* out);

// Never read past |size| bytes. A byte string that is empty, longer than 21
// bytes or otherwise malformed raises EConvertError.
//
// NumberToInt truncates toward zero and gives 0 for both infinities. A value
// outside the 32-bit range raises EConvertError: combining its digits would
// otherwise overflow and return some other number.
int32_t NumberToInt(const uint8_t* bytes, size_t size);
int64_t NumberToInt64(const uint8_t* bytes, size_t size);
// Gives the double nearest to the exact value of all the digits (up to 40
// decimal ones), as reading them as decimal text would.
double NumberToDouble(const uint8_t* bytes, size_t size);

// The same on byte strings.
std::string IntToNumber(int32_t value);
std::string Int64ToNumber(int64_t value);
std::string DoubleToNumber(double value);
int32_t NumberToInt(std::string_view number);
int64_t NumberToInt64(std::string_view number);
double NumberToDouble(std::string_view number);

}  // namespace calvora
