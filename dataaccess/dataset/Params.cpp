/*
 * Holds named, typed parameter values for SQL commands. TParams owns each TParam through a unique
 * pointer, so references from Add or ParamByName stay valid while the vector grows. The typed
 * setters fill in the field type only while it is still unknown. Lookups go through FindParam's
 * case-insensitive scan.
 */
#include "dataaccess/dataset/Params.h"

#include "dataaccess/AnsiText.h"
#include "dataaccess/DAError.h"

namespace calvora {

namespace {

// A null value maps to ftUnknown, so assigning null leaves an untyped parameter untyped.
TFieldType TypeOfValue(const TVariant& value) {
  switch (value.GetKind()) {
    case TVariant::Kind::Boolean:
      return ftBoolean;
    case TVariant::Kind::Integer:
      return ftInteger;
    case TVariant::Kind::Float:
      return ftFloat;
    case TVariant::Kind::DateTime:
      return ftDateTime;
    case TVariant::Kind::String:
      return ftString;
    case TVariant::Kind::Bytes:
      return ftVarBytes;
    case TVariant::Kind::Null:
      break;
  }
  return ftUnknown;
}

}  // namespace

void TParam::SetValue(TVariant value) {
  // Only the first typed assignment fixes the type: after SetAsInteger(5), a later SetValue with a
  // string keeps ftInteger.
  if (dataType_ == ftUnknown) dataType_ = TypeOfValue(value);
  value_ = std::move(value);
}

void TParam::SetAsString(std::string value) {
  if (dataType_ == ftUnknown) dataType_ = ftString;
  value_ = TVariant::String(std::move(value));
}

void TParam::SetAsInteger(int64_t value) {
  if (dataType_ == ftUnknown) dataType_ = ftInteger;
  value_ = TVariant::Integer(value);
}

void TParam::SetAsFloat(double value) {
  if (dataType_ == ftUnknown) dataType_ = ftFloat;
  value_ = TVariant::Float(value);
}

void TParam::SetAsDateTime(TDateTime value) {
  if (dataType_ == ftUnknown) dataType_ = ftDateTime;
  value_ = TVariant::DateTime(value);
}

void TParam::AssignValue(const TParam& source) {
  dataType_ = source.dataType_;
  paramType_ = source.paramType_;
  size_ = source.size_;
  value_ = source.value_;
}

TParam& TParams::Add(std::string name, TParamType paramType) {
  items_.push_back(std::make_unique<TParam>(std::move(name), paramType));
  return *items_.back();
}

// A linear scan; Add allows duplicate names, and among duplicates the earliest one wins.
TParam* TParams::FindParam(std::string_view name) const {
  for (const auto& p : items_)
    if (AnsiSameText(p->Name(), name)) return p.get();
  return nullptr;
}

TParam& TParams::ParamByName(std::string_view name) const {
  if (TParam* p = FindParam(name)) return *p;
  throw EDAError("Parameter '" + std::string(name) + "' not found");
}

void TParams::AssignValues(const TParams& source) {
  // Source parameters with no namesake here are skipped, and a duplicate name here receives the
  // value only in its first entry.
  for (const auto& s : source.items_)
    if (TParam* p = FindParam(s->Name())) p->AssignValue(*s);
}

}  // namespace calvora
