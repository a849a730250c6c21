// TVariant: the value of one field of a stored record, as the record access
// reads and writes it and as filter expressions compare it. A small closed
// set of kinds; texts and byte strings are bytes (Windows-1252).
#pragma once

#include <cstdint>
#include <string>
#include <string_view>
#include <utility>

namespace calvora {

// Days since 1899-12-30, the fraction being the time of day.
using TDateTime = double;

class TVariant {
 public:
  enum class Kind : uint8_t { Null, Boolean, Integer, Float, DateTime, String, Bytes };

  TVariant() = default;
  static TVariant Boolean(bool v) { return TVariant(Kind::Boolean, v ? 1 : 0, 0); }
  static TVariant Integer(int64_t v) { return TVariant(Kind::Integer, v, 0); }
  static TVariant Float(double v) { return TVariant(Kind::Float, 0, v); }
  static TVariant DateTime(TDateTime v) { return TVariant(Kind::DateTime, 0, v); }
  static TVariant String(std::string v) { return TVariant(Kind::String, std::move(v)); }
  static TVariant Bytes(std::string v) { return TVariant(Kind::Bytes, std::move(v)); }

  Kind GetKind() const { return kind_; }
  bool IsNull() const { return kind_ == Kind::Null; }
  bool IsText() const { return kind_ == Kind::String; }
  bool IsNumeric() const {
    return kind_ == Kind::Integer || kind_ == Kind::Float || kind_ == Kind::DateTime ||
           kind_ == Kind::Boolean;
  }

  bool AsBoolean() const { return AsFloat() != 0; }
  int64_t AsInteger() const;
  double AsFloat() const;
  // Texts and bytes as they are; numbers in plain decimal form. A value
  // about to go hands its text over.
  std::string AsString() const&;
  std::string AsString() &&;
  const std::string& Text() const { return text_; }  // String and Bytes only

  // Equality and order for the filter: numbers (Boolean, Integer, Float,
  // DateTime) compare by value, texts and bytes byte-wise; a number against a
  // text compares as numbers when the text reads as one, otherwise as texts.
  // Null equals only Null. Compare() must not be given a Null.
  bool Equals(const TVariant& other) const;
  int Compare(const TVariant& other) const;

 private:
  TVariant(Kind kind, int64_t i, double f) : kind_(kind), int_(i), float_(f) {}
  TVariant(Kind kind, std::string text) : kind_(kind), text_(std::move(text)) {}

  Kind kind_ = Kind::Null;
  int64_t int_ = 0;
  double float_ = 0;
  std::string text_;
};

// Date-time helpers of the store.
TDateTime EncodeDate(int year, int month, int day);  // no check of the parts
TDateTime EncodeTime(int hour, int minute, int second, int msec = 0);
void DecodeDateTime(TDateTime value, int& year, int& month, int& day, int& hour, int& minute,
                    int& second, int& msec);

// The order of day, month and year in the user's short date; e.g. "DMY".
struct TShortDateFormat {
  char order[4] = "DMY";
};

// Reads `text` as a date-time: an ISO date YYYY-MM-DD with an optional
// " HH:MM" or " HH:MM:SS", or a date in the short format (any of / - . as
// separators, two-digit years taken as 1950..2049) with the same optional
// time. Returns false when the text is no valid date.
bool TextToDateTime(std::string_view text, const TShortDateFormat& format, TDateTime& result);

}  // namespace calvora
