// Values as the stand-in server speaks of them, in Oracle terms and not in
// any client buffer format: null, integer, real, exact decimal text, text,
// bytes and date. Also the Oracle type codes a column is described with,
// the errors ("ORA-NNNNN: text") and the text forms of numbers and dates.
//
// Plain C++, no SQLite and no OCI types: a client-library front end and a
// network front end both build on it.
#pragma once

#include <cstdint>
#include <stdexcept>
#include <string>
#include <string_view>

namespace calvora::standin {

// Oracle's internal type codes, as a describe reports them.
enum OraType : uint16_t {
  kVarchar2 = 1,
  kNumber = 2,
  kLong = 8,
  kRowid = 11,
  kDate = 12,
  kRaw = 23,
  kLongRaw = 24,
  kChar = 96,
  kClob = 112,
  kBlob = 113,
  kTimestamp = 187,
};

// An error of the server: its ORA number and the whole message
// "ORA-NNNNN: text". |offset| is the place in the statement text that a
// parse error points at (0 when there is none).
class EngineError : public std::runtime_error {
 public:
  EngineError(int code, const std::string& message, int offset = 0)
      : std::runtime_error(message), code_(code), offset_(offset) {}
  int Code() const { return code_; }
  int Offset() const { return offset_; }

 private:
  int code_;
  int offset_;
};

// "ORA-NNNNN: " + the message of |code|, with |detail| put in its place
// (the name in ORA-00904, the constraint in ORA-00001 ...) or, for codes
// whose message has no place for one, after ": ".
std::string OraMessage(int code, std::string_view detail = {});
[[noreturn]] void Fail(int code, std::string_view detail = {}, int offset = 0);
// Whether an error of |code| ends the connection it happens on: the
// connection lost (3113, 3114) or the session killed (28).
inline bool EndsConnection(int code) {
  return code == 3113 || code == 3114 || code == 28;
}

struct OraDate {
  int year = 1;  // 1..9999; Oracle's negative years are not supported
  int month = 1;
  int day = 1;
  int hour = 0;
  int minute = 0;
  int second = 0;
  int nanosecond = 0;  // timestamps only
};

struct Value {
  enum Kind { kNull, kInteger, kReal, kDecimal, kText, kBytes, kDate };
  Kind kind = kNull;
  int64_t integer = 0;
  double real = 0;
  std::string text;  // kDecimal: canonical decimal text; kText, kBytes: the data
  OraDate date;

  static Value Null() { return Value(); }
  static Value Integer(int64_t v);
  static Value Real(double v);
  // |decimal| must be a canonical decimal text (see CanonicalDecimal).
  static Value Decimal(std::string decimal);
  static Value Text(std::string v);
  static Value Bytes(std::string v);
  static Value Date(const OraDate& v);
  bool IsNull() const { return kind == kNull; }
};

// A value read where it lies: |text| points into the row being read (or a
// buffer of its reader) and lasts as long as that row. Reading rows this
// way costs no allocation per value. Only the members of its kind count.
struct ValueView {
  Value::Kind kind = Value::kNull;
  int64_t integer = 0;
  double real = 0;
  std::string_view text;  // kDecimal, kText, kBytes: as Value::text
  OraDate date;

  ValueView() = default;
  // A view of a held value; implicit, so that held and streamed rows take
  // the same conversions.
  ValueView(const Value& v)  // NOLINT(google-explicit-constructor)
      : kind(v.kind), integer(v.integer), real(v.real), text(v.text), date(v.date) {}
  bool IsNull() const { return kind == Value::kNull; }
  Value ToValue() const;
};

// Decimal texts. A canonical decimal is "-"? digits ("." digits)? with no
// leading zeros (but "0"), no trailing fraction zeros and no "-0": "123",
// "-0.5", "12.25". CanonicalDecimal also takes exponents ("1.5E3"), blanks
// around the number and a leading "+"; it answers false for anything else.
bool CanonicalDecimal(std::string_view text, std::string& out);
std::string DecimalOf(int64_t v);
// The shortest decimal that reads back as |v|.
std::string DecimalOf(double v);
// The number as decimal text, whatever its kind; fails with ORA-01722 for a
// text that is not a number, ORA-00932 for bytes and dates.
std::string NumberText(const ValueView& v);
// Oracle's text form of a number: ".5", "-.5", "123".
std::string OracleNumberText(std::string_view canonical);
// Integer and double values of a number, rounding half away from zero;
// false when it does not fit.
bool DecimalToInt64(std::string_view canonical, int64_t& out);
double DecimalToDouble(std::string_view canonical);

// Dates. StoredDateText is SQLite's "YYYY-MM-DD HH:MM:SS" (with ".fffffffff"
// when there is a fraction and |withFraction|); ParseStoredDate takes that
// form, also without the time or with a fraction.
std::string StoredDateText(const OraDate& d, bool withFraction = false);
bool ParseStoredDate(std::string_view text, OraDate& out);
bool ValidDate(const OraDate& d);
// Oracle's seven bytes of a DATE: century and year of the century plus
// 100, month, day, hour, minute and second plus 1. DateOfBytes fails with
// ORA-01858 for bytes that make no valid date.
void DateToBytes(const OraDate& d, unsigned char out[7]);
OraDate DateOfBytes(const unsigned char in[7]);
// The date |v| stands for: a date, or a text in the stored form or in
// |dateFormat|; ORA-00932 for a value of another kind.
OraDate DateOf(const ValueView& v, std::string_view dateFormat);
// Oracle date format models: DD MM MON MONTH YYYY YY RR RRRR HH HH12 HH24
// MI SS AM PM DY DAY FF and the separators - / , . : ; and blanks and "text".
// Anything else fails with ORA-01821.
std::string FormatDate(const OraDate& d, std::string_view format);
OraDate ParseDate(std::string_view text, std::string_view format);

// The text form of a value as the server converts it to a character type.
std::string ValueText(const ValueView& v, std::string_view dateFormat);
std::string HexOf(std::string_view bytes);
// Hex text to bytes; ORA-01465 for a text that is not hex.
std::string BytesOfHex(std::string_view hex);

}  // namespace calvora::standin
