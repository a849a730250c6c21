// Oracle's NUMBER in its internal form, the bytes of external types 2 and
// 6, made from and read into exact decimal text.
//
// Layout: one exponent byte, then up to 20 base-100 digits, most
// significant first. Positive: exponent byte 0xC1 + e, digits d + 1.
// Negative: exponent byte 0x3E - e, digits 101 - d, and a closing byte 102
// when there are fewer than 20 digits. Zero is the single byte 0x80. The
// value is the sum of d[k] * 100^(e - k).
#pragma once

#include <string>
#include <string_view>

namespace calvora::standin {

// |canonical| is a canonical decimal text; more than 40 significant digits
// are rounded. A number too large for NUMBER fails with ORA-01426; one too
// small to show becomes 0.
std::string EncodeNumber(std::string_view canonical);
// The canonical decimal text of 1 to 21 NUMBER bytes; ORA-01722 for bytes
// that are no NUMBER.
std::string DecodeNumber(std::string_view bytes);

}  // namespace calvora::standin
