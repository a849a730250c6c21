#include "dataaccess/net/OraNumber.h"

#include <gtest/gtest.h>

#include <climits>
#include <cmath>
#include <cstdlib>
#include <cstring>
#include <limits>
#include <memory>
#include <random>
#include <string>

#include "dataaccess/net/NetError.h"
#include "tests/dataaccess/net/NumberTestUtil.h"

namespace calvora {
namespace {

using testing::Exact;
using testing::FromHex;
using testing::NumberFromText;
using testing::ToHex;

struct IntCase {
  int32_t value;
  const char* hex;
};

TEST(OraNumber, IntegersEncodeToTheirBytesAndBack) {
  const IntCase cases[] = {
      {0, "80"},
      {1, "C1 02"},
      {100, "C2 02"},
      {123, "C2 02 18"},
      {-1, "3E 64 66"},
      {-123, "3D 64 4E 66"},
      {1000000, "C4 02"},  // trailing zero digits are left out
      {-1000000, "3B 64 66"},
      {99, "C1 64"},
      {-99, "3E 02 66"},
      {INT32_MAX, "C5 16 30 31 25 30"},
      {INT32_MIN, "3A 50 36 35 41 35 66"},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.value);
    EXPECT_EQ(ToHex(IntToNumber(c.value)), c.hex);
    EXPECT_EQ(ToHex(NumberFromText(std::to_string(c.value))), c.hex);  // the tests' own writer
    EXPECT_EQ(NumberToInt(FromHex(c.hex)), c.value);
    EXPECT_EQ(NumberToDouble(FromHex(c.hex)), static_cast<double>(c.value));
  }
}

struct DoubleCase {
  const char* name;
  double value;
  const char* hex;
};

TEST(OraNumber, DoublesEncodeWithFifteenSignificantDigits) {
  const DoubleCase cases[] = {
      {"zero", 0.0, "80"},
      {"negative zero", -0.0, "80"},
      {"plus infinity", HUGE_VAL, "FF 65"},
      {"minus infinity", -HUGE_VAL, "00"},
      {"half", 0.5, "C0 33"},
      {"one and a half", 1.5, "C1 02 33"},
      {"minus two and a half", -2.5, "3E 63 33 66"},
      // Leading digit 33: the eighth digit is rounded to tens, fifteen threes.
      {"one third", 1.0 / 3, "C0 22 22 22 22 22 22 22 1F"},
      // Leading digit 3: the ninth digit 33 leaves the eighth alone...
      {"one thirtieth", 1.0 / 30, "C0 04 22 22 22 22 22 22 22"},
      // ...and the ninth digit 66 rounds it up.
      {"two thirtieths", 2.0 / 30, "C0 07 43 43 43 43 43 43 44"},
      {"minus one third", -1.0 / 3, "3F 44 44 44 44 44 44 44 47 66"},
      {"amount", 1234.56, "C2 0D 23 39"},
      {"tiny", 1e-6, "BE 02"},
      {"identifier", 1e12, "C7 02"},
      {"rounding up the eighth digit", 1.000000000000006, "C1 02 01 01 01 01 01 01 02"},
      {"carry runs through all digits", 1.999999999999996, "C1 03"},
      {"carry out of a leading 9", 9.999999999999999, "C1 0B"},
      {"carry out of the first digit raises the exponent", 99.99999999999999, "C2 02"},
      {"largest exponent", 1e125, "FF 0B"},
      {"smallest exponent", 1e-130, "80 02"},
      {"below the range becomes zero", 1e-131, "80"},
      {"subnormal becomes zero", 4.9e-324, "80"},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    EXPECT_EQ(ToHex(DoubleToNumber(c.value)), c.hex);
  }
}

TEST(OraNumber, DoubleEncodingRejectsNaNAndValuesBeyondTheFormat) {
  const double cases[] = {std::numeric_limits<double>::quiet_NaN(), 1e126, -1e126, 1e300,
                          std::numeric_limits<double>::max()};
  for (double value : cases) {
    SCOPED_TRACE(value);
    EXPECT_THROW(DoubleToNumber(value), EConvertError);
  }
}

struct DecodeCase {
  const char* hex;
  int32_t integer;
  double real;
};

TEST(OraNumber, DecodingTruncatesToIntegersAndKeepsFractions) {
  const DecodeCase cases[] = {
      {"C1 02 33", 1, 1.5},
      {"3E 64 33 66", -1, -1.5},
      {"C0 33", 0, 0.5},
      {"3F 33 66", 0, -0.5},
      {"C2 02", 100, 100.0},
      {"C2 0D 23 39", 1234, 1234.56},
      {"BE 02", 0, 1e-6},
      {"80", 0, 0.0},
      {"FF 65", 0, HUGE_VAL},
      {"00", 0, -HUGE_VAL},
      {"3E 64", -1, -1.0},  // a negative value without its terminator
      // 21 bytes, negative: no terminator, all twenty digit bytes count.
      {"3E 64 65 65 65 65 65 65 65 65 65 65 65 65 65 65 65 65 65 65 64", -1, -1.0},
      // 21 bytes, negative, 19 digits: the last byte is the terminator.
      {"3E 64 64 64 64 64 64 64 64 64 64 64 64 64 64 64 64 64 64 64 66", -1,
       -1.010101010101010101010101010101010101},
      {"80 02", 0, 1e-130},
      {"FF 0B", 0, 1e125},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.hex);
    const std::string bytes = FromHex(c.hex);
    if (std::string_view(c.hex) == "FF 0B") {
      EXPECT_THROW(NumberToInt(bytes), EConvertError);
    } else {
      EXPECT_EQ(NumberToInt(bytes), c.integer);
    }
    EXPECT_EQ(NumberToDouble(bytes), c.real);
  }
}

