#include "controls/VkLookup.h"

#include <utility>

#include "controls/VkEdit.h"

namespace calvora {
namespace {

LookupSearch& InstalledSearch() {
  static LookupSearch search;
  return search;
}

// Nothing to search yet: the locate or find-first in the lookup data set
// under the key of VkUtility, or a fresh query with FastRevalidate, goes
// here once query data sets exist.
bool BuiltInSearch(TVkEdit&) {
  return true;
}

}  // namespace

bool ValidateLookup(TVkEdit& edit) {
  if (!edit.HasKey()) return true;
  bool found = InstalledSearch() ? InstalledSearch()(edit) : BuiltInSearch(edit);
  edit.SetValid(found);
  return found;
}

LookupSearch SetLookupSearch(LookupSearch search) {
  return std::exchange(InstalledSearch(), std::move(search));
}

}  // namespace calvora
