// Outputs named through descriptors (/dev/fd/N, /dev/stdout, /proc/PID/fd/N):
// what the built program writes arrives at the other end of the open file,
// and identity checks compare the open files. The descriptors are the
// test's own: pipes, sockets, a memfd and a deleted file it made.
#include <fcntl.h>
#include <gtest/gtest.h>
#include <sys/mman.h>
#include <sys/socket.h>
#include <unistd.h>

#include <fstream>
#include <functional>
#include <string>
#include <thread>
#include <vector>

#include "tests/cli/cli_test_support.h"

namespace quorvane::cli {
namespace {

using testing::DirectoryEntries;
using testing::Launch;
using testing::ProcessResult;
using testing::ReadWholeFile;
using testing::RunBinary;

// Reads a descriptor to its end on a thread of its own, so that a writer
// never waits for room, then closes it.
class Drain {
 public:
  explicit Drain(int descriptor)
      : thread_([this, descriptor] {
          char buffer[4096];
          ssize_t got = 0;
          while ((got = ::read(descriptor, buffer, sizeof buffer)) > 0) {
            text_.append(buffer, static_cast<std::size_t>(got));
          }
          ::close(descriptor);
        }) {}
  ~Drain() {
    if (thread_.joinable()) {
      thread_.join();
    }
  }
  std::string Text() {
    thread_.join();
    return text_;
  }