struct NearestCase {
  const char* name;
  const char* hex;
  double value;  // the exact value as a literal, which the compiler rounds to nearest
};

TEST(OraNumber, DoubleDecodingGivesTheDoubleNearestTheValue) {
  const NearestCase cases[] = {
      {"a tenth", "C0 0B", 0.1},
      {"a mantissa past 2^53 with a trailing decimal zero", "C1 63 4D 37 21 0B 63 4D 33",
       98.7654321098765},
      {"a power of ten beyond the exact ones", "B5 47", 7e-23},
      {"many powers of 100", "04 05 66", -9.6e117},
      // 2^53 + 1 is halfway between two doubles; the twentieth digit puts
      // the value above halfway, so it rounds up to 2^53 + 2.
      {"the last of twenty digits decides",
       "C8 5B 08 14 5D 37 4B 0A 5E 01 01 01 01 01 01 01 01 01 01 01 02", 9007199254740994.0},
      {"twenty digits, negative", "3D 4B 11 65 5C 02 56 47 1E 17 63 1B 40 58 13 02 41 58 37 2B 15",
       -2684.00099915307178027437138299361346588},
      {"thirty-eight threes", "82 22 22 22 22 22 22 22 22 22 22 22 22 22 22 22 22 22 22 22",
       3.3333333333333333333333333333333333333e-125},
      {"forty nines round up to 1e126",
       "FF 64 64 64 64 64 64 64 64 64 64 64 64 64 64 64 64 64 64 64 64",
       9.999999999999999999999999999999999999999e125},
      {"largest exponent, negative", "00 02 0B 66", -9.99e125},
      {"smallest exponent", "80 02", 1e-130},
      {"smallest exponent, negative", "7F 64 4E 38 66", -1.2345e-130},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    EXPECT_EQ(Exact(NumberToDouble(FromHex(c.hex))), Exact(c.value));
  }
}

TEST(OraNumber, RandomDecimalTextsDecodeAsStrtodReadsThem) {
  // Up to forty significant digits at any exponent of the format; every
  // other text is short and near 1, where the decoder takes its exact
  // shortcut.
  std::mt19937_64 random(17700);
  std::uniform_int_distribution<int> leading(1, 9), decimal(0, 9), sign(0, 1);
  std::uniform_int_distribution<int> anyCount(1, 40), shortCount(1, 17);
  std::uniform_int_distribution<int> anyLead(-130, 125), nearLead(-22, 22);
  for (int i = 0; i < 200000; ++i) {
    const bool near = i % 2;
    int count = near ? shortCount(random) : anyCount(random);
    const int lead = near ? nearLead(random) : anyLead(random);
    // An even power of ten starts a base-100 digit of its own: forty
    // decimal digits would need 21 of them.
    if (lead % 2 == 0 && count == 40) count = 39;
    std::string text = sign(random) ? "-" : "";
    text += static_cast<char>('0' + leading(random));
    text += '.';
    for (int k = 1; k < count; ++k)
      text += static_cast<char>('0' + decimal(random));
    text += "e" + std::to_string(lead);
    const std::string number = NumberFromText(text);
    ASSERT_EQ(Exact(NumberToDouble(number)), Exact(std::strtod(text.c_str(), nullptr)))
        << text << " " << ToHex(number);
  }
}

TEST(OraNumber, IntegerDecodingRejectsValuesOutsideThirtyTwoBits) {
  EXPECT_EQ(NumberToInt(IntToNumber(INT32_MIN)), INT32_MIN);
  const char* cases[] = {
      "C5 16 30 31 25 31",     // 2147483648
      "3A 50 36 35 41 34 66",  // -2147483649
      "C6 02",                 // 1e10
      "FF 02",                 // 1e124
      "00 64 66",              // -1e124
  };
  for (const char* hex : cases) {
    SCOPED_TRACE(hex);
    EXPECT_THROW(NumberToInt(FromHex(hex)), EConvertError);
    EXPECT_NO_THROW(NumberToDouble(FromHex(hex)));
  }
}

