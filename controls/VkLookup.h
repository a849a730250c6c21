// The lookup check of TVkEdit: whether the edit's text, together with the
// values of its master chain, is a key of its lookup data set. The outcome
// goes to Valid, to the caption of ShowLabel and, through the edit, to its
// background colour; a key that is not found is never an error.
#pragma once

#include <functional>

namespace calvora {

class TVkEdit;

// Returns true and changes nothing when the edit has no key field.
// Otherwise runs the search, sets the edit's Valid to the outcome and
// returns it.
bool ValidateLookup(TVkEdit& edit);

// The search itself, for an edit that has a key field. The built-in one
// locates the key in the lookup data set (or finds it under the edit's
// filter), or with FastRevalidate asks a fresh query on the lookup query's
// session whether any row matches. Installing another one (a test double,
// or a program's own) returns the previous; an empty function restores the
// built-in one.
using LookupSearch = std::function<bool(TVkEdit& edit)>;
LookupSearch SetLookupSearch(LookupSearch search);

}  // namespace calvora
