/*
 * Converts between byte strings and QString one character at a time, using the single-character
 * mappings of WideText.
 */
#include "controls/Ansi.h"

#include "dataaccess/WideText.h"

namespace calvora {

QString AnsiToUnicode(std::string_view bytes) {
  QString text(static_cast<qsizetype>(bytes.size()), Qt::Uninitialized);
  for (size_t i = 0; i < bytes.size(); ++i)
    text[static_cast<qsizetype>(i)] = QChar(AnsiCharToWide(static_cast<unsigned char>(bytes[i])));
  return text;
}

std::string UnicodeToAnsi(const QString& text) {
  return WideToAnsi(std::u16string_view(reinterpret_cast<const char16_t*>(text.utf16()),
                                        static_cast<size_t>(text.size())));
}

}  // namespace calvora
