// The built quorvane-cli.exe as Windows starts it: the command line in
// UTF-16, UTF-8 text where it is redirected, statuses. (Ctrl+C, which needs
// a console, is tried by scripts/test-windows.)
#include <gtest/gtest.h>
#include <windows.h>

#include <string>
#include <vector>

#include "files/windows_files.h"
#include "tests/cli/cli_test_support.h"

namespace quorvane::cli {
namespace {

using testing::GoldenRuns;
using testing::Launch;
using testing::Lines;
using testing::ProcessResult;
using testing::RunBinary;
using testing::RunInProcess;
using testing::StateFileText;

// Arguments outside any code page reach the program whole: a state file
// whose name has them runs as it does in-process, and its notice and the
// refusal's line arrive as UTF-8 where standard error is a file.
TEST(QuorvaneCliExe, ReadsTheWideCommandLine) {
  const std::string directory = testing::MakeTempDirectory();
  const std::string state = directory + "Ωμέγα 状態 \xF0\x9F\x98\x80.txt";
  const std::string text = StateFileText(GoldenRuns()[3]["initial"]);
  const HANDLE file = CreateFileW(files::windows::SystemPath(state).c_str(), GENERIC_WRITE, 0,
                                  nullptr, CREATE_NEW, FILE_ATTRIBUTE_NORMAL, nullptr);
  ASSERT_NE(file, INVALID_HANDLE_VALUE);
  DWORD written = 0;
  WriteFile(file, text.data(), static_cast<DWORD>(text.size()), &written, nullptr);
  CloseHandle(file);

  const std::vector<std::string> args = {"--state", state, "--constant", "3", "--format", "json"};
  const ProcessResult run = RunBinary(args);
  EXPECT_EQ(run.status, kExitCollided);
  EXPECT_EQ(run.out, RunInProcess(args).out);
  EXPECT_EQ(run.err, "天体碰撞!\n");

  const ProcessResult refused = RunBinary({"--constant", "２０"});
  EXPECT_EQ(refused.status, kExitRefused);
  EXPECT_EQ(refused.err, RunInProcess({"--constant", "２０"}).err);
  EXPECT_EQ(refused.err, "quorvane-cli: constant '２０' refused: not a number (数据错误!)\n");
}

// The same report and JSON, line for line ("\n", not "\r\n"), as in-process.
TEST(QuorvaneCliExe, PrintsWhatTheRunPrints) {
  for (const std::vector<std::string>& args :
       {std::vector<std::string>{"--seed", "42", "--end-time", "10"},
        std::vector<std::string>{"--seed", "42", "--end-time", "10", "--format", "json"},
        std::vector<std::string>{"--seed", "1", "--runs", "30", "--format", "jsonl"}}) {
    const ProcessResult run = RunBinary(args);
    EXPECT_EQ(run.status, kExitFinished);
    EXPECT_EQ(run.out, RunInProcess(args).out);
    EXPECT_EQ(run.out.find('\r'), std::string::npos);
  }
}

// This build has no plot module: --plot says so in one line.
TEST(QuorvaneCliExe, PlotSaysThisBuildHasNone) {
  const std::string directory = testing::MakeTempDirectory();
  const ProcessResult run = RunBinary({"--seed", "1", "--plot", directory + "p.svg"});
  EXPECT_EQ(run.status, kExitRefused);
  EXPECT_EQ(run.out, "");
  EXPECT_EQ(run.err, "quorvane-cli: --plot: this build for Windows draws no plots\n");
  EXPECT_TRUE(testing::DirectoryEntries(directory).empty());
}

// A missing standard output refuses a run, as a closed one does on Linux.
TEST(QuorvaneCliExe, MissingStandardOutputRefusesTheRun) {
  Launch launch;
  launch.closed = {1};
  const ProcessResult run = RunBinary({"--seed", "1"}, launch);
  EXPECT_EQ(run.status, kExitRefused);
  EXPECT_EQ(run.err, "quorvane-cli: standard output is closed\n");
}

}  // namespace
}  // namespace quorvane::cli
