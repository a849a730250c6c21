#include "dataaccess/net/OraNumber.h"

#include <cfloat>
#include <charconv>
#include <cmath>
#include <cstdint>
#include <cstdio>

#include "dataaccess/net/NetError.h"

namespace calvora {

namespace {

constexpr uint8_t kZeroByte = 0x80;
constexpr uint8_t kPositiveBase = 193;  // exponent byte of a positive value: 193 + e
constexpr uint8_t kNegativeBase = 62;   // exponent byte of a negative value: 62 - e
constexpr uint8_t kTerminator = 102;    // ends a negative value of fewer than 20 digits
constexpr uint8_t kInfinityDigit = 101;
constexpr int kMinExponent = -65;
constexpr int kMaxExponent = 62;
constexpr int kMaxDigits = 20;

struct ScaleRow {
  int step;  // base-100 exponent units
  double power;
  double inverse;
};
constexpr ScaleRow kScale[] = {
    {128, 1e256, 1e-256}, {64, 1e128, 1e-128}, {32, 1e64, 1e-64}, {16, 1e32, 1e-32},
    {8, 1e16, 1e-16},     {4, 1e8, 1e-8},      {2, 1e4, 1e-4},    {1, 1e2, 1e-2},
};

// Powers of ten that a double holds exactly. An integer of at most 53 bits
// scaled by one of them is rounded once, to the nearest double.
constexpr double kPow10[] = {1e0,  1e1,  1e2,  1e3,  1e4,  1e5,  1e6,  1e7,  1e8,  1e9,  1e10, 1e11,
                             1e12, 1e13, 1e14, 1e15, 1e16, 1e17, 1e18, 1e19, 1e20, 1e21, 1e22};
constexpr int kMaxExactPow10 = 22;
constexpr uint64_t kMaxExactInteger = uint64_t{1} << 53;
// The shortcut needs operations on doubles rounded as doubles, not wider.
static_assert(FLT_EVAL_METHOD == 0, "double arithmetic must round to double");

// Writes sign, exponent and digits (first digit non-zero, no trailing zeros).
size_t WriteNumber(bool negative, int e, const int* digits, int count, uint8_t* out) {
  size_t n = 0;
  if (negative) {
    out[n++] = static_cast<uint8_t>(kNegativeBase - e);
    for (int i = 0; i < count; ++i)
      out[n++] = static_cast<uint8_t>(101 - digits[i]);
    if (n < kMaxNumberBytes) out[n++] = kTerminator;
  } else {
    out[n++] = static_cast<uint8_t>(kPositiveBase + e);
    for (int i = 0; i < count; ++i)
      out[n++] = static_cast<uint8_t>(digits[i] + 1);
  }
  return n;
}

enum class Kind { kFinite, kZero, kPlusInfinity, kMinusInfinity };

struct Decoded {
  Kind kind = Kind::kFinite;
  bool negative = false;
  int e = 0;
  int count = 0;
  uint8_t digits[kMaxDigits];
};

[[noreturn]] void Malformed(const char* why) {
  throw EConvertError(std::string("Invalid NUMBER: ") + why);
}

Decoded Decode(const uint8_t* bytes, size_t size) {
  Decoded d;
  if (size == 0) Malformed("no bytes");
  if (size > kMaxNumberBytes) Malformed("more than 21 bytes");
  const uint8_t first = bytes[0];
  if (size == 1 && first == kZeroByte) {
    d.kind = Kind::kZero;
    return d;
  }
  if (size == 1 && first == 0) {
    d.kind = Kind::kMinusInfinity;
    return d;
  }
  if (size == 2 && first == 0xFF && bytes[1] == kInfinityDigit) {
    d.kind = Kind::kPlusInfinity;
    return d;
  }
  d.negative = !(first & 0x80);
  size_t end = size;
  if (d.negative) {
    d.e = (~first & 0x7F) - 65;
    // No digit byte of a negative value is 102, so a final 102 is always the
    // terminator: a value of 19 digits has it as its 21st byte.
    if (size > 1 && bytes[size - 1] == kTerminator) --end;
    for (size_t i = 1; i < end; ++i) {
      if (bytes[i] < 2 || bytes[i] > 101) Malformed("digit byte out of range");
      d.digits[d.count++] = static_cast<uint8_t>(101 - bytes[i]);
    }
  } else {
    d.e = (first & 0x7F) - 65;
    for (size_t i = 1; i < end; ++i) {
      if (bytes[i] < 1 || bytes[i] > 100) Malformed("digit byte out of range");
      d.digits[d.count++] = static_cast<uint8_t>(bytes[i] - 1);
    }
  }
  if (d.count == 0) Malformed("no digits");
  // The mantissa is at least 1: a zero first digit is no NUMBER, and reading
  // it anyway makes the two decoders disagree on its value.
  if (d.digits[0] == 0) Malformed("leading digit zero");
  return d;
}

}  // namespace

size_t IntToNumber(int32_t value, uint8_t* out) {
  return Int64ToNumber(value, out);
}

size_t Int64ToNumber(int64_t value, uint8_t* out) {
  if (value == 0) {
    out[0] = kZeroByte;
    return 1;
  }
  const bool negative = value < 0;
  uint64_t magnitude = negative ? 0u - static_cast<uint64_t>(value) : static_cast<uint64_t>(value);
  int reversed[10] = {};
  int count = 0;
  while (magnitude != 0) {
    reversed[count++] = static_cast<int>(magnitude % 100);
    magnitude /= 100;
  }
  const int e = count - 1;
  int skip = 0;  // trailing zero digits sit at the front of |reversed|
  while (reversed[skip] == 0)
    ++skip;
  int digits[10];
  int n = 0;
  for (int i = count - 1; i >= skip; --i)
    digits[n++] = reversed[i];
  return WriteNumber(negative, e, digits, n, out);
}

size_t DoubleToNumber(double value, uint8_t* out) {
  if (std::isnan(value)) throw EConvertError("NaN cannot be converted to NUMBER");
  if (value == 0) {
    out[0] = kZeroByte;
    return 1;
  }
  if (std::isinf(value)) {
    if (value < 0) {
      out[0] = 0;
      return 1;
    }
    out[0] = 0xFF;
    out[1] = kInfinityDigit;
    return 2;
  }

  const bool negative = value < 0;
  double x = std::fabs(value);
  int e = 0;
  if (x >= 1) {
    for (const ScaleRow& row : kScale) {
      if (row.power <= x) {
        e += row.step;
        x *= row.inverse;
      }
    }
  } else {
    for (const ScaleRow& row : kScale) {
      if (row.inverse >= x) {
        e -= row.step;
        x *= row.power;
      }
    }
    if (x < 1) {
      e -= 1;
      x *= 100;
    }
  }
  // Scaling a value just below a power of 100 can round up onto it.
  if (x >= 100) {
    x /= 100;
    e += 1;
  }

  const bool singleDecimalLead = x < 10;
  int digits[9];
  for (int& digit : digits) {
    digit = static_cast<int>(x);
    x = (x - digit) * 100;
  }
  // Fifteen significant decimal digits: 1 + 7 * 2 or 2 + 6 * 2 + 1.
  if (singleDecimalLead) {
    if (digits[8] >= 50) digits[7] += 1;
  } else {
    digits[7] = (digits[7] + 5) / 10 * 10;
  }
  for (int i = 7; i > 0 && digits[i] == 100; --i) {
    digits[i] = 0;
    digits[i - 1] += 1;
  }
  if (digits[0] == 100) {
    digits[0] = 1;
    e += 1;
  }
  if (e > kMaxExponent) throw EConvertError("Value out of NUMBER range");
  if (e < kMinExponent) {
    out[0] = kZeroByte;
    return 1;
  }
  int count = 8;
  while (count > 1 && digits[count - 1] == 0)
    --count;
  return WriteNumber(negative, e, digits, count, out);
}

namespace {

// The integer part of |d|; EConvertError when its magnitude is above
// |positiveLimit| (positive) or |positiveLimit| + 1 (negative).
int64_t Truncated(const Decoded& d, uint64_t positiveLimit) {
  if (d.kind != Kind::kFinite) return 0;
  const uint64_t limit = d.negative ? positiveLimit + 1 : positiveLimit;
  const int units = d.e + 1;  // digits before the decimal point
  uint64_t value = 0;
  auto push = [&](uint64_t digit) {
    if (value > (limit - digit) / 100) throw EConvertError("NUMBER out of integer range");
    value = value * 100 + digit;
  };
  for (int i = 0; i < units && i < d.count; ++i)
    push(d.digits[i]);
  for (int i = d.count; i < units; ++i)
    push(0);
  return d.negative ? static_cast<int64_t>(0u - value) : static_cast<int64_t>(value);
}

}  // namespace

int32_t NumberToInt(const uint8_t* bytes, size_t size) {
  return static_cast<int32_t>(Truncated(Decode(bytes, size), INT32_MAX));
}

int64_t NumberToInt64(const uint8_t* bytes, size_t size) {
  return Truncated(Decode(bytes, size), INT64_MAX);
}

double NumberToDouble(const uint8_t* bytes, size_t size) {
  const Decoded d = Decode(bytes, size);
  switch (d.kind) {
    case Kind::kZero:
      return 0.0;
    case Kind::kPlusInfinity:
      return HUGE_VAL;
    case Kind::kMinusInfinity:
      return -HUGE_VAL;
    case Kind::kFinite:
      break;
  }
  // The value is the integer of the decimal digits times 10^exponent.
  const int exponent = 2 * (d.e + 1 - d.count);
  if (d.count <= 9) {  // at most 18 decimal digits: fits 64 bits
    uint64_t mantissa = 0;
    for (int i = 0; i < d.count; ++i)
      mantissa = mantissa * 100 + d.digits[i];
    // A trailing decimal zero can bring sixteen digits within 53 bits.
    int scale = exponent;
    if (mantissa > kMaxExactInteger && mantissa % 10 == 0) {
      mantissa /= 10;
      scale += 1;
    }
    if (mantissa <= kMaxExactInteger && scale >= -kMaxExactPow10 && scale <= kMaxExactPow10) {
      const double m = static_cast<double>(mantissa);
      const double result = scale < 0 ? m / kPow10[-scale] : m * kPow10[scale];
      return d.negative ? -result : result;
    }
  }
  // Otherwise the library reads the digits as text, rounding once.
  char text[1 + 2 * kMaxDigits + 1 + 4];  // sign, digits, 'e', exponent down to -168
  char* end = text;
  if (d.negative) *end++ = '-';
  for (int i = 0; i < d.count; ++i) {
    *end++ = static_cast<char>('0' + d.digits[i] / 10);
    *end++ = static_cast<char>('0' + d.digits[i] % 10);
  }
  *end++ = 'e';
  end = std::to_chars(end, text + sizeof text, exponent).ptr;
  double result = 0;
  std::from_chars(text, end, result);
  return result;
}

std::string IntToNumber(int32_t value) {
  uint8_t bytes[kMaxNumberBytes];
  return std::string(reinterpret_cast<const char*>(bytes), IntToNumber(value, bytes));
}

std::string Int64ToNumber(int64_t value) {
  uint8_t bytes[kMaxNumberBytes];
  return std::string(reinterpret_cast<const char*>(bytes), Int64ToNumber(value, bytes));
}

std::string DoubleToNumber(double value) {
  uint8_t bytes[kMaxNumberBytes];
  return std::string(reinterpret_cast<const char*>(bytes), DoubleToNumber(value, bytes));
}

int32_t NumberToInt(std::string_view number) {
  return NumberToInt(reinterpret_cast<const uint8_t*>(number.data()), number.size());
}

int64_t NumberToInt64(std::string_view number) {
  return NumberToInt64(reinterpret_cast<const uint8_t*>(number.data()), number.size());
}

double NumberToDouble(std::string_view number) {
  return NumberToDouble(reinterpret_cast<const uint8_t*>(number.data()), number.size());
}

}  // namespace calvora
