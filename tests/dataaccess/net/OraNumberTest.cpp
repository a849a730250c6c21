#include "dataaccess/net/OraNumber.h"

#include <gtest/gtest.h>

#include <climits>
#include <cmath>
#include <cstring>
#include <limits>
#include <memory>
#include <random>

#include "dataaccess/net/NetError.h"
#include "tests/dataaccess/net/NumberTestUtil.h"

namespace calvora {
namespace {

using testing::FromHex;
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

TEST(OraNumber, DoubleDecodingUsesFifteenDigits) {
  // Twenty digits of a normal value: what lies past the fifteenth is
  // beyond a double's precision and does not disturb the result. (With a
  // leading digit of at least 1, the rounding on the sixteenth digit adds
  // less than one unit of the last place, so it cannot be seen.)
  const double twenty =
      NumberToDouble(FromHex("C1 02 02 02 02 02 02 02 02 02 02 02 02 02 02 02 "
                             "02 02 02 02 02"));
  EXPECT_NEAR(twenty, 1.0101010101010101, 1e-15);
  EXPECT_EQ(NumberToDouble(FromHex("C1 02 02 02 02 02 02 02 02 02 02 02 02 02 02 02 "
                                   "64 64 64 64 64")),
            twenty);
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