 private:
  std::string text_;
  std::thread thread_;
};

// The whole contents of a file open as `descriptor`, from its start.
std::string ReadFrom(int descriptor) {
  std::string text;
  char buffer[4096];
  ssize_t got = 0;
  while ((got = ::pread(descriptor, buffer, sizeof buffer, static_cast<off_t>(text.size()))) > 0) {
    text.append(buffer, static_cast<std::size_t>(got));
  }
  return text;
}

// One descriptor target: `start` makes the open file, says how the program
// gets it and which name it is given, runs the program (RunBinary with the
// launch) and returns what arrived.
struct DescriptorTarget {
  const char* name;
  std::function<std::string(const std::string& dir, ProcessResult& run)> start;
};

const std::vector<std::string> kRun = {"--seed", "42", "--trajectory"};

std::vector<std::string> Args(const std::string& target) {
  std::vector<std::string> args = kRun;
  args.push_back(target);
  return args;
}

// The test's end of a pipe or socket pair, and the program's end, given to it
// as `number`, closed here once the program ended.
std::string ThroughAPair(int ends[2], int number, const std::string& target, ProcessResult& run) {
  Drain drain(ends[0]);
  Launch launch;
  launch.descriptors = {{number, ends[1]}};
  run = RunBinary(Args(target), launch);
  ::close(ends[1]);
  return drain.Text();
}

const DescriptorTarget kTargets[] = {
    {"DeletedFile",
     [](const std::string& dir, ProcessResult& run) {
       const int file = ::open((dir + "x.csv").c_str(), O_RDWR | O_CREAT | O_CLOEXEC, 0600);
       ::unlink((dir + "x.csv").c_str());
       Launch launch;
       launch.descriptors = {{3, file}};
       run = RunBinary(Args("/dev/fd/3"), launch);
       const std::string text = ReadFrom(file);
       ::close(file);
       return text;
     }},
    {"Memfd",
     [](const std::string&, ProcessResult& run) {
       const int file = ::memfd_create("trajectory", MFD_CLOEXEC);
       Launch launch;
       launch.descriptors = {{3, file}};
       run = RunBinary(Args("/proc/self/fd/3"), launch);
       const std::string text = ReadFrom(file);
       ::close(file);
       return text;
     }},
    {"Pipe",
     [](const std::string&, ProcessResult& run) {
       int ends[2];
       EXPECT_EQ(::pipe2(ends, O_CLOEXEC), 0);
       return ThroughAPair(ends, 3, "/dev/fd/3", run);
     }},
    {"Socket",
     [](const std::string&, ProcessResult& run) {
       int ends[2];
       EXPECT_EQ(::socketpair(AF_UNIX, SOCK_STREAM | SOCK_CLOEXEC, 0, ends), 0);
       return ThroughAPair(ends, 3, "/dev/fd/3", run);
     }},
    // The name a shell gives a process substitution: a pipe to a command.
    {"ProcessSubstitution",
     [](const std::string& dir, ProcessResult& run) {
       Launch launch;
       launch.prefix = {"/bin/bash", "-c",
                        R"("$0" --seed 42 --trajectory >(cat > "$1"); s=$?; wait $!; exit $s)"};
       run = RunBinary({dir + "arrived.csv"}, launch);
       const std::string text = ReadWholeFile(dir + "arrived.csv");
       ::unlink((dir + "arrived.csv").c_str());
       return text;
     }},
    // Standard output is the output's alone.
    {"StandardOutputIntoAPipe",
     [](const std::string&, ProcessResult& run) {
       int ends[2];
       EXPECT_EQ(::pipe2(ends, O_CLOEXEC), 0);
       return ThroughAPair(ends, 1, "/dev/stdout", run);
     }},
    {"StandardOutputIntoASocket",
     [](const std::string&, ProcessResult& run) {
       int ends[2];
       EXPECT_EQ(::socketpair(AF_UNIX, SOCK_STREAM | SOCK_CLOEXEC, 0, ends), 0);
       return ThroughAPair(ends, 1, "/dev/stdout", run);
     }},
    {"StandardErrorIntoAPipe",
     [](const std::string&, ProcessResult& run) {
       int ends[2];
       EXPECT_EQ(::pipe2(ends, O_CLOEXEC), 0);
       return ThroughAPair(ends, 2, "/dev/stderr", run);
     }},
    // Another process's descriptor (the test's), opened through its link.
    {"AnotherProcesssPipe",
     [](const std::string&, ProcessResult& run) {
       int ends[2];
       EXPECT_EQ(::pipe2(ends, O_CLOEXEC), 0);
       Drain drain(ends[0]);
       run = RunBinary(
           Args("/proc/" + std::to_string(::getpid()) + "/fd/" + std::to_string(ends[1])));
       ::close(ends[1]);
       return drain.Text();
     }},
};

class DescriptorOutput : public ::testing::TestWithParam<DescriptorTarget> {};

INSTANTIATE_TEST_SUITE_P(Targets, DescriptorOutput, ::testing::ValuesIn(kTargets),
                         [](const auto& info) { return info.param.name; });

// The trajectory arrives whole at the other end, and no file named after the
// link's text ("x.csv (deleted)", "pipe:[N]") appears.
TEST_P(DescriptorOutput, ArrivesAtTheOtherEnd) {
  const std::string dir = testing::MakeTempDirectory();
  const ProcessResult reference = RunBinary(Args(dir + "reference.csv"));
  ASSERT_EQ(reference.status, 0) << reference.err;
  const std::string expected = ReadWholeFile(dir + "reference.csv");
  ASSERT_TRUE(expected.starts_with("step,t,")) << expected.substr(0, 100);
  ::unlink((dir + "reference.csv").c_str());

  ProcessResult run;
  const std::string arrived = GetParam().start(dir, run);
  EXPECT_EQ(run.status, 0) << run.err;
  EXPECT_EQ(arrived, expected);
  EXPECT_TRUE(DirectoryEntries(dir).empty());
}

// Outputs are compared with the state file by the open file, however each is
// named (here through links in the test's folder to the descriptors' names);
// a closed standard stream is named as such.
TEST(DescriptorOutputRefusal, ComparesOpenFilesAndNamesClosedStreams) {
  const std::string dir = testing::MakeTempDirectory();
  const std::string state = "0 0 0 0 0 0\n1 0 0 0 0 0\n0 1 0 0 0 0\n";
  ASSERT_EQ(::symlink("/dev/stdin", (dir + "input").c_str()), 0);
  ASSERT_EQ(::symlink("/dev/fd/3", (dir + "three").c_str()), 0);
  ASSERT_EQ(::symlink("/dev/stdout", (dir + "output").c_str()), 0);

  // A pipe on standard input, read as the state file.
  int ends[2];
  ASSERT_EQ(::pipe2(ends, O_CLOEXEC), 0);
  ASSERT_EQ(::write(ends[1], state.data(), state.size()), static_cast<ssize_t>(state.size()));
  ::close(ends[1]);
  Launch from_pipe;
  from_pipe.descriptors = {{0, ends[0]}};
  const ProcessResult pipe =
      RunBinary({"--state", "/dev/stdin", "--trajectory", dir + "input"}, from_pipe);
  ::close(ends[0]);
  EXPECT_EQ(pipe.status, 2);
  EXPECT_EQ(pipe.out, "");
  EXPECT_EQ(pipe.err,
            "quorvane-cli: --trajectory " + dir + "input is the same file as --state /dev/stdin\n");

  // The state file, open for appending as descriptor 3.
  std::ofstream(dir + "s.txt") << state;
  const int appending = ::open((dir + "s.txt").c_str(), O_WRONLY | O_APPEND | O_CLOEXEC);
  Launch with_file;
  with_file.descriptors = {{3, appending}};
  const ProcessResult file =
      RunBinary({"--state", dir + "s.txt", "--trajectory", dir + "three"}, with_file);
  ::close(appending);
  EXPECT_EQ(file.status, 2);
  EXPECT_EQ(file.err, "quorvane-cli: --trajectory " + dir + "three is the same file as --state " +
                          dir + "s.txt\n");
  EXPECT_EQ(ReadWholeFile(dir + "s.txt"), state);

  Launch no_input;
  no_input.closed = {0};
  const ProcessResult closed_input = RunBinary({"--state", "/dev/stdin"}, no_input);
  EXPECT_EQ(closed_input.status, 2);
  EXPECT_EQ(closed_input.err, "quorvane-cli: /dev/stdin: standard input is closed\n");

  Launch no_output;
  no_output.closed = {1};
  const ProcessResult closed_output =
      RunBinary({"--seed", "1", "--trajectory", dir + "output"}, no_output);
  EXPECT_EQ(closed_output.status, 2);
  EXPECT_EQ(closed_output.err, "quorvane-cli: standard output is closed\n");
  // Nothing was made beside the state file and the links.
  EXPECT_EQ(DirectoryEntries(dir), (std::vector<std::string>{"input", "output", "s.txt", "three"}));
}

}  // namespace
}  // namespace quorvane::cli
