/*
 * Checks how ShortDateOrderOf reduces strftime-style or letter-style date formats to a
 * three-letter order, falling back to DMY when no date field is named.
 */
#include "platform/LocaleDate.h"

#include <gtest/gtest.h>

namespace calvora {
namespace {

TEST(LocaleDateTest, OrderOfFormats) {
  struct Case {
    const char* format;
    const char* order;
  };
  // %D stands for month/day/year and %F for year-month-day, so their orders come from those
  // expansions.
  const Case cases[] = {
      {"%d/%m/%Y", "DMY"},   {"%m/%d/%y", "MDY"}, {"%Y-%m-%d", "YMD"},   {"%D", "MDY"},
      {"%F", "YMD"},         {"%e.%m.%Y", "DMY"}, {"dd/MM/yyyy", "DMY"}, {"M/d/yyyy", "MDY"},
      {"yyyy-MM-dd", "YMD"}, {"", "DMY"},         {"%H:%M", "DMY"},
  };
  for (const Case& c : cases)
    EXPECT_EQ(ShortDateOrderOf(c.format), c.order) << c.format;
  std::string user = UserShortDateOrder();
  // Only the length is checked, since the user's order depends on the machine's locale.
  EXPECT_EQ(user.size(), 3u);
}

}  // namespace
}  // namespace calvora
