// The built program ends promptly on SIGINT, SIGTERM and SIGHUP, wherever it
// waits, with status 128 + the signal and no temporary file left behind.
#include <fcntl.h>
#include <gtest/gtest.h>
#include <sys/ioctl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <chrono>
#include <csignal>
#include <functional>
#include <nlohmann/json.hpp>
#include <string>
#include <thread>
#include <tuple>
#include <vector>

#include "tests/cli/cli_test_support.h"

namespace quorvane::cli {
namespace {

using testing::ProcessResult;
using testing::StartedBinary;

// Generous: the program must end, not end fast.
constexpr std::chrono::seconds kDeadline{10};

// Waits, as long as the program runs and at most the deadline, for `ready`.
bool WaitUntil(const StartedBinary& binary, const std::function<bool()>& ready) {
  const auto end = std::chrono::steady_clock::now() + kDeadline;
  while (!ready()) {
    if (!binary.Running() || std::chrono::steady_clock::now() > end) {
      return false;
    }
    std::this_thread::sleep_for(std::chrono::milliseconds(5));
  }
  return true;
}

// The bytes waiting in the pipe that `descriptor` reads.
int Unread(int descriptor) {
  int bytes = 0;
  return ::ioctl(descriptor, FIONREAD, &bytes) == 0 ? bytes : 0;
}

// A situation the program is stopped in: it is started and brought there by
// `start` (which returns false if it never got there); `check` then looks at
// the result and the folder.
struct Situation {
  const char* name;
  std::function<bool(const std::string& dir, std::unique_ptr<StartedBinary>& binary, int& fd)>
      start;
  std::function<void(const std::string& dir, const ProcessResult& result)> check;
};

const Situation kSituations[] = {
    // Reading a state file from a FIFO whose writer sends nothing.
    {"ReadingAStateFileFromAFifo",
     [](const std::string& dir, std::unique_ptr<StartedBinary>& binary, int& fd) {
       const std::string fifo = dir + "state";
       ::mkfifo(fifo.c_str(), 0600);
       binary = std::make_unique<StartedBinary>(
           std::vector<std::string>{"--state", fifo, "--trajectory", dir + "t.csv"});
       // A writer can open the FIFO once the program opened it to read.
       return WaitUntil(*binary, [&] {
         fd = ::open(fifo.c_str(), O_WRONLY | O_NONBLOCK | O_CLOEXEC);
         return fd >= 0;
       });
     },
     [](const std::string& dir, const ProcessResult& result) {
       EXPECT_EQ(result.out, "");
       EXPECT_EQ(testing::DirectoryEntries(dir), std::vector<std::string>{"state"});
     }},
    // Writing a long trajectory into a FIFO that nobody reads, with a plot's
    // temporary file open beside.
    {"WritingToAFifoNobodyReads",
     [](const std::string& dir, std::unique_ptr<StartedBinary>& binary, int& fd) {
       const std::string fifo = dir + "t.fifo";
       ::mkfifo(fifo.c_str(), 0600);
       fd = ::open(fifo.c_str(), O_RDONLY | O_NONBLOCK | O_CLOEXEC);
       binary = std::make_unique<StartedBinary>(std::vector<std::string>{
           "--seed", "1", "--end-time", "10", "--trajectory", fifo, "--every", "1",
           "--with-velocities", "--exact", "--plot", dir + "p.svg"});
       return WaitUntil(*binary, [&] { return Unread(fd) >= 32768; });
     },
     // The report went out before the FIFO was written: standard output
     // comes first. The plot was never put in place.
     [](const std::string& dir, const ProcessResult&) {
       EXPECT_EQ(testing::DirectoryEntries(dir), std::vector<std::string>{"t.fifo"});
     }},
    // An ensemble whose standard output is a pipe that nobody reads.
    {"EnsembleWritingToAPipeNobodyReads",
     [](const std::string& dir, std::unique_ptr<StartedBinary>& binary, int& fd) {
       const std::string fifo = dir + "out.fifo";
       ::mkfifo(fifo.c_str(), 0600);
       fd = ::open(fifo.c_str(), O_RDONLY | O_NONBLOCK | O_CLOEXEC);
       binary = std::make_unique<StartedBinary>(
           std::vector<std::string>{"--runs", "1000000", "--seed", "1", "--end-time", "10",
                                    "--format", "jsonl"},
           std::vector<std::string>{"LC_ALL=C"}, fifo);
       return WaitUntil(*binary, [&] { return Unread(fd) >= 32768; });
     },
     [](const std::string&, const ProcessResult&) {}},
    // A long ensemble, written to a file: what is written is whole lines.
    {"LongEnsemble",
     [](const std::string& dir, std::unique_ptr<StartedBinary>& binary, int&) {
       binary = std::make_unique<StartedBinary>(
           std::vector<std::string>{"--runs", "1000000", "--seed", "1", "--end-time", "10",
                                    "--format", "jsonl"},
           std::vector<std::string>{"LC_ALL=C"}, dir + "runs.jsonl");
       return WaitUntil(*binary,
                        [&] { return !testing::ReadWholeFile(dir + "runs.jsonl").empty(); });
     },
     [](const std::string& dir, const ProcessResult&) {
       const std::string text = testing::ReadWholeFile(dir + "runs.jsonl");
       EXPECT_TRUE(text.ends_with('\n'));
       for (const std::string& line : testing::Lines(text)) {
         EXPECT_TRUE(nlohmann::json::accept(line)) << line;
       }
     }},
};

class StopSignal : public ::testing::TestWithParam<std::tuple<const Situation*, int>> {};

INSTANTIATE_TEST_SUITE_P(Signals, StopSignal,
                         ::testing::Combine(::testing::Range(std::begin(kSituations),
                                                             std::end(kSituations)),
                                            ::testing::Values(SIGINT, SIGTERM, SIGHUP)),
                         [](const auto& info) {
                           const int signal = std::get<1>(info.param);
                           return std::string(std::get<0>(info.param)->name) +
                                  (signal == SIGINT    ? "Sigint"
                                   : signal == SIGTERM ? "Sigterm"
                                                       : "Sighup");
                         });

TEST_P(StopSignal, EndsTheProgramWithNothingLeftBehind) {
  const auto& [situation, signal] = GetParam();
  const std::string dir = testing::MakeTempDirectory();
  std::unique_ptr<StartedBinary> binary;
  int fd = -1;
  const bool there = situation->start(dir, binary, fd);
  ASSERT_TRUE(there) << "the program never got where it waits";
  binary->Send(signal);
  const ProcessResult result = binary->Wait(kDeadline);
  if (fd >= 0) {
    ::close(fd);
  }
  EXPECT_FALSE(result.timed_out) << "still running " << kDeadline.count() << " s after the signal";
  EXPECT_EQ(result.status, 128 + signal) << result.err;
  EXPECT_EQ(result.err.find("quorvane-cli:"), std::string::npos) << result.err;
  situation->check(dir, result);
}

}  // namespace
}  // namespace quorvane::cli
