// Conversion between the Windows-1252 bytes that controls exchange with data
// sets and the Unicode text that widgets show. Lives at the widget edge only.
#pragma once

#include <QString>
#include <string>
#include <string_view>

namespace calvora {

// Every byte maps to one character; the five bytes that Windows-1252 leaves
// undefined map to the C1 control of the same value, as Windows does.
QString AnsiToUnicode(std::string_view bytes);

// Characters without a Windows-1252 byte become '?'.
std::string UnicodeToAnsi(const QString& text);

}  // namespace calvora
