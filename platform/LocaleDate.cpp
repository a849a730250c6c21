/*
 * Finds the order of day, month and year in the user's short date format. Windows supplies a
 * picture such as "dd/MM/yyyy" from the user's locale. POSIX reads the D_FMT strftime format of
 * the user's LC_TIME locale. Both go through ShortDateOrderOf.
 */
#include "platform/LocaleDate.h"

#ifdef _WIN32
#include <windows.h>
#else
#include <langinfo.h>
#include <locale.h>
#endif

namespace calvora {

// Each part counts only at its first appearance, so "dd/MM/yyyy" gives D, M, Y, which is "DMY",
// and "%Y-%m-%d" gives "YMD". Text outside the letters, such as separators, is skipped.
std::string ShortDateOrderOf(const std::string& format) {
  std::string order;
  for (size_t i = 0; i < format.size(); ++i) {
    char c = format[i];
    char part = 0;
    if (c == '%' && i + 1 < format.size()) {
      char conversion = format[++i];
      if (conversion == 'd' || conversion == 'e') part = 'D';
      if (conversion == 'm') part = 'M';
      if (conversion == 'y' || conversion == 'Y') part = 'Y';
      // %D and %F stand for whole dates, so they decide the order at once.
      if (conversion == 'D') return "MDY";  // %D is %m/%d/%y
      if (conversion == 'F') return "YMD";  // %F is %Y-%m-%d
    } else if (c == 'd' || c == 'D') {
      part = 'D';
    } else if (c == 'M' || c == 'm') {
      part = 'M';
    } else if (c == 'y' || c == 'Y') {
      part = 'Y';
    }
    if (part && order.find(part) == std::string::npos) order += part;
  }
  // A format naming fewer than three parts, such as "%m/%y", falls back to "DMY".
  return order.size() == 3 ? order : "DMY";
}

std::string UserShortDateOrder() {
#ifdef _WIN32
  char buf[80] = {};
  if (GetLocaleInfoA(LOCALE_USER_DEFAULT, LOCALE_SSHORTDATE, buf, sizeof buf) > 0)
    return ShortDateOrderOf(buf);
  return "DMY";
#else
  locale_t loc = newlocale(LC_TIME_MASK, "", static_cast<locale_t>(0));
  // If the user's locale cannot be created, the order is taken as "MDY".
  if (loc == static_cast<locale_t>(0)) return ShortDateOrderOf("%m/%d/%y");
  // The text from nl_langinfo_l belongs to the locale, so it is copied before freelocale.
  std::string format = nl_langinfo_l(D_FMT, loc);
  freelocale(loc);
  return ShortDateOrderOf(format);
#endif
}

}  // namespace calvora
