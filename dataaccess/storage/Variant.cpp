/*
 * Converts field values between kinds, orders them for the filter, and turns dates and times into
 * day counts and back. A text counts as a number only when strtod consumes all of it after
 * trimming. Dates are counted from 0001-01-01 with Gregorian leap rules and shifted by the base
 * day's count, so every encoded value is days from the base with the time of day as the fraction.
 * TextToDateTime parses with ReadInt and ReadTime and encodes the same way.
 */
#include "dataaccess/storage/Variant.h"

#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <cstring>

#include "platform/Bytes.h"

namespace calvora {

namespace {

// Reads the whole of `text` (blanks around allowed) as a number.
bool TextToNumber(const std::string& text, double& value) {
  std::string t = Trim(text);
  if (t.empty()) return false;
  char* end = nullptr;
  value = std::strtod(t.c_str(), &end);
  // "12abc" fails because strtod stops at 'a', while forms strtod accepts, such as "1e3", count.
  return end == t.c_str() + t.size();
}

template <typename T>
int Sign(T a, T b) {
  // Only operator< is used, so strings work too; a NaN on either side gives 0.
  return a < b ? -1 : (b < a ? 1 : 0);
}

bool IsLeap(int y) {
  return (y % 4 == 0 && y % 100 != 0) || y % 400 == 0;
}

int DaysInMonth(int y, int m) {
  static const int kDays[12] = {31, 28, 31, 30, 31, 30, 31, 31, 30, 31, 30, 31};
  return m == 2 && IsLeap(y) ? 29 : kDays[m - 1];
}

// Days from 0001-01-01 to the date (proleptic Gregorian).
int64_t DayNumber(int y, int m, int d) {
  int64_t yy = y - 1;
  // Counts the whole years before y with their leap days: DayNumber(2,1,1) is 365.
  int64_t n = yy * 365 + yy / 4 - yy / 100 + yy / 400;
  for (int i = 1; i < m; ++i)
    n += DaysInMonth(y, i);
  return n + d - 1;
}

// This comes to 693593, so EncodeDate(1899,12,30) is 0 and EncodeDate(1900,1,1) is 2.
const int64_t kEpoch = DayNumber(1899, 12, 30);

}  // namespace

int64_t TVariant::AsInteger() const {
  switch (kind_) {
    case Kind::Boolean:
    case Kind::Integer:
      return int_;
    case Kind::Float:
    case Kind::DateTime:
      // static_cast truncates toward zero: 2.9 gives 2 and -2.9 gives -2.
      return static_cast<int64_t>(float_);
    case Kind::String: {
      double v;
      return TextToNumber(text_, v) ? static_cast<int64_t>(v) : 0;
    }
    // Null and Bytes give 0; unlike in Compare, a byte string is not read as a number here.
    default:
      return 0;
  }
}

double TVariant::AsFloat() const {
  switch (kind_) {
    case Kind::Boolean:
    case Kind::Integer:
      return static_cast<double>(int_);
    case Kind::Float:
    case Kind::DateTime:
      return float_;
    case Kind::String: {
      double v;
      return TextToNumber(text_, v) ? v : 0;
    }
    default:
      return 0;
  }
}

std::string TVariant::AsString() && {
  if (kind_ == Kind::String || kind_ == Kind::Bytes) return std::move(text_);
  // Inside this body *this is an lvalue, so the call picks the const& overload.
  return AsString();
}

std::string TVariant::AsString() const& {
  char buf[64];
  switch (kind_) {
    case Kind::Null:
      return std::string();
    case Kind::Boolean:
      return int_ ? "True" : "False";
    case Kind::Integer:
      std::snprintf(buf, sizeof buf, "%lld", static_cast<long long>(int_));
      return buf;
    case Kind::Float:
    case Kind::DateTime:
      // Fifteen significant digits print 0.1 as "0.1"; a DateTime prints as its day count, so 2.5
      // gives "2.5".
      std::snprintf(buf, sizeof buf, "%.15g", float_);
      return buf;
    default:
      return text_;
  }
}

bool TVariant::Equals(const TVariant& other) const {
  // Null is settled here because Compare must not see it.
  if (IsNull() || other.IsNull()) return IsNull() && other.IsNull();
  return Compare(other) == 0;
}

int TVariant::Compare(const TVariant& other) const {
  bool leftText = kind_ == Kind::String || kind_ == Kind::Bytes;
  bool rightText = other.kind_ == Kind::String || other.kind_ == Kind::Bytes;
  if (leftText && rightText) {
    int c = text_.compare(other.text_);
    return c < 0 ? -1 : (c > 0 ? 1 : 0);
  }
  if (!leftText && !rightText) {
    // Integers compare exactly; converted to double, 2^53 and 2^53+1 would be equal.
    if ((kind_ == Kind::Integer || kind_ == Kind::Boolean) &&
        (other.kind_ == Kind::Integer || other.kind_ == Kind::Boolean))
      return Sign(int_, other.int_);
    return Sign(AsFloat(), other.AsFloat());
  }
  const TVariant& text = leftText ? *this : other;
  const TVariant& number = leftText ? other : *this;
  double v;
  // Example: String "10" against Integer 9 compares 10 with 9 and gives 1; "abc" against 5
  // compares "abc" with "5" byte-wise, and the sign flips when the text is the right operand.
  int c =
      TextToNumber(text.text_, v) ? Sign(v, number.AsFloat()) : Sign(text.text_, number.AsString());
  return leftText ? c : -c;
}

TDateTime EncodeDate(int year, int month, int day) {
  return static_cast<double>(DayNumber(year, month, day) - kEpoch);
}

TDateTime EncodeTime(int hour, int minute, int second, int msec) {
  // There is no range check: 12:00 gives 0.5 and 24:00 gives a whole day, 1.0.
  return (((hour * 60.0 + minute) * 60.0 + second) * 1000.0 + msec) / 86400000.0;
}

void DecodeDateTime(TDateTime value, int& year, int& month, int& day, int& hour, int& minute,
                    int& second, int& msec) {
  // floor keeps the fraction non-negative before the base day: -0.75, the day before the base at
  // 06:00 as EncodeDate plus EncodeTime gives it, splits into -1 and 0.25.
  double whole = std::floor(value);
  int64_t ms = std::llround((value - whole) * 86400000.0);
  int64_t days = static_cast<int64_t>(whole) + kEpoch;
  // Rounding can reach a full day, for example from a fraction of 0.9999999999; it then rolls over
  // to 00:00 of the next day.
  if (ms >= 86400000) {
    ms -= 86400000;
    ++days;
  }
  // No year has more than 366 days, so this guess is never past the true year and the loop only
  // steps up.
  int y = static_cast<int>(days / 366) + 1;
  while (DayNumber(y + 1, 1, 1) <= days)
    ++y;
  int m = 1;
  while (m < 12 && DayNumber(y, m + 1, 1) <= days)
    ++m;
  year = y;
  month = m;
  day = static_cast<int>(days - DayNumber(y, m, 1)) + 1;
  hour = static_cast<int>(ms / 3600000);
  minute = static_cast<int>(ms / 60000 % 60);
  second = static_cast<int>(ms / 1000 % 60);
  msec = static_cast<int>(ms % 1000);
}

namespace {

// Reads 1..maxDigits digits at `p`; advances `p`.
bool ReadInt(const char*& p, const char* end, int maxDigits, int& value, int* digits = nullptr) {
  int n = 0;
  value = 0;
  // Callers here pass at most 4, so value cannot overflow.
  while (p < end && *p >= '0' && *p <= '9' && n < maxDigits) {
    value = value * 10 + (*p - '0');
    ++p;
    ++n;
  }
  if (digits) *digits = n;
  return n > 0;
}

bool IsDateSep(char c) {
  return c == '/' || c == '-' || c == '.';
}

// Reads an optional " HH:MM[:SS]" and requires the end of the text.
bool ReadTime(const char*& p, const char* end, double& time) {
  time = 0;
  if (p == end) return true;
  // Any run of blanks and 'T' separates the date from the time; anything else after the date
  // fails.
  if (*p != ' ' && *p != 'T') return false;
  while (p < end && (*p == ' ' || *p == 'T'))
    ++p;
  int h, mi, s = 0;
  if (!ReadInt(p, end, 2, h) || p == end || *p != ':') return false;
  ++p;
  if (!ReadInt(p, end, 2, mi)) return false;
  if (p < end && *p == ':') {
    ++p;
    if (!ReadInt(p, end, 2, s)) return false;
  }
  // Hour 24 and minute 60 are refused; there is no field for milliseconds.
  if (p != end || h > 23 || mi > 59 || s > 59) return false;
  time = EncodeTime(h, mi, s);
  return true;
}

bool ValidDate(int y, int m, int d) {
  return y >= 1 && y <= 9999 && m >= 1 && m <= 12 && d >= 1 && d <= DaysInMonth(y, m);
}

}  // namespace

bool TextToDateTime(std::string_view text, const TShortDateFormat& format, TDateTime& result) {
  std::string_view t = TrimView(text);
  const char* begin = t.data();
  const char* end = begin + t.size();
  double time;
  // ISO first: four digits, '-', month, '-', day.
  {
    const char* p = begin;
    int y, m, d, digits;
    // Four digits followed by '-' commit to ISO, and from there any failure returns false without
    // trying the short format. One-digit months and days are accepted.
    if (ReadInt(p, end, 4, y, &digits) && digits == 4 && p < end && *p == '-') {
      ++p;
      if (ReadInt(p, end, 2, m) && p < end && *p == '-') {
        ++p;
        if (ReadInt(p, end, 2, d) && ReadTime(p, end, time) && ValidDate(y, m, d)) {
          result = EncodeDate(y, m, d) + time;
          return true;
        }
      }
      return false;
    }
  }
  const char* p = begin;
  int parts[3];
  int yearDigits = 0;
  for (int i = 0; i < 3; ++i) {
    if (i > 0) {
      // Separators may differ within one text, such as '/' and then '.'.
      if (p == end || !IsDateSep(*p)) return false;
      ++p;
    }
    int digits;
    bool isYear = format.order[i] == 'Y';
    if (!ReadInt(p, end, isYear ? 4 : 2, parts[i], &digits)) return false;
    if (isYear) yearDigits = digits;
  }
  if (!ReadTime(p, end, time)) return false;
  int y = 0, m = 0, d = 0;
  for (int i = 0; i < 3; ++i) {
    if (format.order[i] == 'Y') y = parts[i];
    if (format.order[i] == 'M') m = parts[i];
    if (format.order[i] == 'D') d = parts[i];
  }
  // A year of one or two digits maps 49 to 2049 and 50 to 1950, while "0049" stays 49; an order
  // without 'Y' leaves y at 0, which becomes 2000.
  if (yearDigits <= 2) y += y < 50 ? 2000 : 1900;
  if (!ValidDate(y, m, d)) return false;
  result = EncodeDate(y, m, d) + time;
  return true;
}

}  // namespace calvora
