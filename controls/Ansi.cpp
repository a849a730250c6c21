#include "controls/Ansi.h"

#include "dataaccess/WideText.h"

namespace calvora {

QString AnsiToUnicode(std::string_view bytes) {
  std::u16string wide = AnsiToWide(bytes);
  return QString::fromUtf16(wide.data(), static_cast<qsizetype>(wide.size()));
}

std::string UnicodeToAnsi(const QString& text) {
  return WideToAnsi(std::u16string_view(reinterpret_cast<const char16_t*>(text.utf16()),
                                        static_cast<size_t>(text.size())));
}

}  // namespace calvora
