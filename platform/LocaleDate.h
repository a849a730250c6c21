// The order of day, month and year in the user's short date format, read from
// the user's regional settings ("DMY", "MDY" or "YMD").
#pragma once

#include <string>

namespace calvora {

std::string UserShortDateOrder();

// Turns a strftime-style format ("%d/%m/%Y") or a picture ("dd/MM/yyyy") into
// the order of its parts; "DMY" when the format names no complete order.
std::string ShortDateOrderOf(const std::string& format);

}  // namespace calvora
