/*
 * Implements the fields' reading, writing and text formatting on top of the data set's record
 * access. Getters read the active record's TVariant through Value(). A text value is parsed
 * strictly by the helpers here, and any other kind is left to the variant's own conversion.
 * Setters build a variant and pass it through the virtual Convert, which may throw EDAError,
 * before TDataSet::SetFieldValue stores it. DisplayText and Text both go through the virtual
 * GetText, and FormatDateTime gives date-time fields and string fields one shared layout.
 */
#include "dataaccess/dataset/Fields.h"

#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <cstring>

#include "dataaccess/AnsiText.h"
#include "dataaccess/DAError.h"
#include "dataaccess/dataset/DataSet.h"
#include "platform/Bytes.h"

namespace calvora {

namespace {

// The whole text (blanks around allowed) as a decimal integer.
bool ParseInteger(const std::string& text, int64_t& value) {
  std::string t = Trim(text);
  if (t.empty()) return false;
  char* end = nullptr;
  errno = 0;
  long long v = std::strtoll(t.c_str(), &end, 10);
  // errno catches values that overflow long long (ERANGE). The end check rejects trailing
  // characters, so "12x" fails; a leading sign is accepted.
  if (errno != 0 || end != t.c_str() + t.size()) return false;
  value = v;
  return true;
}

// The whole text as a finite number.
bool ParseFloat(const std::string& text, double& value) {
  std::string t = Trim(text);
  if (t.empty()) return false;
  char* end = nullptr;
  double v = std::strtod(t.c_str(), &end);
  // The finite check also rejects texts such as "inf" or "nan" that strtod would accept.
  if (end != t.c_str() + t.size() || !std::isfinite(v)) return false;
  value = v;
  return true;
}

// "HH:MM" or "HH:MM:SS" alone, as a fraction of a day.
bool ParseTime(const std::string& text, TDateTime& value) {
  int h = 0, m = 0, s = 0;
  char rest = 0;
  std::string t = Trim(text);
  // The %c after the seconds is filled only by trailing text, which makes n equal 4 and the text
  // is refused. n of 2 means "HH:MM" and leaves s at 0.
  int n = std::sscanf(t.c_str(), "%2d:%2d:%2d%c", &h, &m, &s, &rest);
  if (n < 2 || n > 3 || h < 0 || h > 23 || m < 0 || m > 59 || s < 0 || s > 59) return false;
  value = EncodeTime(h, m, s);
  return true;
}

// A date-time text, with milliseconds after the seconds (".250") as a
// time stamp shows them.
bool ParseDateTime(const std::string& text, const char* order, TDateTime& value) {
  TShortDateFormat format;
  std::memcpy(format.order, order, 3);
  // The milliseconds path below runs only when the plain date-time parse fails.
  if (TextToDateTime(text, format, value)) return true;
  std::string t = Trim(text);
  size_t dot = t.rfind('.');
  // Between one and three digits must follow the last dot: "12:00:00.1234" fails because t.size()
  // - dot is 5.
  if (dot == std::string::npos || dot + 1 == t.size() || t.size() - dot > 4) return false;
  int msec = 0;
  for (size_t i = dot + 1; i < t.size(); ++i) {
    if (t[i] < '0' || t[i] > '9') return false;
    msec = msec * 10 + (t[i] - '0');
  }
  // The loop pads to three digits: for ".5", t.size() - dot is 2, so it runs twice and msec
  // becomes 500. For ".25" it runs once and gives 250.
  for (size_t i = t.size() - dot; i < 4; ++i)
    msec *= 10;  // ".25" is 250 ms
  // A colon is required, so a date followed by a dotted number is not read as milliseconds.
  if (t.find(':') == std::string::npos || !TextToDateTime(t.substr(0, dot), format, value))
    return false;
  value += EncodeTime(0, 0, 0, msec);
  return true;
}

bool IsTextType(TFieldType type) {
  switch (type) {
    case ftString:
    case ftFixedChar:
    case ftWideString:
    case ftGuid:
    case ftMemo:
    case ftFmtMemo:
    case ftOraClob:
      return true;
    default:
      return false;
  }
}

// Byte strings count as text too, so a text or byte value is parsed rather than handed to the
// variant's conversion.
bool IsTextKind(const TVariant& v) {
  return v.GetKind() == TVariant::Kind::String || v.GetKind() == TVariant::Kind::Bytes;
}

}  // namespace

std::string FormatDateTime(TDateTime value, const char order[4], bool withDate, bool withTime,
                           bool withMsec) {
  int y, mo, d, h, mi, s, ms;
  DecodeDateTime(value, y, mo, d, h, mi, s, ms);
  std::string out;
  char part[16];
  if (withDate) {
    for (int i = 0; i < 3; ++i) {
      if (i > 0) out += '/';
      // Only a 'Y' gets four digits; an 'M' gives the month, and any other letter gives the day.
      // For "DMY", a value on 31 Dec 2004 gives "31/12/2004".
      if (order[i] == 'Y')
        std::snprintf(part, sizeof part, "%04d", y);
      else
        std::snprintf(part, sizeof part, "%02d", order[i] == 'M' ? mo : d);
      out += part;
    }
  }
  if (withTime) {
    if (!out.empty()) out += ' ';
    std::snprintf(part, sizeof part, "%02d:%02d:%02d", h, mi, s);
    out += part;
    // A zero millisecond part is left out even when withMsec is set.
    if (withMsec && ms != 0) {
      std::snprintf(part, sizeof part, ".%03d", ms);
      out += part;
    }
  }
  return out;
}

TFieldDef& TFieldDefs::Add(TFieldDef def) {
  items_.push_back(std::move(def));
  return items_.back();
}

const TFieldDef* TFieldDefs::Find(std::string_view name) const {
  // Returns the first match, or nullptr when none matches. Since items_ is a vector, the pointer
  // stays valid only until the next Add or Clear.
  for (const TFieldDef& def : items_)
    if (AnsiSameText(def.name, name)) return &def;
  return nullptr;
}

TField::TField(TDataSet& dataSet, const TFieldDef& def)
    : dataSet_(dataSet), def_(def), required_(def.required), readOnly_(def.readOnly) {}

TField::~TField() = default;

TVariant TField::Value() const {
  const char* rec = dataSet_.ActiveBuffer();
  // Without an active record buffer, the result is a Null variant rather than a call into the data
  // set.
  return rec ? dataSet_.GetFieldData(*this, rec) : TVariant();
}

void TField::ConversionError(const TVariant& value, const char* what) const {
  throw EDAError("'" + value.AsString() + "' is not a valid " + what);
}

std::string TField::AsString() const {
  return GetText(false);
}

int64_t TField::AsInteger() const {
  TVariant v = Value();
  // Stored numbers, dates and booleans convert through the variant; only text values must parse as
  // a whole decimal integer.
  if (!IsTextKind(v)) return v.AsInteger();
  int64_t i;
  if (ParseInteger(v.Text(), i)) return i;
  ConversionError(v, "integer value");
}

double TField::AsFloat() const {
  TVariant v = Value();
  if (!IsTextKind(v)) return v.AsFloat();
  double f;
  if (ParseFloat(v.Text(), f)) return f;
  ConversionError(v, "floating point value");
}

TDateTime TField::AsDateTime() const {
  TVariant v = Value();
  // A stored value that is not text is returned as its day number, with the time as the fraction.
  if (!IsTextKind(v)) return v.AsFloat();
  TDateTime d;
  if (ParseDateTime(v.Text(), dataSet_.DateOrder(), d)) return d;
  ConversionError(v, "date and time");
}

bool TField::AsBoolean() const {
  TVariant v = Value();
  if (!IsTextKind(v)) return v.AsBoolean();
  // Only "True" or "False" are accepted, case ignored. Unlike TBooleanField::Convert, no blanks
  // are trimmed.
  if (AnsiSameText(v.Text(), "True")) return true;
  if (AnsiSameText(v.Text(), "False")) return false;
  ConversionError(v, "boolean value");
}

std::string TField::GetText(bool) const {
  return Value().AsString();
}

void TField::SetValue(const TVariant& value) {
  // Null skips Convert, so Clear() reaches SetFieldValue for every field type. A failing Convert
  // throws before anything is stored.
  dataSet_.SetFieldValue(*this, value.IsNull() ? value : Convert(value));
}

void TField::SetAsString(std::string_view value) {
  // An empty text is no value, except for texts.
  if (value.empty() && !IsTextType(DataType())) {
    Clear();
    return;
  }
  SetValue(TVariant::String(std::string(value)));
}

void TField::SetAsInteger(int64_t value) {
  SetValue(TVariant::Integer(value));
}

void TField::SetAsFloat(double value) {
  SetValue(TVariant::Float(value));
}

void TField::SetAsDateTime(TDateTime value) {
  SetValue(TVariant::DateTime(value));
}

void TField::SetAsBoolean(bool value) {
  SetValue(TVariant::Boolean(value));
}

bool TStringField::FixedChar() const {
  return DataType() == ftFixedChar || Def().fixed;
}

TVariant TStringField::Convert(const TVariant& value) const {
  if (value.GetKind() == TVariant::Kind::DateTime)
    return TVariant::String(FormatDateTime(value.AsFloat(), DataSet().DateOrder(), true, true));
  return TVariant::String(value.AsString());
}

std::u16string TWideStringField::AsWideString() const {
  const char* rec = DataSet().ActiveBuffer();
  return rec ? DataSet().GetFieldWide(*this, rec) : std::u16string();
}

void TWideStringField::SetAsWideString(std::u16string_view value) {
  // Writes the UTF-16 text straight to the record, bypassing Convert and SetValue, with the write
  // wrapped between BeginFieldChange and EndFieldChange.
  DataSet().BeginFieldChange(*this);
  DataSet().SetFieldWide(*this, value);
  DataSet().EndFieldChange(*this);
}

TVariant TIntegerField::Convert(const TVariant& value) const {
  switch (value.GetKind()) {
    case TVariant::Kind::Integer:
      return value;
    case TVariant::Kind::Boolean:
      return TVariant::Integer(value.AsInteger());
    case TVariant::Kind::Float:
    case TVariant::Kind::DateTime: {
      // std::round rounds halves away from zero, so 2.5 becomes 3 and -2.5 becomes -3. The negated
      // test below also rejects NaN, since any comparison with NaN is false.
      double r = std::round(value.AsFloat());
      if (!(std::fabs(r) < 9.2e18)) ConversionError(value, "integer value");
      return TVariant::Integer(static_cast<int64_t>(r));
    }
    default: {
      int64_t i;
      if (!ParseInteger(value.Text(), i)) ConversionError(value, "integer value");
      return TVariant::Integer(i);
    }
  }
}

TVariant TFloatField::Convert(const TVariant& value) const {
  if (!IsTextKind(value)) return TVariant::Float(value.AsFloat());
  double f;
  if (!ParseFloat(value.Text(), f)) ConversionError(value, "floating point value");
  return TVariant::Float(f);
}

std::string TFloatField::GetText(bool) const {
  TVariant v = Value();
  if (v.IsNull()) return std::string();
  char buf[32];
  // %.15g gives at most 15 significant digits, so 0.1 shows as "0.1" rather than as its binary
  // expansion.
  std::snprintf(buf, sizeof buf, "%.15g", v.AsFloat());
  return buf;
}

TVariant TFMTBCDField::Convert(const TVariant& value) const {
  // The value is kept as decimal text. Text input only has to parse as a number, and its trimmed
  // text is stored as given, so no digits are lost.
  if (!IsTextKind(value)) return TVariant::String(value.AsString());
  double f;
  if (!ParseFloat(value.Text(), f)) ConversionError(value, "floating point value");
  return TVariant::String(Trim(value.Text()));
}

TVariant TBooleanField::Convert(const TVariant& value) const {
  if (!IsTextKind(value)) return TVariant::Boolean(value.AsBoolean());
  // Surrounding blanks are trimmed before the case-insensitive comparison, so " true " is
  // accepted.
  if (AnsiSameText(Trim(value.Text()), "True")) return TVariant::Boolean(true);
  if (AnsiSameText(Trim(value.Text()), "False")) return TVariant::Boolean(false);
  ConversionError(value, "boolean value");
}

TVariant TDateTimeField::Convert(const TVariant& value) const {
  if (!IsTextKind(value)) return TVariant::DateTime(value.AsFloat());
  TDateTime d;
  if (ParseDateTime(value.Text(), DataSet().DateOrder(), d)) return TVariant::DateTime(d);
  // A bare "HH:MM" or "HH:MM:SS" is accepted only for ftTime fields, after the full date-time
  // parse fails.
  if (DataType() == ftTime && ParseTime(value.Text(), d)) return TVariant::DateTime(d);
  ConversionError(value, "date and time");
}

std::string TDateTimeField::GetText(bool) const {
  TVariant v = Value();
  if (v.IsNull()) return std::string();
  double d = v.AsFloat();
  bool hasTime = d != std::floor(d);
  bool withDate = DataType() != ftTime;
  // ftDateTime shows its time only when there is a fractional part: 38352.0 shows the date alone,
  // 38352.5 shows the date and 12:00:00. ftDate never shows a time, and ftTime shows no date.
  bool withTime = DataType() == ftTime || (DataType() == ftDateTime && hasTime);
  return FormatDateTime(d, DataSet().DateOrder(), withDate, withTime);
}

std::string TSQLTimeStampField::GetText(bool) const {
  TVariant v = Value();
  if (v.IsNull()) return std::string();
  // The time is always shown, and milliseconds are added only when they are not zero.
  return FormatDateTime(v.AsFloat(), DataSet().DateOrder(), true, true, true);
}

TVariant TBytesField::Convert(const TVariant& value) const {
  return TVariant::Bytes(value.AsString());
}

std::string TBytesField::GetText(bool display) const {
  std::string bytes = Value().AsString();
  if (!display) return bytes;
  static const char kHex[] = "0123456789ABCDEF";
  std::string hex;
  for (unsigned char b : bytes) {
    // Each byte becomes two uppercase hex digits, high nibble first, so the byte 0x0A shows as
    // "0A".
    hex += kHex[b >> 4];
    hex += kHex[b & 15];
  }
  return hex;
}

TVariant TBlobField::Convert(const TVariant& value) const {
  return TVariant::Bytes(value.AsString());
}

std::string TBlobField::GetText(bool display) const {
  TVariant v = Value();
  // The display text is only a caption chosen by the virtual Caption; the edit text is the raw
  // value.
  if (display) return Caption(v.IsNull());
  return v.AsString();
}

TVariant TMemoField::Convert(const TVariant& value) const {
  return TVariant::String(value.AsString());
}

TVariant TCursorField::Convert(const TVariant&) const {
  // Every value other than Null is refused here, since SetValue does not call Convert for Null.
  throw EDAError("Field '" + FieldName() + "' cannot be modified");
}

std::string TCursorField::GetText(bool display) const {
  // The edit text is always empty; the display caption tells a null cursor ("(Cursor)") from one
  // with a value ("(CURSOR)").
  return display ? (IsNull() ? "(Cursor)" : "(CURSOR)") : std::string();
}

}  // namespace calvora
