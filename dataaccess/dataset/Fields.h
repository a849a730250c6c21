// Field definitions and fields of a data set.
//
// A field definition (TFieldDef) says what a column is: name, type, size
// and attributes; a data set makes its definitions when it opens. A field
// (TField) is the column at work: it reads the value of the data set's
// active record and writes it in edit, insert or set-key state. Values are
// TVariants; texts are Windows-1252 bytes. Each kind of field has its own
// class (created by TDataSet::CreateField): it decides which values it
// takes and how it shows them.
//
// Fields belong to their data set and live from its open to its close.
// GUI thread only, like the data set.
#pragma once

#include <memory>
#include <string>
#include <string_view>
#include <vector>

#include "dataaccess/dataset/FieldTypes.h"
#include "dataaccess/storage/Variant.h"

namespace calvora {

class TDataSet;

struct TFieldDef {
  std::string name;
  TFieldType dataType = ftUnknown;
  int size = 0;       // characters of texts, bytes of byte strings, scale of exact numbers
  int precision = 0;  // digits of numbers
  int fieldNo = 0;    // 1-based number of the column in the record
  bool required = false;
  bool readOnly = false;
  bool hidden = false;  // no field is made for it
  bool fixed = false;   // fixed-length text (CHAR)
};

class TFieldDefs {
 public:
  int Count() const { return static_cast<int>(items_.size()); }
  const TFieldDef& operator[](int index) const { return items_.at(static_cast<size_t>(index)); }
  TFieldDef& Add(TFieldDef def);
  void Clear() { items_.clear(); }
  // By name, ignoring case; nullptr when there is none.
  const TFieldDef* Find(std::string_view name) const;

 private:
  std::vector<TFieldDef> items_;
};

class TField {
 public:
  TField(TDataSet& dataSet, const TFieldDef& def);
  virtual ~TField();
  TField(const TField&) = delete;
  TField& operator=(const TField&) = delete;

  TDataSet& DataSet() const { return dataSet_; }
  const std::string& FieldName() const { return def_.name; }
  TFieldType DataType() const { return def_.dataType; }
  int FieldNo() const { return def_.fieldNo; }
  int Size() const { return def_.size; }
  int Precision() const { return def_.precision; }
  bool Required() const { return required_; }
  void SetRequired(bool on) { required_ = on; }
  // A read-only field refuses values; so do all fields of a read-only data set.
  bool ReadOnly() const { return readOnly_; }
  void SetReadOnly(bool on) { readOnly_ = on; }
  bool Visible() const { return visible_; }
  void SetVisible(bool on) { visible_ = on; }

  // The value in the active record; Null when the field is null or there is
  // no record.
  TVariant Value() const;
  bool IsNull() const { return Value().IsNull(); }
  std::string AsString() const;
  int64_t AsInteger() const;
  double AsFloat() const;
  TDateTime AsDateTime() const;
  bool AsBoolean() const;
  // The text shown to the user, and the text offered for editing.
  std::string DisplayText() const { return GetText(true); }
  std::string Text() const { return GetText(false); }

  // Setting values: only in edit, insert or set-key state (EDAError
  // "Dataset not in edit or insert mode"), never on a read-only field
  // ("Field 'NAME' cannot be modified"); a value the field cannot take
  // raises EDAError ("'x' is not a valid integer value", ...) and changes
  // nothing. An empty text clears fields other than texts.
  void SetValue(const TVariant& value);
  void SetAsString(std::string_view value);
  void SetAsInteger(int64_t value);
  void SetAsFloat(double value);
  void SetAsDateTime(TDateTime value);
  void SetAsBoolean(bool value);
  void Clear() { SetValue(TVariant()); }

 protected:
  // The value as the field keeps it, made from a value given to a setter
  // (not Null); raises EDAError when it does not convert.
  virtual TVariant Convert(const TVariant& value) const { return value; }
  // The text of a value (Null included) for display or for editing.
  virtual std::string GetText(bool display) const;
  [[noreturn]] void ConversionError(const TVariant& value, const char* what) const;
  const TFieldDef& Def() const { return def_; }

