// The built program as scripts run it: exit statuses and which stream gets what.
#include <fcntl.h>
#include <gtest/gtest.h>
#include <unistd.h>

#include <chrono>
#include <csignal>
#include <sstream>
#include <string>
#include <thread>
#include <vector>

#include "tests/cli/cli_test_support.h"

namespace quorvane::cli {
namespace {

using testing::GoldenRuns;
using testing::Lines;
using testing::ProcessResult;
using testing::RunBinary;
using testing::StateFileText;
using testing::WriteTempFile;

TEST(QuorvaneCli, FinishedRunExitsZero) {
  const ProcessResult run = RunBinary({"--seed", "42", "--end-time", "10"});
  EXPECT_EQ(run.status, 0);
  EXPECT_EQ(Lines(run.out).size(), 33u);
  EXPECT_EQ(Lines(run.out)[3], "  661.00000");
  EXPECT_EQ(run.err, "");
}

TEST(QuorvaneCli, CollidedRunExitsOne) {
  const std::string state = WriteTempFile(StateFileText(GoldenRuns()[3]["initial"]));
  const ProcessResult run = RunBinary({"--state=" + state, "--constant", "3"});
  EXPECT_EQ(run.status, 1);
  EXPECT_EQ(Lines(run.out).size(), 16u);
  EXPECT_EQ(run.err, "天体碰撞!\n");
}

TEST(QuorvaneCli, ClockSeededRunNamesItsSeed) {
  const ProcessResult run = RunBinary({});
  EXPECT_EQ(run.status, 0);
  EXPECT_EQ(Lines(run.out).size(), 33u);
  ASSERT_TRUE(run.err.starts_with("seed ")) << run.err;
  const std::string seed = run.err.substr(5, run.err.size() - 6);
  EXPECT_EQ(RunBinary({"--seed", seed}).out, run.out);
}

struct Refusal {
  const char* name;
  std::vector<std::string> args;
  std::string err_start;
};

class RefusedRun : public ::testing::TestWithParam<Refusal> {};

// A refused constant, a wrong command line or an unusable state file: status
// 2, one line on standard error, nothing on standard output.
INSTANTIATE_TEST_SUITE_P(
    Refusals, RefusedRun,
    ::testing::Values(
        Refusal{"Constant", {"--constant=21"}, "quorvane-cli: constant '21' refused: above 20"},
        Refusal{"UnknownOption", {"--bogus"}, "quorvane-cli: unknown option"},
        Refusal{"SeedOutOfRange", {"--seed", "4294967296"}, "quorvane-cli: --seed:"},
        Refusal{"StateDirectory", {"--state", "/"}, "quorvane-cli: /: "},
        Refusal{"StateDevice", {"--state", "/dev/zero"}, "quorvane-cli: /dev/zero: "}),
    [](const auto& info) { return info.param.name; });

TEST_P(RefusedRun, ExitsTwoWithOneLine) {
  const ProcessResult run = RunBinary(GetParam().args);
  EXPECT_EQ(run.status, 2);
  EXPECT_EQ(run.out, "");
  EXPECT_TRUE(run.err.starts_with(GetParam().err_start)) << run.err;
  EXPECT_EQ(Lines(run.err).size(), 1u) << run.err;
}

// Standard output on a full device of the test's own.
TEST(QuorvaneCli, FullOutputIsNotASuccess) {
  const std::string full = testing::MakeCharacterDevice(testing::MakeTempDirectory(), "full", 1, 7);
  if (full.empty()) {
    GTEST_SKIP() << "making a device node needs root";
  }
  const ProcessResult run = RunBinary({"--seed", "1"}, {"LC_ALL=C"}, full);
  EXPECT_EQ(run.status, 2);
  EXPECT_EQ(run.err, "quorvane-cli: cannot write to standard output: No space left on device\n");
}

// Ctrl+C stops an ensemble that would run for minutes: the runs that
// completed are summed up, and the status is 130.
TEST(QuorvaneCli, InterruptedEnsembleSumsUpAndExits130) {
  const ProcessResult run = testing::RunBinaryInterrupted(
      {"--runs", "1000000", "--end-time", "10", "--seed", "1"}, std::chrono::milliseconds(500));
  EXPECT_EQ(run.status, 130);
  EXPECT_EQ(run.err, "");
  const std::vector<std::string> lines = Lines(run.out);
  ASSERT_EQ(lines.size(), 6u) << run.out;
  EXPECT_TRUE(lines[0].starts_with("runs: ")) << lines[0];
  EXPECT_TRUE(lines[0].ends_with(" of 1000000 (seeds 1 to 1000000, interrupted)")) << lines[0];
}

// A closed standard descriptor is never taken by an output file, where the
// "seed N" line or the report would land. Without standard output the
// report cannot be written: the run is refused before it starts.
TEST(QuorvaneCli, ClosedStandardDescriptorsStayOutOfTheFiles) {
  for (const int closed : {1, 2}) {
    SCOPED_TRACE(closed);
    const std::string directory = testing::MakeTempDirectory();
    const ProcessResult run =
        testing::StartedBinary({"--trajectory", directory + "t.csv"}, {"LC_ALL=C"}, "", {closed})
            .Wait();
    if (closed == 1) {
      EXPECT_EQ(run.status, 2);
      EXPECT_EQ(run.err, "quorvane-cli: standard output is closed\n");
      EXPECT_TRUE(testing::DirectoryEntries(directory).empty());
    } else {
      EXPECT_EQ(run.status, 0);
      EXPECT_EQ(Lines(testing::ReadWholeFile(directory + "t.csv")).size(), 1u + 101u);
    }
  }
}

// The peak resident memory (VmHWM) of a process, and the processor time it
// has used, in clock ticks; -1 when unknown.
struct ProcessUse {
  long peak_kilobytes = -1;
  long ticks = -1;
};
ProcessUse UseOf(pid_t pid) {
  ProcessUse use;
  const std::string proc = "/proc/" + std::to_string(pid) + "/";
  const std::string status = testing::ReadWholeFile(proc + "status");
  if (const std::size_t at = status.find("VmHWM:"); at != std::string::npos) {
    use.peak_kilobytes = std::stol(status.substr(at + 6));
  }
  // utime and stime, the 14th and 15th fields, after the command's ")".
  std::istringstream fields(testing::ReadWholeFile(proc + "stat")
                                .substr(testing::ReadWholeFile(proc + "stat").rfind(')') + 2));
  std::string field;
  long utime = 0;
  long stime = 0;
  for (int i = 3; i <= 15 && fields >> field; ++i) {
    if (i == 14) utime = std::stol(field);
    if (i == 15) stime = std::stol(field);
  }
  use.ticks = utime + stime;
  return use;
}

// A million runs as JSON lines into a reader that pauses: the program waits
// for it instead of piling runs up. A generous bound: under 64 MB, and
// hardly any processor time while the reader pauses (two threads running on
// would take two seconds of it a second).
TEST(QuorvaneCli, EnsembleWaitsForAPausedReader) {
  int ends[2];
  ASSERT_EQ(::pipe2(ends, O_CLOEXEC), 0);
  testing::Launch launch;
  launch.descriptors = {{1, ends[1]}};
  testing::StartedBinary binary({"--runs", "1000000", "--seed", "1", "--format", "jsonl"}, launch);
  ::close(ends[1]);
  // The pipe fills within a fraction of a second; then the reader pauses.
  std::this_thread::sleep_for(std::chrono::milliseconds(1500));
  const ProcessUse paused = UseOf(binary.pid());
  std::this_thread::sleep_for(std::chrono::seconds(1));
  const ProcessUse later = UseOf(binary.pid());
  ASSERT_GE(paused.ticks, 0);
  EXPECT_LT(later.ticks - paused.ticks, ::sysconf(_SC_CLK_TCK) / 2);
  EXPECT_LT(later.peak_kilobytes, 64 * 1024);
  // Reading on, the lines come in seed order.
  char buffer[4096];
  std::string text;
  while (text.size() < 100000) {
    const ssize_t got = ::read(ends[0], buffer, sizeof buffer);
    ASSERT_GT(got, 0);
    text.append(buffer, static_cast<std::size_t>(got));
  }
  ::close(ends[0]);
  EXPECT_TRUE(text.starts_with("{\"seed\":1,")) << text.substr(0, 100);
  binary.Send(SIGTERM);
  binary.Wait(std::chrono::seconds(10));
}

TEST(QuorvaneCli, TrajectoryFileAppearsWhole) {
  const std::string directory = testing::MakeTempDirectory();
  const ProcessResult run =
      RunBinary({"--seed", "3", "--end-time", "10", "--trajectory", directory + "t.csv"});
  EXPECT_EQ(run.status, 0);
  EXPECT_EQ(Lines(testing::ReadWholeFile(directory + "t.csv")).size(), 1u + 1001u);
  EXPECT_EQ(testing::DirectoryEntries(directory), std::vector<std::string>{"t.csv"});
}

}  // namespace
}  // namespace quorvane::cli