TEST(OraNumber, SixtyFourBitIntegersGoBothWaysUpToTheirLimits) {
  const int64_t values[] = {
      0, 1, -1, 100, 3000000000LL, -3000000000LL, 12345678901234LL, INT64_MAX, INT64_MIN};
  for (int64_t value : values) {
    SCOPED_TRACE(value);
    uint8_t bytes[kMaxNumberBytes];
    const std::string number(reinterpret_cast<const char*>(bytes), Int64ToNumber(value, bytes));
    EXPECT_EQ(ToHex(number), ToHex(NumberFromText(std::to_string(value))));
    EXPECT_EQ(NumberToInt64(reinterpret_cast<const uint8_t*>(number.data()), number.size()), value);
  }
  // One past either end, and a fraction, which is cut.
  for (const char* text : {"9223372036854775808", "-9223372036854775809", "1e19"}) {
    const std::string number = NumberFromText(text);
    EXPECT_THROW(NumberToInt64(reinterpret_cast<const uint8_t*>(number.data()), number.size()),
                 EConvertError)
        << text;
  }
  const std::string fraction = FromHex("3E 64 33 66");  // -1.5
  EXPECT_EQ(NumberToInt64(reinterpret_cast<const uint8_t*>(fraction.data()), fraction.size()), -1);
}

TEST(OraNumber, MalformedBytesGiveAClearError) {
  const char* cases[] = {
      "",                                                                   // nothing
      "C1 02 02 02 02 02 02 02 02 02 02 02 02 02 02 02 02 02 02 02 02 02",  // 22 bytes
      "C1",        // exponent without digits
      "FF",        // ditto, not infinity
      "3E",        // negative without digits
      "3E 66",     // terminator only
      "C1 00",     // positive digit byte below 1
      "C1 65",     // positive digit byte above 100
      "3E 01",     // negative digit byte below 2
      "3E 66 64",  // terminator inside
      "FF 65 02",  // infinity followed by more
      // A leading digit of zero: the double lost the value while the
      // integer overflowed (found by fuzzing).
      "80 01 10",
      "00 65 65 65 65 65 65 65 65 65 65 65 65 65 65 65 65 21 30 65",
  };
  for (const char* hex : cases) {
    SCOPED_TRACE(hex);
    const std::string bytes = FromHex(hex);
    EXPECT_THROW(NumberToInt(bytes), EConvertError);
    EXPECT_THROW(NumberToDouble(bytes), EConvertError);
  }
  try {
    NumberToDouble(std::string_view());
    FAIL();
  } catch (const EConvertError& error) {
    EXPECT_EQ(error.Message(), "Invalid NUMBER: no bytes");
  }
}

TEST(OraNumber, DecodingNeverReadsPastTheGivenBytes) {
  // Every prefix of a long value is decoded from exactly its own bytes: the
  // sanitizer build catches a read beyond them.
  const std::string full = DoubleToNumber(-1.0 / 3);
  for (size_t n = 0; n <= full.size(); ++n) {
    auto prefix = std::make_unique<uint8_t[]>(n);
    std::memcpy(prefix.get(), full.data(), n);
    try {
      NumberToDouble(prefix.get(), n);
      NumberToInt(prefix.get(), n);
    } catch (const EConvertError&) {
    }
  }
}

TEST(OraNumber, RandomIntegersRoundTrip) {
  std::mt19937 random(770);
  std::uniform_int_distribution<int32_t> any(INT32_MIN, INT32_MAX);
  std::uniform_int_distribution<int> digits(0, 9);
  for (int i = 0; i < 200000; ++i) {
    int32_t value = any(random);
    // Small values and values with trailing zero digits too.
    if (i % 3 == 1) value %= 10000;
    if (i % 3 == 2) value = value / 1000000 * 1000000;
    const std::string number = IntToNumber(value);
    ASSERT_EQ(NumberToInt(number), value) << ToHex(number);
    ASSERT_EQ(NumberToDouble(number), static_cast<double>(value)) << ToHex(number);
    ASSERT_EQ(DoubleToNumber(static_cast<double>(value)), number) << value;
  }
}

TEST(OraNumber, RandomDoublesRoundTripToFifteenDigits) {
  std::mt19937_64 random(1770);
  std::uniform_real_distribution<double> exponent(-6, 12);
  for (int i = 0; i < 200000; ++i) {
    double value = std::pow(10.0, exponent(random));
    if (i % 2) value = -value;
    const std::string number = DoubleToNumber(value);
    const double back = NumberToDouble(number);
    ASSERT_LE(std::fabs(back - value), 6e-15 * std::fabs(value))
        << value << " " << ToHex(number) << " " << back;
    // Fifteen digits survive a second trip unchanged.
    ASSERT_EQ(DoubleToNumber(back), number) << value;
  }
}

TEST(OraNumber, AmountsAndWholeNumbersComeBackExactly) {
  std::mt19937_64 random(7700);
  std::uniform_int_distribution<int64_t> cents(-999999999999, 999999999999);
  std::uniform_int_distribution<int64_t> whole(-999999999999999, 999999999999999);
  for (int i = 0; i < 200000; ++i) {
    const double amount = static_cast<double>(cents(random)) / 100;
    ASSERT_EQ(NumberToDouble(DoubleToNumber(amount)), amount) << amount;
    const double number = static_cast<double>(whole(random));
    ASSERT_EQ(NumberToDouble(DoubleToNumber(number)), number) << number;
  }
}

}  // namespace
}  // namespace calvora
