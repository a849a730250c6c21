// Field descriptors of stored records: what a record buffer holds and where.
#pragma once

#include <cstdint>
#include <memory>
#include <string>
#include <string_view>
#include <vector>

namespace calvora {

// Data type codes of the data-access layer's field descriptors.
constexpr uint16_t dtUnknown = 0;
constexpr uint16_t dtString = 1;  // fixed text in the record, NUL-terminated
constexpr uint16_t dtSmallint = 3;
constexpr uint16_t dtInteger = 4;
constexpr uint16_t dtFloat = 5;
constexpr uint16_t dtDate = 6;
constexpr uint16_t dtTime = 7;
constexpr uint16_t dtDateTime = 8;
constexpr uint16_t dtBoolean = 10;
constexpr uint16_t dtBlob = 13;
constexpr uint16_t dtMemo = 14;
constexpr uint16_t dtObject = 15;
constexpr uint16_t dtReference = 16;
constexpr uint16_t dtArray = 17;
constexpr uint16_t dtTable = 18;
constexpr uint16_t dtVariant = 19;
constexpr uint16_t dtExtString = 20;  // text in the string heap
constexpr uint16_t dtBytes = 21;
constexpr uint16_t dtVarBytes = 22;
constexpr uint16_t dtExtVarBytes = 23;
constexpr uint16_t dtLargeint = 24;
constexpr uint16_t dtWideString = 25;
constexpr uint16_t dtExtWideString = 26;

class TObjectType;

// An attribute of an object type, or the element type of a collection.
struct TAttribute {
  std::string name;
  uint16_t dataType = dtUnknown;
  uint16_t length = 0;
  std::shared_ptr<TObjectType> objectType;  // for object and collection attributes
};

// The type of an object (15), reference (16), array (17) or nested table (18)
// field. Objects list their attributes; collections have one attribute, their
// element type, and `size` elements at most.
class TObjectType {
 public:
  uint16_t dataType = dtObject;
  std::string name;
  std::vector<TAttribute> attributes;
  int size = 0;  // element count of a fixed array
};

struct TFieldDesc {
  std::string name;        // full name, e.g. ADDR.STREET or LINES[2]
  std::string actualName;  // short name, e.g. STREET or [2]
  int fieldNo = 0;         // 1-based position in the list
  uint16_t dataType = dtUnknown;
  uint16_t subDataType = 0;
  uint16_t length = 0;  // declared length of texts and bytes
  int16_t scale = 0;
  uint16_t size = 0;    // bytes in the record's data area
  uint32_t offset = 0;  // position in the data area
  TFieldDesc* parentField = nullptr;
  std::shared_ptr<TObjectType> objectType;
  bool fixed = false;
  bool required = false;
  bool readOnly = false;
  bool hidden = false;
  bool expanded = false;  // child descriptors already appended
};

// The descriptors of a record, owned in list order.
class TFieldDescs {
 public:
  int Count() const { return static_cast<int>(items_.size()); }
  TFieldDesc& operator[](int index) { return *items_[index]; }
  const TFieldDesc& operator[](int index) const { return *items_[index]; }
  // Appends and numbers a descriptor.
  TFieldDesc& Add(std::unique_ptr<TFieldDesc> desc);
  // By full name, ignoring ASCII case; nullptr when there is none.
  TFieldDesc* FindField(std::string_view name) const;
  void Clear() { items_.clear(); }

 private:
  std::vector<std::unique_ptr<TFieldDesc>> items_;
};

}  // namespace calvora
