#include "testing/sqlite-engine/Values.h"

#include <algorithm>
#include <cctype>
#include <charconv>
#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <ctime>

namespace calvora::standin {

namespace {

// One entry of kMessages; OraMessage uses the first entry whose code matches.
struct Message {
  int code;
  const char* text;  // "%s" marks where the detail goes
};

// The messages the stand-in gives, in the server's words.
constexpr Message kMessages[] = {
    {1, "unique constraint (%s) violated"},
    {54, "resource busy and acquire with NOWAIT specified or timeout expired"},
    {600, "internal error code, arguments: [%s]"},
    {900, "invalid SQL statement"},
    {901, "invalid CREATE command"},
    {904, "\"%s\": invalid identifier"},
    {911, "invalid character"},
    {913, "too many values"},
    {918, "column ambiguously defined"},
    {921, "unexpected end of SQL command"},
    {932, "inconsistent datatypes"},
    {925, "missing INTO keyword"},
    {933, "SQL command not properly ended"},
    {936, "missing expression"},
    {950, "invalid DROP option"},
    {942, "table or view does not exist"},
    {947, "not enough values"},
    {955, "name is already used by an existing object"},
    {1001, "invalid cursor"},
    {1002, "fetch out of sequence"},
    {1007, "variable not in select list"},
    {1008, "not all variables bound"},
    {1012, "not logged on"},
    {1017, "invalid username/password; logon denied"},
    {1031, "insufficient privileges"},
    {1036, "illegal variable name/number"},
    {1086, "savepoint '%s' never established in this session or is invalid"},
    {1400, "cannot insert NULL into (%s)"},
    {1403, "no data found"},
    {1405, "fetched column value is NULL"},
    {1406, "fetched column value was truncated"},
    {1422, "exact fetch returns more than requested number of rows"},
    {1426, "numeric overflow"},
    {1455, "converting column overflows integer datatype"},
    {1465, "invalid hex number"},
    {1722, "invalid number"},
    {1740, "missing double quote in identifier"},
    {1756, "quoted string not properly terminated"},
    {1789, "query block has incorrect number of result columns"},
    {1821, "date format not recognized"},
    {1839, "date not valid for month specified"},
    {1841, "(full) year must be between -4713 and +9999, and not be 0"},
    {1843, "not a valid month"},
    {1847, "day of month must be between 1 and last day of month"},
    {1858, "a non-numeric character was found where a numeric was expected"},
    {1861, "literal does not match format string"},
    {2248, "invalid option for ALTER SESSION"},
    {2290, "check constraint (%s) violated"},
    {2291, "integrity constraint (%s) violated - parent key not found"},
    {3001, "unimplemented feature"},
    {3113, "end-of-file on communication channel"},
    {3114, "not connected to ORACLE"},
    {6550, "line 1, column 1:\nPLS-00103: %s"},
    {12154, "TNS:could not resolve the connect identifier specified"},
    {2287, "sequence number not allowed here"},
    {2289, "sequence does not exist"},
    {4002, "INCREMENT must be a non-zero integer"},
    {4004, "MINVALUE must be less than MAXVALUE"},
    {4006, "START WITH cannot be less than MINVALUE"},
    {4008, "START WITH cannot be more than MAXVALUE"},
    {4043, "object %s does not exist"},
    {6502, "PL/SQL: numeric or value error: character string buffer too small"},
    {8002, "sequence %s.CURRVAL is not yet defined in this session"},
    {8004, "sequence %s"},
    {22275, "invalid LOB locator specified"},
    {22926, "specified trim length is greater than current LOB value's length"},
    {24309, "already connected to server"},
    {24315, "illegal attribute type"},
    {24324, "service handle not initialized"},
    {24333, "zero iteration count"},
    {24334, "no descriptor for this position"},
    {24337, "statement handle not prepared"},
    {24338, "statement handle not executed"},
    {24344, "success with compilation error"},
    {24345, "A Truncation or null fetch error occurred"},
    {24374, "define not done before fetch or execute and fetch"},
    {24391, "invalid fetch operation"},
    {24801, "illegal parameter value in OCI lob function"},
};

// Index is month minus one: FormatDate reads it with d.month - 1, and ParseDate adds one to the
// index it matches.
const char* kMonths[] = {"JANUARY", "FEBRUARY", "MARCH",     "APRIL",   "MAY",      "JUNE",
                         "JULY",    "AUGUST",   "SEPTEMBER", "OCTOBER", "NOVEMBER", "DECEMBER"};
// Index 0 is Sunday, the numbering Weekday returns.
const char* kDays[] = {"SUNDAY",   "MONDAY", "TUESDAY", "WEDNESDAY",
                       "THURSDAY", "FRIDAY", "SATURDAY"};

// Gregorian rule: 1900 is not a leap year, 2000 is.
bool IsLeap(int y) {
  return (y % 4 == 0 && y % 100 != 0) || y % 400 == 0;
}
// m must be 1 to 12, since it indexes the table directly; ValidDate checks the month before
// calling this.
int DaysInMonth(int y, int m) {
  static const int kDaysIn[] = {31, 28, 31, 30, 31, 30, 31, 31, 30, 31, 30, 31};
  return m == 2 && IsLeap(y) ? 29 : kDaysIn[m - 1];
}
// Zeller's congruence. January and February count as months 13 and 14 of the year before. The
// formula gives 0 for Saturday, so adding 6 mod 7 shifts it to 0 for Sunday: h = 1 (Sunday)
// becomes 0.
int Weekday(const OraDate& d) {  // 0 = Sunday
  int y = d.year, m = d.month;
  if (m < 3) {
    m += 12;
    --y;
  }
  int k = y % 100, j = y / 100;
  int h = (d.day + 13 * (m + 1) / 5 + k + k / 4 + j / 4 + 5 * j) % 7;  // 0 = Saturday
  return (h + 6) % 7;
}

// The last two digits, zero padded: 7 gives "07" and 1999 gives "99".
std::string Two(int v) {
  char b[8];
  std::snprintf(b, sizeof b, "%02d", v % 100);
  return b;
}

// Each byte is cast to unsigned char before toupper, so bytes above 127 are not passed as negative
// values.
std::string Upper(std::string_view s) {
  std::string r(s);
  for (char& c : r)
    c = static_cast<char>(std::toupper(static_cast<unsigned char>(c)));
  return r;
}

}  // namespace

// Result is "ORA-" plus the code in five digits, then the table text. A "%s" mark is replaced by
// detail; without one, a non-empty detail follows after ": ". So 904 with "X" gives ORA-00904:
// "X": invalid identifier, and 942 with "T" gives ORA-00942: table or view does not exist: T. A
// code not in the table gets the detail alone, or "Message N not found" when the detail is empty.
std::string OraMessage(int code, std::string_view detail) {
  char head[16];
  std::snprintf(head, sizeof head, "ORA-%05d: ", code);
  std::string out = head;
  for (const Message& m : kMessages) {
    if (m.code != code) continue;
    std::string_view text = m.text;
    size_t mark = text.find("%s");
    if (mark == std::string_view::npos) {
      out += text;
      if (!detail.empty()) out.append(": ").append(detail);
    } else {
      out.append(text.substr(0, mark)).append(detail).append(text.substr(mark + 2));
    }
    return out;
  }
  if (detail.empty()) return out + "Message " + std::to_string(code) + " not found";
  return out.append(detail);
}

// Never returns: it always throws, with the complete message text and the offset given.
void Fail(int code, std::string_view detail, int offset) {
  throw EngineError(code, OraMessage(code, detail), offset);
}

// Each factory sets the kind and only the field that kind reads; Decimal, Text and Bytes all keep
// their data in text.
Value Value::Integer(int64_t v) {
  Value r;
  r.kind = kInteger;
  r.integer = v;
  return r;
}
Value Value::Real(double v) {
  Value r;
  r.kind = kReal;
  r.real = v;
  return r;
}
Value Value::Decimal(std::string decimal) {
  Value r;
  r.kind = kDecimal;
  r.text = std::move(decimal);
  return r;
}
Value Value::Text(std::string v) {
  Value r;
  r.kind = kText;
  r.text = std::move(v);
  return r;
}
Value Value::Bytes(std::string v) {
  Value r;
  r.kind = kBytes;
  r.text = std::move(v);
  return r;
}
Value Value::Date(const OraDate& v) {
  Value r;
  r.kind = kDate;
  r.date = v;
  return r;
}

// The viewed characters are copied into owned strings, so the result outlives the view. The final
// return is reached only for a kind outside the enum.
Value ValueView::ToValue() const {
  switch (kind) {
    case Value::kNull:
      return Value::Null();
    case Value::kInteger:
      return Value::Integer(integer);
    case Value::kReal:
      return Value::Real(real);
    case Value::kDecimal:
      return Value::Decimal(std::string(text));
    case Value::kText:
      return Value::Text(std::string(text));
    case Value::kBytes:
      return Value::Bytes(std::string(text));
    case Value::kDate:
      return Value::Date(date);
  }
  return Value::Null();
}

// Accepts surrounding blanks, a sign, digits with at most one point, and an optional exponent. It
// writes the shortest form: no '+', no surplus leading zeros, no trailing fraction zeros, and "0"
// for any zero, so "-0" becomes "0". Example: " -0012.3400e1 " gives digits "00123400" with the
// point at 4, moved to 5 by the exponent; dropping 2 leading zeros leaves "123400" with the point
// at 3, giving "-123.4".
bool CanonicalDecimal(std::string_view text, std::string& out) {
  size_t i = 0, n = text.size();
  while (i < n && std::isspace(static_cast<unsigned char>(text[i])))
    ++i;
  while (n > i && std::isspace(static_cast<unsigned char>(text[n - 1])))
    --n;
  bool negative = false;
  if (i < n && (text[i] == '-' || text[i] == '+')) negative = text[i++] == '-';
  std::string digits;
  long pointAt = -1;  // digits before the decimal point
  bool any = false;
  for (; i < n; ++i) {
    char c = text[i];
    if (std::isdigit(static_cast<unsigned char>(c))) {
      digits += c;
      any = true;
    } else if (c == '.' && pointAt < 0) {
      pointAt = static_cast<long>(digits.size());
    } else {
      break;
    }
  }
  // No digit at all, as in "." or "-e5", is not a number.
  if (!any) return false;
  // Without a point, every digit belongs to the integer part.
  if (pointAt < 0) pointAt = static_cast<long>(digits.size());
  if (i < n) {
    if (text[i] != 'e' && text[i] != 'E') return false;
    ++i;
    bool expNegative = false;
    if (i < n && (text[i] == '-' || text[i] == '+')) expNegative = text[i++] == '-';
    if (i == n) return false;
    long exponent = 0;
    for (; i < n; ++i) {
      // Any exponent digit read after the value passes 100000 fails, so pointAt and the zero
      // padding below stay bounded.
      if (!std::isdigit(static_cast<unsigned char>(text[i])) || exponent > 100000) return false;
      exponent = exponent * 10 + (text[i] - '0');
    }
    pointAt += expNegative ? -exponent : exponent;
  }
  // Normalise: digits with the point at pointAt (may be outside the digits).
  size_t lead = digits.find_first_not_of('0');
  // All digits were zero.
  if (lead == std::string::npos) {
    out = "0";
    return true;
  }
  digits.erase(0, lead);
  pointAt -= static_cast<long>(lead);
  std::string intPart, fracPart;
  // Value below one: digits "5" with the point at -2 become "0" and "005", so "0.005".
  if (pointAt <= 0) {
    intPart = "0";
    fracPart = std::string(static_cast<size_t>(-pointAt), '0') + digits;
  } else if (pointAt >= static_cast<long>(digits.size())) {
    intPart = digits + std::string(static_cast<size_t>(pointAt) - digits.size(), '0');
  } else {
    intPart = digits.substr(0, static_cast<size_t>(pointAt));
    fracPart = digits.substr(static_cast<size_t>(pointAt));
  }
  while (!fracPart.empty() && fracPart.back() == '0')
    fracPart.pop_back();
  out = negative ? "-" : "";
  out += intPart;
  if (!fracPart.empty()) out += "." + fracPart;
  return true;
}

// std::to_string of an integer is already in canonical form.
std::string DecimalOf(int64_t v) {
  return std::to_string(v);
}

// Infinity and NaN fail with ORA-01426. Otherwise to_chars writes the shortest digits that read
// back to the same double, such as "1e-01" for 0.1, and CanonicalDecimal turns that into "0.1".
std::string DecimalOf(double v) {
  if (!std::isfinite(v)) Fail(1426);
  char buffer[64];
  // Scientific: the fixed form of a large double writes its exact integer
  // value, not the shortest digits.
  const std::to_chars_result end =
      std::to_chars(buffer, buffer + sizeof buffer, v, std::chars_format::scientific);
  std::string out;
  CanonicalDecimal(std::string_view(buffer, static_cast<size_t>(end.ptr - buffer)), out);
  return out;
}

// Gives canonical text for a numeric value. A kDecimal's text is returned unchanged, so it is
// expected to be canonical already. Text must parse as a number (ORA-01722 otherwise), and any
// other kind fails with ORA-00932.
std::string NumberText(const ValueView& v) {
  switch (v.kind) {
    case Value::kInteger:
      return DecimalOf(v.integer);
    case Value::kReal:
      return DecimalOf(v.real);
    case Value::kDecimal:
      return std::string(v.text);
    case Value::kText: {
      std::string out;
      if (!CanonicalDecimal(v.text, out)) Fail(1722);
      return out;
    }
    default:
      Fail(932);
  }
}

// Drops the zero before the point, as Oracle prints numbers: "0.5" becomes ".5" and "-0.25"
// becomes "-.25". Other inputs pass through unchanged.
std::string OracleNumberText(std::string_view canonical) {
  std::string s(canonical);
  if (s.rfind("0.", 0) == 0) s.erase(0, 1);
  if (s.rfind("-0.", 0) == 0) s.erase(1, 1);
  return s;
}

// Rounds half away from zero on the first fraction digit: "2.5" gives 3, "-2.5" gives -3, "2.49"
// gives 2. Returns false when the result does not fit. The input must be canonical, so a point is
// always followed by a digit.
bool DecimalToInt64(std::string_view canonical, int64_t& out) {
  bool negative = !canonical.empty() && canonical[0] == '-';
  if (negative) canonical.remove_prefix(1);
  size_t point = canonical.find('.');
  std::string_view intPart = canonical.substr(0, point);
  bool roundUp = point != std::string_view::npos && canonical[point + 1] >= '5';
  uint64_t magnitude = 0;
  for (char c : intPart) {
    // Stops before the multiply-and-add could wrap uint64_t.
    if (magnitude > (UINT64_MAX - 9) / 10) return false;
    magnitude = magnitude * 10 + static_cast<uint64_t>(c - '0');
  }
  if (roundUp) ++magnitude;
  if (negative) {
    // INT64_MIN has a magnitude one larger than INT64_MAX. Subtracting from 0 in unsigned
    // arithmetic then gives its two's-complement bit pattern.
    if (magnitude > static_cast<uint64_t>(INT64_MAX) + 1) return false;
    out = static_cast<int64_t>(0 - magnitude);
  } else {
    if (magnitude > static_cast<uint64_t>(INT64_MAX)) return false;
    out = static_cast<int64_t>(magnitude);
  }
  return true;
}

// The copy supplies the terminating null that strtod needs and a string_view lacks.
double DecimalToDouble(std::string_view canonical) {
  return std::strtod(std::string(canonical).c_str(), nullptr);
}

// Writes "YYYY-MM-DD HH:MI:SS", the form ParseStoredDate reads back. A non-zero fraction follows
// with trailing zeros trimmed: 500000000 nanoseconds gives ".5". Fields that fit their widths take
// the hand-written path; others, such as a negative year, go through snprintf.
std::string StoredDateText(const OraDate& d, bool withFraction) {
  char b[48];
  auto inRange = [](int v, int last) { return v >= 0 && v <= last; };
  std::string out;
  if (inRange(d.year, 9999) && inRange(d.month, 99) && inRange(d.day, 99) && inRange(d.hour, 99) &&
      inRange(d.minute, 99) && inRange(d.second, 99)) {
    // Written by hand: every bound date of a statement comes here.
    out = "0000-00-00 00:00:00";
    // Fills width digits from the right at a fixed position; the range check above ensures each
    // value fits its width.
    auto put = [&](size_t at, int v, int width) {
      for (int k = width - 1; k >= 0; --k, v /= 10)
        out[at + static_cast<size_t>(k)] = static_cast<char>('0' + v % 10);
    };
    put(0, d.year, 4);
    put(5, d.month, 2);
    put(8, d.day, 2);
    put(11, d.hour, 2);
    put(14, d.minute, 2);
    put(17, d.second, 2);
  } else {
    std::snprintf(b, sizeof b, "%04d-%02d-%02d %02d:%02d:%02d", d.year, d.month, d.day, d.hour,
                  d.minute, d.second);
    out = b;
  }
  // The nanosecond value is non-zero here, so trimming stops at its last non-zero digit.
  if (withFraction && d.nanosecond) {
    std::snprintf(b, sizeof b, ".%09d", d.nanosecond);
    out += b;
    while (out.back() == '0')
      out.pop_back();
  }
  return out;
}

// The month is tested before DaysInMonth, and && stops early, so DaysInMonth never sees a month
// out of range.
bool ValidDate(const OraDate& d) {
  return d.year >= 1 && d.year <= 9999 && d.month >= 1 && d.month <= 12 && d.day >= 1 &&
         d.day <= DaysInMonth(d.year, d.month) && d.hour >= 0 && d.hour < 24 && d.minute >= 0 &&
         d.minute < 60 && d.second >= 0 && d.second < 60 && d.nanosecond >= 0 &&
         d.nanosecond < 1000000000;
}

// Seven bytes: century plus 100, year of century plus 100, month, day, then hour, minute and
// second each plus one; nanoseconds are dropped. Year 1999 becomes 119, 199, and hour 0 becomes 1.
void DateToBytes(const OraDate& d, unsigned char out[7]) {
  out[0] = static_cast<unsigned char>(d.year / 100 + 100);
  out[1] = static_cast<unsigned char>(d.year % 100 + 100);
  out[2] = static_cast<unsigned char>(d.month);
  out[3] = static_cast<unsigned char>(d.day);
  out[4] = static_cast<unsigned char>(d.hour + 1);
  out[5] = static_cast<unsigned char>(d.minute + 1);
  out[6] = static_cast<unsigned char>(d.second + 1);
}

// Reverses DateToBytes; bytes that decode to an invalid date fail with ORA-01858.
OraDate DateOfBytes(const unsigned char in[7]) {
  OraDate d;
  d.year = (in[0] - 100) * 100 + (in[1] - 100);
  d.month = in[2];
  d.day = in[3];
  d.hour = in[4] - 1;
  d.minute = in[5] - 1;
  d.second = in[6] - 1;
  if (!ValidDate(d)) Fail(1858);
  return d;
}

// Text is tried first in the stored form, then by the session's format model; any kind other than
// date or text fails with ORA-00932.
OraDate DateOf(const ValueView& v, std::string_view dateFormat) {
  if (v.kind == Value::kDate) return v.date;
  if (v.kind != Value::kText) Fail(932);
  OraDate d;
  if (!ParseStoredDate(v.text, d)) d = ParseDate(v.text, dateFormat);
  return d;
}

// Accepts "YYYY-MM-DD", optionally followed by ' ' or 'T' and "HH:MI:SS", then optionally '.' and
// one to nine fraction digits. Returns false instead of throwing and leaves out untouched on
// failure.
bool ParseStoredDate(std::string_view text, OraDate& out) {
  // Every fetched date passes here: ASCII digits without the locale's table.
  auto number = [&](size_t at, size_t width, int& v) {
    // The bounds check comes first, so the width test at 4 is safe on a text shorter than 10.
    if (at + width > text.size()) return false;
    v = 0;
    for (size_t i = at; i < at + width; ++i) {
      if (text[i] < '0' || text[i] > '9') return false;
      v = v * 10 + (text[i] - '0');
    }
    return true;
  };
  OraDate d;
  if (!number(0, 4, d.year) || text.size() < 10 || text[4] != '-' || !number(5, 2, d.month) ||
      text[7] != '-' || !number(8, 2, d.day))
    return false;
  if (text.size() > 10) {
    if ((text[10] != ' ' && text[10] != 'T') || !number(11, 2, d.hour) || text.size() < 19 ||
        text[13] != ':' || !number(14, 2, d.minute) || text[16] != ':' || !number(17, 2, d.second))
      return false;
    if (text.size() > 19) {
      // A length of 20 is a point with no digits, and more than 29 means more than nine fraction
      // digits.
      if (text[19] != '.' || text.size() == 20 || text.size() > 29) return false;
      // Right-padding to nine digits makes ".5" become 500000000 nanoseconds.
      std::string fraction(text.substr(20));
      fraction.resize(9, '0');
      for (char c : fraction) {
        if (!std::isdigit(static_cast<unsigned char>(c))) return false;
        d.nanosecond = d.nanosecond * 10 + (c - '0');
      }
    }
  }
  if (!ValidDate(d)) return false;
  out = d;
  return true;
}

namespace {

// One element of a date format model, longest names first.
const char* const kElements[] = {"MONTH", "RRRR", "YYYY", "HH24", "HH12", "DAY", "MON",
                                 "FF",    "DD",   "MM",   "YY",   "RR",   "HH",  "MI",
                                 "SS",    "AM",   "PM",   "DY",   "X"};

// Matches without regard to case and returns the element with its case as written, which Cased
// needs. Because of the table's order, "MONTH" wins over "MON", "HH24" over "HH" and "RRRR" over
// "RR". An empty result makes both callers fail with ORA-01821.
std::string_view NextElement(std::string_view format, size_t at) {
  for (const char* e : kElements) {
    size_t n = std::strlen(e);
    if (at + n <= format.size() && Upper(format.substr(at, n)) == e) return format.substr(at, n);
  }
  return {};
}

// strchr also finds the terminating null, so '\0' is excluded by hand.
bool IsSeparator(char c) {
  return std::strchr("-/,.:; ", c) != nullptr && c != '\0';
}

// Applies Oracle's capitalisation of the element as written ("Mon", "MON",
// "mon") to a name in capitals.
std::string Cased(std::string name, std::string_view element) {
  // The first letter follows the element's first letter. The rest are upper case only when the
  // element's first two letters both are, so "MON" gives "JAN", "Mon" gives "Jan", and both "mon"
  // and "mON" give "jan".
  bool firstUpper = std::isupper(static_cast<unsigned char>(element[0]));
  bool secondUpper = element.size() < 2 || std::isupper(static_cast<unsigned char>(element[1]));
  for (size_t i = 0; i < name.size(); ++i) {
    bool up = i == 0 ? firstUpper : (firstUpper && secondUpper);
    name[i] = static_cast<char>(up ? std::toupper(static_cast<unsigned char>(name[i]))
                                   : std::tolower(static_cast<unsigned char>(name[i])));
  }
  return name;
}

}  // namespace

// Quoted text and separators are copied as they are, and each element is replaced by its field. An
// unclosed quote or an unknown element fails with ORA-01821. d.month must be 1 to 12 for the month
// names.
std::string FormatDate(const OraDate& d, std::string_view format) {
  std::string out;
  char b[16];
  for (size_t i = 0; i < format.size();) {
    char c = format[i];
    if (c == '"') {
      size_t end = format.find('"', i + 1);
      if (end == std::string_view::npos) Fail(1821);
      out.append(format.substr(i + 1, end - i - 1));
      i = end + 1;
      continue;
    }
    if (IsSeparator(c)) {
      out += c;
      ++i;
      continue;
    }
    std::string_view element = NextElement(format, i);
    if (element.empty()) Fail(1821);
    std::string e = Upper(element);
    if (e == "YYYY" || e == "RRRR") {
      std::snprintf(b, sizeof b, "%04d", d.year);
      out += b;
    } else if (e == "YY" || e == "RR") {
      out += Two(d.year);
    } else if (e == "MM") {
      out += Two(d.month);
    } else if (e == "MON") {
      out += Cased(std::string(kMonths[d.month - 1], 3), element);
    } else if (e == "MONTH") {
      std::string name = kMonths[d.month - 1];
      // Nine is the length of SEPTEMBER, the longest month name, so names line up; WEDNESDAY is
      // also nine.
      name.resize(9, ' ');
      out += Cased(name, element);
    } else if (e == "DD") {
      out += Two(d.day);
    } else if (e == "DY") {
      out += Cased(std::string(kDays[Weekday(d)], 3), element);
    } else if (e == "DAY") {
      std::string name = kDays[Weekday(d)];
      name.resize(9, ' ');
      out += Cased(name, element);
    } else if (e == "HH24") {
      out += Two(d.hour);
    } else if (e == "HH" || e == "HH12") {
      // Hour 0 prints as 12, 13 as 01, and 12 as 12.
      out += Two(d.hour % 12 == 0 ? 12 : d.hour % 12);
    } else if (e == "MI") {
      out += Two(d.minute);
    } else if (e == "SS") {
      out += Two(d.second);
    } else if (e == "AM" || e == "PM") {
      // Either element prints the date's own meridian, always in capitals.
      out += d.hour < 12 ? "AM" : "PM";
    } else if (e == "FF") {
      // Six digits of microseconds; the last three nanosecond digits are cut off.
      std::snprintf(b, sizeof b, "%06d", d.nanosecond / 1000);
      out += b;
    } else if (e == "X") {
      out += '.';
    }
    i += element.size();
  }
  return out;
}

// Moves through the format and the text together and throws on the first mismatch. Fields the
// format does not name keep the values OraDate starts with.
OraDate ParseDate(std::string_view text, std::string_view format) {
  OraDate d;
  bool pm = false, twelve = false;
  size_t t = 0;
  // Reads one digit up to most digits and returns the value with the count read; "7-" read with DD
  // takes one digit. No digit fails with ORA-01858.
  auto digits = [&](size_t most) {
    size_t start = t;
    int v = 0;
    while (t < text.size() && t - start < most && std::isdigit(static_cast<unsigned char>(text[t])))
      v = v * 10 + (text[t++] - '0');
    if (t == start) Fail(1858);
    return std::make_pair(v, t - start);
  };
  // With width 0 whole names must match; otherwise only their first width letters. Case is
  // ignored, the index of the first match is returned, and no match fails with ORA-01843.
  auto name = [&](const char* const* names, int count, size_t width) {
    for (int k = 0; k < count; ++k) {
      std::string full = names[k];
      std::string n = width ? full.substr(0, width) : full;
      if (Upper(text.substr(t, n.size())) == n) {
        t += n.size();
        return k;
      }
    }
    Fail(1843);
  };
  for (size_t i = 0; i < format.size();) {
    char c = format[i];
    if (c == '"') {
      size_t end = format.find('"', i + 1);
      if (end == std::string_view::npos) Fail(1821);
      std::string_view literal = format.substr(i + 1, end - i - 1);
      if (text.substr(std::min(t, text.size()), literal.size()) != literal) Fail(1861);
      t += literal.size();
      i = end + 1;
      continue;
    }
    if (IsSeparator(c)) {
      // One separator in the format takes any run of separators in the text, including none, so
      // '-' in the format also takes '/' or '.'.
      while (t < text.size() && IsSeparator(text[t]))
        ++t;
      ++i;
      continue;
    }
    std::string_view element = NextElement(format, i);
    if (element.empty()) Fail(1821);
    std::string e = Upper(element);
    i += element.size();
    if (e == "YYYY" || e == "RRRR" || e == "YY" || e == "RR") {
      auto [v, width] = digits(e.size());
      // Only a year read with at most two digits is widened. With RR, 49 becomes 2049 and 50
      // becomes 1950; with YY, 50 becomes 2050. Four digits are kept as read.
      if (width <= 2 && (e == "RR" || e == "RRRR")) {
        v += v < 50 ? 2000 : 1900;
      } else if (width <= 2) {
        v += 2000;
      }
      d.year = v;
    } else if (e == "MM") {
      d.month = digits(2).first;
    } else if (e == "MON") {
      d.month = name(kMonths, 12, 3) + 1;
    } else if (e == "MONTH") {
      d.month = name(kMonths, 12, 0) + 1;
      while (t < text.size() && text[t] == ' ')
        ++t;
    } else if (e == "DD") {
      d.day = digits(2).first;
    } else if (e == "DY") {
      // Day names must match a name but do not change the date.
      name(kDays, 7, 3);
    } else if (e == "DAY") {
      name(kDays, 7, 0);
      while (t < text.size() && text[t] == ' ')
        ++t;
    } else if (e == "HH24") {
      d.hour = digits(2).first;
    } else if (e == "HH" || e == "HH12") {
      // Mod 12 makes "12" become 0, so 12 AM is hour 0 and 12 PM is hour 12 once the PM shift is
      // applied.
      d.hour = digits(2).first % 12;
      twelve = true;
    } else if (e == "MI") {
      d.minute = digits(2).first;
    } else if (e == "SS") {
      d.second = digits(2).first;
    } else if (e == "AM" || e == "PM") {
      std::string m = Upper(text.substr(t, 2));
      if (m != "AM" && m != "PM") Fail(1861);
      pm = m == "PM";
      t += 2;
    } else if (e == "FF") {
      // Fewer than nine digits are scaled up: "25" becomes 250000000.
      auto [v, width] = digits(9);
      for (size_t k = width; k < 9; ++k)
        v *= 10;
      d.nanosecond = v;
    } else if (e == "X") {
      if (t >= text.size() || text[t] != '.') Fail(1861);
      ++t;
    }
  }
  // Text left over after the format fails with ORA-01861.
  if (t != text.size()) Fail(1861);
  // PM counts only after a 12-hour element; with HH24 the meridian is read but ignored.
  if (twelve && pm) d.hour += 12;
  // These checks run in order so each problem gets its own error.
  if (d.month < 1 || d.month > 12) Fail(1843);
  if (d.year < 1 || d.year > 9999) Fail(1841);
  // A day from 1 to 31 that the month lacks, such as 31 in April, gives ORA-01839; any other
  // invalid field gives ORA-01847.
  if (!ValidDate(d)) Fail(d.day > 0 && d.day <= 31 ? 1839 : 1847);
  return d;
}

// Two upper-case hex digits per byte.
std::string HexOf(std::string_view bytes) {
  static const char kHex[] = "0123456789ABCDEF";
  std::string out;
  for (unsigned char c : bytes) {
    out += kHex[c >> 4];
    out += kHex[c & 15];
  }
  return out;
}

// Invalid digits fail with ORA-01465.
std::string BytesOfHex(std::string_view hex) {
  auto nibble = [](char c) {
    if (c >= '0' && c <= '9') return c - '0';
    if (c >= 'a' && c <= 'f') return c - 'a' + 10;
    if (c >= 'A' && c <= 'F') return c - 'A' + 10;
    Fail(1465);
  };
  std::string out;
  // "ABC" becomes the bytes 0x0A and 0xBC.
  size_t i = hex.size() % 2;  // an odd count has an implied leading 0
  if (i) out += static_cast<char>(nibble(hex[0]));
  for (; i < hex.size(); i += 2)
    out += static_cast<char>(nibble(hex[i]) * 16 + nibble(hex[i + 1]));
  return out;
}

// NULL becomes an empty string. Numbers are printed in Oracle's form, bytes as hex, and dates by
// the given format model.
std::string ValueText(const ValueView& v, std::string_view dateFormat) {
  switch (v.kind) {
    case Value::kNull:
      return {};
    case Value::kInteger:
    case Value::kReal:
    case Value::kDecimal:
      return OracleNumberText(NumberText(v));
    case Value::kText:
      return std::string(v.text);
    case Value::kBytes:
      return HexOf(v.text);
    case Value::kDate:
      return FormatDate(v.date, dateFormat);
  }
  return {};
}

}  // namespace calvora::standin
