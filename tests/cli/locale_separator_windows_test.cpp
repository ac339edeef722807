#include <gtest/gtest.h>

#include "cli/locale_separator.h"

namespace quorvane::cli {
namespace {

// Windows' locale names give their separators; an unknown one gives '.'.
TEST(LocaleDecimalSeparator, FollowsWindowsLocales) {
  EXPECT_EQ(LocaleDecimalSeparator("en-US"), u'.');
  EXPECT_EQ(LocaleDecimalSeparator("de-DE"), u',');
  EXPECT_EQ(LocaleDecimalSeparator("fr-FR"), u',');
  EXPECT_EQ(LocaleDecimalSeparator("xx-NOWHERE"), u'.');
}

}  // namespace
}  // namespace quorvane::cli