 private:
  TDataSet& dataSet_;
  TFieldDef def_;
  bool required_;
  bool readOnly_;
  bool visible_ = true;
};

// ftString, ftFixedChar, ftGuid.
class TStringField : public TField {
 public:
  using TField::TField;
  // A fixed-length text (CHAR).
  bool FixedChar() const;

 protected:
  TVariant Convert(const TVariant& value) const override;
};

// ftWideString: the value is UTF-16 in the record; AsString gives its
// Windows-1252 bytes ('?' for what the code page lacks).
class TWideStringField : public TStringField {
 public:
  using TStringField::TStringField;
  std::u16string AsWideString() const;
  void SetAsWideString(std::u16string_view value);
};

// ftSmallint, ftInteger, ftWord, ftAutoInc.
class TIntegerField : public TField {
 public:
  using TField::TField;

 protected:
  TVariant Convert(const TVariant& value) const override;
};

// ftLargeint.
class TLargeintField : public TIntegerField {
 public:
  using TIntegerField::TIntegerField;
};

// ftFloat, ftCurrency.
class TFloatField : public TField {
 public:
  using TField::TField;

 protected:
  TVariant Convert(const TVariant& value) const override;
  std::string GetText(bool display) const override;
};

// Exact numbers (ftBCD, ftFMTBcd, ftOraNumber): the value is the decimal
// text as the data set keeps it, so no digit is lost to a float.
class TFMTBCDField : public TField {
 public:
  using TField::TField;

 protected:
  TVariant Convert(const TVariant& value) const override;
};

class TBooleanField : public TField {
 public:
  using TField::TField;

 protected:
  TVariant Convert(const TVariant& value) const override;
};

// ftDate, ftTime, ftDateTime. Texts follow the user's short date order
// with "/" between the parts and a 24-hour time, e.g. 31/12/2004 13:45:00.
class TDateTimeField : public TField {
 public:
  using TField::TField;

 protected:
  TVariant Convert(const TVariant& value) const override;
  std::string GetText(bool display) const override;
};

// ftTimeStamp and its time-zone kinds: a date-time shown with its time
// always, and with milliseconds when it has any.
class TSQLTimeStampField : public TDateTimeField {
 public:
  using TDateTimeField::TDateTimeField;

 protected:
  std::string GetText(bool display) const override;
};

// ftBytes, ftVarBytes: AsString gives the bytes; the display is hexadecimal.
class TBytesField : public TField {
 public:
  using TField::TField;

 protected:
  TVariant Convert(const TVariant& value) const override;
  std::string GetText(bool display) const override;
};

class TVarBytesField : public TBytesField {
 public:
  using TBytesField::TBytesField;
};

// ftBlob, ftOraBlob and other binary large objects; a grid shows "(BLOB)",
// or "(Blob)" when the value is null.
class TBlobField : public TField {
 public:
  using TField::TField;

 protected:
  TVariant Convert(const TVariant& value) const override;
  std::string GetText(bool display) const override;
  virtual const char* Caption(bool isNull) const { return isNull ? "(Blob)" : "(BLOB)"; }
};

// ftMemo, ftOraClob: long texts, "(MEMO)" / "(Memo)" on display.
class TMemoField : public TBlobField {
 public:
  using TBlobField::TBlobField;

 protected:
  TVariant Convert(const TVariant& value) const override;
  const char* Caption(bool isNull) const override { return isNull ? "(Memo)" : "(MEMO)"; }
};

// ftCursor: a cursor returned by the server has no value of its own to
// show or set.
class TCursorField : public TField {
 public:
  using TField::TField;

 protected:
  TVariant Convert(const TVariant& value) const override;
  std::string GetText(bool display) const override;
};

// The date-time text of a value, in the short date order ("DMY", "MDY" or
// "YMD"); with the time when |withTime|, and its milliseconds when
// |withMsec| and there are some.
std::string FormatDateTime(TDateTime value, const char order[4], bool withDate, bool withTime,
                           bool withMsec = false);

}  // namespace calvora
