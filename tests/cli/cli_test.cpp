/*
 * Checks the command line in-process through RunInProcess. A parameterized suite feeds it bad
 * command lines and expects status kExitRefused, empty standard output and one exact error line. A
 * plain test checks --help and --version. The lambda given to INSTANTIATE_TEST_SUITE_P names each
 * case's test after its UsageError.
 */
#include "cli/cli.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "tests/cli/cli_test_support.h"

namespace quorvane::cli::testing {
namespace {

// One bad command line. name becomes the test's suffix, so it must be a valid and unique
// identifier. err is the whole expected standard error, newline included.
struct UsageError {
  const char* name;
  std::vector<std::string> args;
  std::string err;
};

class UsageErrorRun : public ::testing::TestWithParam<UsageError> {};

// One line on standard error naming the option or the file and line, status 2,
// nothing on standard output.
INSTANTIATE_TEST_SUITE_P(
    CommandLines, UsageErrorRun,
    ::testing::Values(
        UsageError{
            "UnknownOption", {"--bogus"}, "quorvane-cli: unknown option '--bogus' (see --help)\n"},
        UsageError{"EndTimeOutOfRange",
                   {"--end-time", "11", "--constant", "21"},
                   "quorvane-cli: --end-time: '11' is not a whole number from 1 to 10 (see "
                   "--help)\n"},
        UsageError{
            "MissingStateFile",
            {"--state", "/nonexistent/state.txt"},
            "quorvane-cli: /nonexistent/state.txt: cannot open: No such file or directory\n"},
        UsageError{"OddStateFileName",
                   {"--state", "/nonexistent/a\nb"},
                   "quorvane-cli: '/nonexistent/a\\nb': cannot open: No such file or directory\n"}),
    [](const auto& info) { return info.param.name; });

TEST_P(UsageErrorRun, GivesOneLineAndStatusTwo) {
  const CliRun run = RunInProcess(GetParam().args);
  EXPECT_EQ(run.status, kExitRefused);
  EXPECT_EQ(run.out, "");
  EXPECT_EQ(run.err, GetParam().err);
}

// For --version only standard output is compared; its status and standard error are left
// unchecked.
TEST(RunCli, HelpAndVersion) {
  const CliRun help = RunInProcess({"--help"});
  EXPECT_EQ(help.status, 0);
  EXPECT_TRUE(help.out.starts_with("Usage: quorvane-cli [OPTION]...\n"));
  EXPECT_EQ(help.err, "");
  EXPECT_EQ(RunInProcess({"--version"}).out, "quorvane-cli 1.0.0.0\n");
}

}  // namespace
}  // namespace quorvane::cli::testing
