// Parameters of SQL objects and query data sets: a name, a field type, a
// direction and a value. The collection is built from the bind scan of the
// SQL text (names in order of first appearance) or by the program itself.
//
// Plain C++; used on the owner's thread.
#pragma once

#include <memory>
#include <string>
#include <string_view>
#include <vector>

#include "dataaccess/dataset/FieldTypes.h"
#include "dataaccess/storage/Variant.h"

namespace calvora {

enum TParamType : int { ptUnknown, ptInput, ptOutput, ptInputOutput, ptResult };

class TParam {
 public:
  explicit TParam(std::string name, TParamType paramType = ptUnknown)
      : name_(std::move(name)), paramType_(paramType) {}

  const std::string& Name() const { return name_; }
  void SetName(std::string name) { name_ = std::move(name); }
  TFieldType DataType() const { return dataType_; }
  void SetDataType(TFieldType type) { dataType_ = type; }
  TParamType ParamType() const { return paramType_; }
  void SetParamType(TParamType type) { paramType_ = type; }
  // Buffer size for output values; 0 lets the command choose.
  int Size() const { return size_; }
  void SetSize(int size) { size_ = size; }

  const TVariant& Value() const { return value_; }
  // Setting a value of unknown type gives the parameter the type of the
  // value, as a program that writes AsString expects.
  void SetValue(TVariant value);
  bool IsNull() const { return value_.IsNull(); }
  void Clear() { value_ = TVariant(); }

  std::string AsString() const { return value_.AsString(); }
  void SetAsString(std::string value);
  int64_t AsInteger() const { return value_.AsInteger(); }
  void SetAsInteger(int64_t value);
  double AsFloat() const { return value_.AsFloat(); }
  void SetAsFloat(double value);
  TDateTime AsDateTime() const { return value_.AsFloat(); }
  void SetAsDateTime(TDateTime value);

  // Copies type, direction, size and value, not the name.
  void AssignValue(const TParam& source);

 private:
  std::string name_;
  TFieldType dataType_ = ftUnknown;
  TParamType paramType_;
  int size_ = 0;
  TVariant value_;
};

class TParams {
 public:
  TParams() = default;
  TParams(const TParams&) = delete;
  TParams& operator=(const TParams&) = delete;

  int Count() const { return static_cast<int>(items_.size()); }
  TParam& operator[](int index) { return *items_.at(static_cast<size_t>(index)); }
  const TParam& operator[](int index) const { return *items_.at(static_cast<size_t>(index)); }

  TParam& Add(std::string name, TParamType paramType = ptUnknown);
  void Clear() { items_.clear(); }
  // Names compare without regard to case; nullptr when missing.
  TParam* FindParam(std::string_view name) const;
  // Raises EDAError "Parameter 'NAME' not found" when missing.
  TParam& ParamByName(std::string_view name) const;
  // Values, types and directions of the parameters of |source| that have a
  // namesake here.
  void AssignValues(const TParams& source);

 private:
  std::vector<std::unique_ptr<TParam>> items_;
};

}  // namespace calvora
