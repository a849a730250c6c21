/*
 * Keeps a record's field descriptors in list order. Add appends a descriptor and numbers it.
 * FindField scans the list for a full name, upper-casing ASCII letters only, so accented letters
 * must match exactly.
 */
#include "dataaccess/storage/FieldDesc.h"

namespace calvora {

namespace {
char Upper(char c) {
  return c >= 'a' && c <= 'z' ? static_cast<char>(c - 32) : c;
}

bool SameText(std::string_view a, std::string_view b) {
  if (a.size() != b.size()) return false;
  for (size_t i = 0; i < a.size(); ++i)
    if (Upper(a[i]) != Upper(b[i])) return false;
  return true;
}
}  // namespace

TFieldDesc& TFieldDescs::Add(std::unique_ptr<TFieldDesc> desc) {
  items_.push_back(std::move(desc));
  TFieldDesc& added = *items_.back();
  // Count is read after the push, so numbering starts at 1. GetNull turns that number into the
  // index of the field's null byte.
  added.fieldNo = Count();
  return added;
}

TFieldDesc* TFieldDescs::FindField(std::string_view name) const {
  for (const auto& desc : items_)
    if (SameText(desc->name, name)) return desc.get();
  return nullptr;
}

}  // namespace calvora
