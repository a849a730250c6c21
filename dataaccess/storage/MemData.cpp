// TData: field layout, record buffers and the record access.
#include "dataaccess/storage/MemData.h"

#include <cmath>
#include <cstring>

#include "dataaccess/WideText.h"
#include "dataaccess/storage/FilterExpr.h"
#include "dataaccess/storage/StorageErrors.h"
#include "platform/Bytes.h"
#include "platform/LocaleDate.h"

namespace calvora {

namespace {

constexpr const char* kModule = "MemData";

// Values are read and written with memcpy because offsets are running sums of sizes with no
// padding. A smallint followed by a float puts the float at offset 2.
template <typename T>
T Load(const char* at) {
  T v;
  std::memcpy(&v, at, sizeof v);
  return v;
}

template <typename T>
void Store(char* at, T v) {
  std::memcpy(at, &v, sizeof v);
}

// These kinds keep a pointer to a buffer in heap_, not a shared object, so they are
// reference-counted and freed through the heap.
bool IsHeapKind(uint16_t t) {
  return t == dtExtString || t == dtExtVarBytes || t == dtExtWideString;
}
// These kinds carry an object type, which ExpandField turns into child descriptors.
bool IsObjectTypeKind(uint16_t t) {
  return t == dtObject || t == dtReference || t == dtArray || t == dtTable;
}

// The value for an integer field of `bits` bits. A value beyond its range
// is refused: cut down it would be stored as another number, and a float
// beyond the range (or NaN) has no integer value at all.
int64_t IntegerValue(const TFieldDesc& field, const TVariant& value, int bits) {
  // For 16 bits, lo is -32768 and the accepted range is [-32768, 32768).
  const double lo = std::ldexp(-1.0, bits - 1);  // exact, as is -lo
  bool fits;
  int64_t result;
  if (value.GetKind() == TVariant::Kind::Integer || value.GetKind() == TVariant::Kind::Boolean) {
    result = value.AsInteger();
    // Integers and booleans are checked with shifts. A 64-bit field accepts any value of this
    // kind.
    fits = bits == 64 ||
           (result >= -(INT64_C(1) << (bits - 1)) && result < (INT64_C(1) << (bits - 1)));
  } else {
    // Floats are truncated toward zero: -32768.9 becomes -32768 and fits, while 32768.0 does not.
    // NaN fails both comparisons, so it is refused.
    double t = std::trunc(value.AsFloat());
    fits = t >= lo && t < -lo;
    result = fits ? static_cast<int64_t>(t) : 0;
  }
  if (!fits)
    throw EDAError("Value " + value.AsString() + " is out of range for field " + field.name + ".");
  return result;
}

}  // namespace

// Kinds whose record slot holds a pointer are marked as object kinds. Blob and memo are also
// recorded as byte or text blobs. The user's short date order is read once, here.
TData::TData() : objectKinds_(256, false), blobKinds_(256, kNoBlob) {
  for (uint16_t t : {dtBlob, dtMemo, dtVariant, dtExtString, dtExtVarBytes, dtExtWideString})
    objectKinds_[t] = true;
  blobKinds_[dtBlob] = kBytesBlob;
  blobKinds_[dtMemo] = kTextBlob;
  std::string order = UserShortDateOrder();
  std::memcpy(shortDate_.order, order.c_str(), 4);
}

TData::~TData() = default;

// A type beyond the table is no object kind unless AddObjectKind has grown the table to include
// it.
bool TData::IsObjectKind(uint16_t dataType) const {
  return dataType < objectKinds_.size() && objectKinds_[dataType];
}

void TData::AddObjectKind(uint16_t dataType) {
  if (dataType >= objectKinds_.size()) objectKinds_.resize(dataType + 1u, false);
  objectKinds_[dataType] = true;
}

bool TData::IsBlobKind(uint16_t dataType) const {
  return dataType < blobKinds_.size() && blobKinds_[dataType] != kNoBlob;
}

// A blob kind is also made an object kind, so records reserve a pointer for it and InitRecord,
// AddRefRecord and FreeRecord handle that pointer.
void TData::AddBlobKind(uint16_t dataType, bool text) {
  AddObjectKind(dataType);
  if (dataType >= blobKinds_.size()) blobKinds_.resize(dataType + 1u, kNoBlob);
  blobKinds_[dataType] = text ? kTextBlob : kBytesBlob;
}

// Gives the bytes a field takes in the data area: text gets a terminator (length 20 takes 21), var
// bytes get a 2-byte length prefix, and a wide string of length 10 takes 22. Every other kind
// takes one pointer.
uint16_t TData::DefaultDataSize(uint16_t dataType, uint16_t length) {
  switch (dataType) {
    case dtString:
      return static_cast<uint16_t>(length + 1);
    case dtSmallint:
    case dtBoolean:
      return 2;
    case dtInteger:
      return 4;
    case dtLargeint:
    case dtFloat:
    case dtDate:
    case dtTime:
    case dtDateTime:
      return 8;
    case dtBytes:
      return length;
    case dtVarBytes:
      return static_cast<uint16_t>(length + 2);
    case dtWideString:
      return static_cast<uint16_t>((length + 1) * 2);
    default:
      return sizeof(void*);
  }
}

// Adds a top-level field, whose short name and full name are the same.
TFieldDesc& TData::AddField(std::string name, uint16_t dataType, uint16_t length,
                            std::shared_ptr<TObjectType> objectType) {
  auto desc = std::make_unique<TFieldDesc>();
  desc->actualName = name;
  desc->name = std::move(name);
  desc->dataType = dataType;
  desc->length = length;
  desc->size = DefaultDataSize(dataType, length);
  desc->objectType = std::move(objectType);
  return fields_.Add(std::move(desc));
}

// Appends children after every descriptor already in the list. Each child takes no record bytes
// and reports its parent's null flag. The expanded flag makes a second call do nothing. The
// descriptors are owned through unique_ptr, so the references to parent and to each child stay
// valid while Add grows the list.
void TData::ExpandField(TFieldDesc& parent) {
  if (parent.expanded || !parent.objectType) return;
  parent.expanded = true;
  std::shared_ptr<TObjectType> type = parent.objectType;
  auto addChild = [&](const std::string& shortName, const std::string& fullName,
                      const TAttribute& attr) -> TFieldDesc& {
    auto desc = std::make_unique<TFieldDesc>();
    desc->actualName = shortName;
    desc->name = fullName;
    desc->dataType = attr.dataType;
    desc->length = attr.length;
    desc->size = 0;  // the value lives in the parent's object
    desc->parentField = &parent;
    desc->objectType = attr.objectType;
    return fields_.Add(std::move(desc));
  };
  std::vector<TFieldDesc*> children;
  if (type->dataType == dtObject || type->dataType == dtTable) {
    for (const TAttribute& attr : type->attributes) {
      // Only a child parent puts its own name in front, so the attributes of a top-level parent
      // keep their bare names.
      std::string full = parent.parentField ? parent.name + "." + attr.name : attr.name;
      children.push_back(&addChild(attr.name, full, attr));
    }
  } else if (!type->attributes.empty()) {
    // A collection gets one child per element, from its single element type, capped at
    // maxArrayElements_. A parent LINES of size 3 gets LINES[0], LINES[1] and LINES[2].
    int n = type->size;
    if (n > maxArrayElements_) n = maxArrayElements_;
    for (int i = 0; i < n; ++i) {
      std::string shortName = "[" + std::to_string(i) + "]";
      children.push_back(&addChild(shortName, parent.name + shortName, type->attributes[0]));
    }
  }
  // Object and array children are expanded only after all their siblings are added, so a parent's
  // direct children stay together in the list.
  for (TFieldDesc* child : children)
    if (child->dataType == dtObject || child->dataType == dtArray) ExpandField(*child);
}

// Must run after every AddField and before any record is made. Only the top-level descriptors
// present at the start are expanded; their children are appended behind them.
void TData::InitFields() {
  int topCount = fields_.Count();
  for (int i = 0; i < topCount; ++i) {
    TFieldDesc& f = fields_[i];
    if (IsObjectTypeKind(f.dataType) && f.parentField == nullptr) ExpandField(f);
  }
  uint32_t total = 0;
  hasObjectFields_ = false;
  hasBlobFields_ = false;
  for (int i = 0; i < fields_.Count(); ++i) {
    TFieldDesc& f = fields_[i];
    // Offsets follow list order. A size-0 child shares the offset of the next field. An integer
    // then a string of length 9 get offsets 0 and 4, dataSize_ 14 and recordSize_ 16, one null
    // byte per descriptor.
    f.offset = total;
    total += f.size;
    if (f.size > 0 && IsObjectKind(f.dataType)) hasObjectFields_ = true;
    if (f.size > 0 && IsBlobKind(f.dataType)) hasBlobFields_ = true;
  }
  dataSize_ = total;
  recordSize_ = total + static_cast<uint32_t>(fields_.Count());
  // laidOut_ is the number of descriptors that have offsets, and every record routine walks that
  // many.
  laidOut_ = fields_.Count();
}

void TData::InitRecord(char* rec, bool withBlobs) const {
  // The data area is zeroed only when zeroFill_ is set. The null bytes are always set to 1, so
  // every field starts null.
  if (zeroFill_) std::memset(rec, 0, dataSize_);
  std::memset(rec + dataSize_, 1, laidOut_);
  if (!hasObjectFields_) return;
  for (int i = 0; i < laidOut_; ++i) {
    const TFieldDesc& f = fields_[i];
    if (f.size == 0 || !IsObjectKind(f.dataType)) continue;
    char* at = rec + f.offset;
    TSharedObject* object = nullptr;
    if (IsBlobKind(f.dataType)) {
      if (withBlobs) object = new TBlob(false);
    } else if (f.dataType == dtVariant) {
      object = new TVariantObject();
    }
    // Every object slot gets a pointer, null where nothing is created, so the slot is defined even
    // without zero-fill. Blobs get a new TBlob only when withBlobs is set.
    Store<void*>(at, object);
  }
}

// After a byte copy, two records point at the same heap texts and objects, so each of those gains
// one reference.
void TData::AddRefRecord(char* rec) {
  if (!hasObjectFields_) return;
  for (int i = 0; i < laidOut_; ++i) {
    const TFieldDesc& f = fields_[i];
    if (f.size == 0 || !IsObjectKind(f.dataType) || f.parentField) continue;
    char* at = rec + f.offset;
    if (IsHeapKind(f.dataType)) {
      if (char* buf = Load<char*>(at)) heap_.AddRefStr(buf);
    } else if (auto* object = Load<TSharedObject*>(at)) {
      object->AddRef();
    }
  }
}

// A blob left alone when withBlobs is false keeps its pointer. Every other slot is set to null
// after freeing, so freeing twice finds nothing.
void TData::FreeFieldObject(const TFieldDesc& field, char* rec, bool withBlobs) {
  char* at = rec + field.offset;
  if (IsHeapKind(field.dataType)) {
    // After the heap was cleared the buffer is gone with its page.
    if (!heap_.Empty()) heap_.DisposeBuf(Load<char*>(at));
  } else if (IsBlobKind(field.dataType) && !withBlobs) {
    return;
  } else if (auto* object = Load<TSharedObject*>(at)) {
    object->Release();
  }
  Store<void*>(at, nullptr);
}

void TData::FreeRecord(char* rec, bool withBlobs) {
  if (!hasObjectFields_) return;
  for (int i = 0; i < laidOut_; ++i) {
    const TFieldDesc& f = fields_[i];
    if (f.size == 0 || !IsObjectKind(f.dataType) || f.parentField) continue;
    FreeFieldObject(f, rec, withBlobs);
  }
}

// Copies the data area and the null bytes together. Dest's old contents are overwritten without
// being released, so dest must hold nothing that still needs freeing.
void TData::CopyRecord(const char* src, char* dest) {
  std::memcpy(dest, src, recordSize_);
  AddRefRecord(dest);
}

bool TData::GetNull(const TFieldDesc& field, const char* rec) const {
  if (field.parentField) return GetNull(*field.parentField, rec);
  // The null byte sits after the data area at fieldNo minus 1. Field 1 of a 14-byte data area uses
  // byte 14. Children climb to their top ancestor's byte.
  return rec[dataSize_ + field.fieldNo - 1] != 0;
}

void TData::SetNull(const TFieldDesc& field, char* rec, bool isNull) {
  if (field.parentField) return;  // the object decides
  rec[dataSize_ + field.fieldNo - 1] = isNull ? 1 : 0;
  // Marking a blob null also clears its contents.
  if (isNull && IsBlobKind(field.dataType)) {
    if (auto* blob = Load<TBlob*>(rec + field.offset)) blob->Clear();
  }
}

// A blob slot left empty, for example by InitRecord without blobs, gets its TBlob here on first
// use.
TBlob* TData::GetBlob(const TFieldDesc& field, char* rec) {
  StorageAssert(IsBlobKind(field.dataType) && field.size > 0, kModule);
  char* at = rec + field.offset;
  auto* blob = Load<TBlob*>(at);
  if (!blob) {
    blob = new TBlob(false);
    Store(at, blob);
  }
  return blob;
}

void TData::EnableBlobChanges(char* rec) {
  ForEachBlob(rec, [](const TFieldDesc&, TBlob* blob) { blob->EnableCachedChange(); });
}

void TData::CancelBlobChanges(char* rec) {
  ForEachBlob(rec, [](const TFieldDesc&, TBlob* blob) { blob->CancelCachedChange(); });
}

// Returns null for children, for non-object kinds and for heap kinds, whose slots hold heap
// buffers rather than shared objects.
TSharedObject* TData::GetObject(const TFieldDesc& field, const char* rec) const {
  if (field.size == 0 || !IsObjectKind(field.dataType) || IsHeapKind(field.dataType))
    return nullptr;
  return Load<TSharedObject*>(rec + field.offset);
}

void TData::SetObject(const TFieldDesc& field, char* rec, TSharedObject* object) {
  StorageAssert(field.size > 0 && IsObjectKind(field.dataType) && !IsHeapKind(field.dataType),
                kModule);
  // The previous object is released and the new one is stored without AddRef, so the record takes
  // over the caller's reference.
  if (auto* old = Load<TSharedObject*>(rec + field.offset)) old->Release();
  Store(rec + field.offset, object);
}

TVariant TData::GetFieldValue(const TFieldDesc& field, const char* rec) const {
  if (field.size == 0 || GetNull(field, rec)) return TVariant();
  const char* at = rec + field.offset;
  switch (field.dataType) {
    case dtString:
      // Fixed text ends at the first NUL or at field.size bytes, whichever comes first.
      return TVariant::String(std::string(at, strnlen(at, field.size)));
    case dtExtString: {
      const char* buf = Load<const char*>(at);
      return TVariant::String(buf ? std::string(buf) : std::string());
    }
    case dtWideString:
    case dtExtWideString:
      return TVariant::String(WideToAnsi(GetFieldWide(field, rec)));
    case dtSmallint:
      return TVariant::Integer(Load<int16_t>(at));
    case dtInteger:
      return TVariant::Integer(Load<int32_t>(at));
    case dtLargeint:
      return TVariant::Integer(Load<int64_t>(at));
    case dtFloat:
      return TVariant::Float(Load<double>(at));
    case dtDate:
    case dtTime:
    case dtDateTime:
      return TVariant::DateTime(Load<double>(at));
    case dtBoolean:
      return TVariant::Boolean(Load<int16_t>(at) != 0);
    case dtBytes:
      return TVariant::Bytes(std::string(at, field.size));
    case dtVarBytes: {
      uint16_t n = Load<uint16_t>(at);
      // The stored length is held to the capacity: a field of size 12 yields at most 10 bytes.
      if (n > field.size - 2) n = static_cast<uint16_t>(field.size - 2);
      return TVariant::Bytes(std::string(at + 2, n));
    }
    case dtExtVarBytes: {
      const char* buf = Load<const char*>(at);
      if (!buf) return TVariant::Bytes(std::string());
      // A heap var-bytes buffer begins with a 2-byte length, followed by the bytes.
      return TVariant::Bytes(std::string(buf + 2, Load<uint16_t>(buf)));
    }
    case dtBlob:
    case dtMemo:
      return BlobValue(field, at);
    case dtVariant: {
      auto* object = Load<TVariantObject*>(at);
      return object ? object->value : TVariant();
    }
    default:
      // Blob kinds registered through AddBlobKind reach this branch. Any other unknown kind gives
      // null.
      return IsBlobKind(field.dataType) ? BlobValue(field, at) : TVariant();
  }
}

TVariant TData::BlobValue(const TFieldDesc& field, const char* at) const {
  auto* blob = Load<TBlob*>(at);
  std::string value = blob ? blob->AsString() : std::string();
  // A text blob kind yields a string variant; every other blob kind yields bytes.
  return blobKinds_[field.dataType] == kTextBlob ? TVariant::String(std::move(value))
                                                 : TVariant::Bytes(std::move(value));
}

void TData::PutFieldText(const TFieldDesc& field, char* rec, std::string_view text) {
  if (field.parentField) throw EDAError("Data type is not supported.");
  char* at = rec + field.offset;
  switch (field.dataType) {
    case dtString: {
      // A fixed field keeps what fits, like the column it mirrors.
      size_t n = text.size() < field.size ? text.size() : field.size - 1u;
      std::memcpy(at, text.data(), n);
      std::memset(at + n, 0, field.size - n);
      break;
    }
    case dtExtString:
      Store(at, heap_.ReplaceStr(Load<char*>(at), text));
      break;
    case dtWideString:
    case dtExtWideString:
      PutFieldWide(field, rec, AnsiToWide(text));
      return;
    default:
      // Non-text kinds go through PutFieldValue as a string variant. That path sets the null flag
      // itself, hence the return.
      PutFieldValue(field, rec, TVariant::String(std::string(text)));
      return;
  }
  SetNull(field, rec, false);
}

// Only fixed and heap strings give a view, into the record or into the heap. The view holds until
// the field is written or the record is freed. A false return sends callers to GetFieldValue.
bool TData::FieldTextView(const TFieldDesc& field, const char* rec, std::string_view& text) const {
  if (field.size == 0 || GetNull(field, rec)) return false;
  const char* at = rec + field.offset;
  if (field.dataType == dtString) {
    text = std::string_view(at, strnlen(at, field.size));
    return true;
  }
  if (field.dataType == dtExtString) {
    const char* buf = Load<const char*>(at);
    text = buf ? std::string_view(buf) : std::string_view();
    return true;
  }
  return false;
}

// Fills value only for numeric kinds. A large int64 may lose precision as a double above 2^53.
bool TData::FieldNumber(const TFieldDesc& field, const char* rec, double& value) const {
  if (field.size == 0 || GetNull(field, rec)) return false;
  const char* at = rec + field.offset;
  switch (field.dataType) {
    case dtSmallint:
      value = Load<int16_t>(at);
      return true;
    case dtInteger:
      value = Load<int32_t>(at);
      return true;
    case dtLargeint:
      value = static_cast<double>(Load<int64_t>(at));
      return true;
    case dtFloat:
      value = Load<double>(at);
      return true;
    default:
      return false;
  }
}

std::u16string TData::GetFieldWide(const TFieldDesc& field, const char* rec) const {
  if (field.size == 0 || GetNull(field, rec)) return std::u16string();
  const char* at = rec + field.offset;
  const char* chars = field.dataType == dtExtWideString ? Load<const char*>(at) : at;
  // Fixed wide text is read up to size/2 units. Heap wide text has no bound here and ends at its
  // zero unit.
  size_t limit = field.dataType == dtExtWideString ? SIZE_MAX : field.size / 2u;
  std::u16string text;
  // Read by copies: the record gives no alignment for 16-bit units.
  for (size_t i = 0; chars && i < limit; ++i) {
    char16_t c = Load<char16_t>(chars + 2 * i);
    if (c == 0) break;
    text.push_back(c);
  }
  return text;
}

void TData::PutFieldWide(const TFieldDesc& field, char* rec, std::u16string_view text) {
  StorageAssert(field.dataType == dtWideString || field.dataType == dtExtWideString, kModule);
  if (field.parentField) throw EDAError("Data type is not supported.");
  char* at = rec + field.offset;
  if (field.dataType == dtExtWideString) {
    // The new heap copy is made before the old buffer is disposed.
    char* buf = heap_.CopyWideStr(text);
    heap_.DisposeBuf(Load<char*>(at));
    Store(at, buf);
  } else {
    // Like a fixed text: what fits, and the terminator.
    size_t n = field.size / 2u - 1u;
    if (text.size() < n) n = text.size();
    std::memcpy(at, text.data(), n * 2);
    std::memset(at + n * 2, 0, field.size - n * 2);
  }
  SetNull(field, rec, false);
}

void TData::PutFieldValue(const TFieldDesc& field, char* rec, const TVariant& value) {
  // A null value only sets the null flag. For a child, SetNull ignores it, so no error is raised.
  if (value.IsNull()) {
    SetNull(field, rec, true);
    return;
  }
  // An attribute's value lives in its parent's object, not in the record.
  if (field.parentField) throw EDAError("Data type is not supported.");
  char* at = rec + field.offset;
  switch (field.dataType) {
    case dtString:
    case dtExtString:
    case dtWideString:
    case dtExtWideString:
      PutFieldText(field, rec, value.IsText() ? value.Text() : value.AsString());
      return;
    case dtSmallint:
      Store(at, static_cast<int16_t>(IntegerValue(field, value, 16)));
      break;
    case dtInteger:
      Store(at, static_cast<int32_t>(IntegerValue(field, value, 32)));
      break;
    case dtLargeint:
      Store(at, IntegerValue(field, value, 64));
      break;
    case dtFloat:
    case dtDate:
    case dtTime:
    case dtDateTime:
      Store(at, value.AsFloat());
      break;
    case dtBoolean:
      Store(at, static_cast<int16_t>(value.AsBoolean() ? 1 : 0));
      break;
    case dtBytes: {
      std::string bytes = value.AsString();
      size_t n = bytes.size() < field.size ? bytes.size() : field.size;
      std::memcpy(at, bytes.data(), n);
      std::memset(at + n, 0, field.size - n);
      break;
    }
    case dtVarBytes: {
      std::string bytes = value.AsString();
      uint16_t n =
          static_cast<uint16_t>(bytes.size() < field.size - 2u ? bytes.size() : field.size - 2u);
      Store(at, n);
      std::memcpy(at + 2, bytes.data(), n);
      break;
    }
    case dtExtVarBytes: {
      std::string bytes = value.AsString();
      // Capped at 65535 bytes, so the length fits its 2-byte prefix. The new buffer is filled
      // before the old one is disposed.
      if (bytes.size() > UINT16_MAX) bytes.resize(UINT16_MAX);
      char* buf = heap_.GetBuf(static_cast<int64_t>(bytes.size()) + 2);
      Store(buf, static_cast<uint16_t>(bytes.size()));
      std::memcpy(buf + 2, bytes.data(), bytes.size());
      heap_.DisposeBuf(Load<char*>(at));
      Store(at, buf);
      break;
    }
    case dtBlob:
    case dtMemo:
      GetBlob(field, rec)->SetAsString(value.AsString());
      break;
    case dtVariant: {
      auto* object = Load<TVariantObject*>(at);
      // The variant object is created on first write if InitRecord left none.
      if (!object) {
        object = new TVariantObject();
        Store(at, object);
      }
      object->value = value;
      break;
    }
    default:
      // Unknown kinds raise unless they were registered as blob kinds.
      if (!IsBlobKind(field.dataType)) throw EDAError("Data type is not supported.");
      GetBlob(field, rec)->SetAsString(value.AsString());
  }
  SetNull(field, rec, false);
}

void TData::SetFilterText(std::string_view text) {
  // The old filter is dropped first, so blank text or a parse error leaves no filter at all.
  filter_.reset();
  std::string_view trimmed = TrimView(text);
  if (trimmed.empty()) return;
  auto filter = std::make_unique<TFilterExpr>(*this);
  filter->Parse(trimmed);  // raises, leaving no filter
  filter_ = std::move(filter);
}

bool TData::HasFilter() const {
  return filter_ != nullptr;
}

bool TData::FilterRecord(const char* rec) const {
  // With no filter, every record passes.
  return !filter_ || filter_->Eval(rec);
}

}  // namespace calvora
