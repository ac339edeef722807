#include "cli/locale_separator.h"

#include <gtest/gtest.h>

#include <cstdlib>
#include <filesystem>
#include <string>

#include "tests/cli/cli_test_support.h"

namespace quorvane::cli {
namespace {

TEST(LocaleDecimalSeparator, IsAPointWhereTheLocaleGivesNoOther) {
  EXPECT_EQ(LocaleDecimalSeparator("C"), u'.');
  EXPECT_EQ(LocaleDecimalSeparator("POSIX"), u'.');
  EXPECT_EQ(LocaleDecimalSeparator("C.UTF-8"), u'.');
  EXPECT_EQ(LocaleDecimalSeparator("xx_NOWHERE.UTF-8"), u'.');
}

// Compiles the Pashto (Afghanistan) locale, whose decimal separator is the
// Arabic decimal separator U+066B, into a private directory; an empty result
// when the system lacks localedef or the locale's source.
std::string CompileArabicSeparatorLocale() {
  const std::string directory = ::testing::TempDir() + "quorvane-cli-locales";
  std::filesystem::create_directories(directory);
  const std::string command = "localedef -i ps_AF -f UTF-8 '" + directory + "/ps_AF.UTF-8' >'" +
                              directory + "/localedef.log' 2>&1";
  // localedef reports warnings by its status too: what counts is the locale.
  [[maybe_unused]] const int status = std::system(command.c_str());
  return std::filesystem::exists(directory + "/ps_AF.UTF-8/LC_NUMERIC") ? directory : "";
}

// Both the reader and the program's default follow the user's locale, here
// named through the environment as a user's session would.
TEST(LocaleDecimalSeparator, FollowsTheUsersLocale) {
  const std::string locales = CompileArabicSeparatorLocale();
  if (locales.empty()) {
    GTEST_SKIP() << "localedef or the ps_AF locale source is missing";
  }
  setenv("LOCPATH", locales.c_str(), 1);
  const char16_t separator = LocaleDecimalSeparator("ps_AF.UTF-8");
  unsetenv("LOCPATH");
  EXPECT_EQ(separator, u'\u066B');

  const testing::ProcessResult run =
      testing::RunBinary({"--seed", "7"}, {"LOCPATH=" + locales, "LC_ALL=ps_AF.UTF-8"});
  EXPECT_EQ(run.status, 0);
  const std::vector<std::string> lines = testing::Lines(run.out);
  ASSERT_EQ(lines.size(), 33u);
  EXPECT_TRUE(lines[3].ends_with("٫00000")) << lines[3];
}

}  // namespace
}  // namespace quorvane::cli
