/*
 * Renders a stored byte string as escaped rich text, converting each byte on its own and marking
 * every language separator.
 */
#include "examples/gallery/StoredText.h"

#include "controls/Ansi.h"
#include "controls/VkEdit.h"

namespace calvora {

QString StoredText(const std::string& value) {
  QString shown;
  for (char c : value) {
    if (c == kLanguageSeparator)
      shown += QStringLiteral("<b style='color:#c00000'>&#x2021;</b>");
    else
      shown += AnsiToUnicode(std::string(1, c)).toHtmlEscaped();
  }
  // Empty input shows a placeholder word instead.
  return QStringLiteral("<tt>%1</tt>").arg(shown.isEmpty() ? QStringLiteral("(vuoto)") : shown);
}

}  // namespace calvora
