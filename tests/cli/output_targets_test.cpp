// What the built program does to each kind of file it is asked to write.
#include <fcntl.h>
#include <gtest/gtest.h>
#include <sys/stat.h>
#include <sys/sysmacros.h>
#include <unistd.h>

#include <atomic>
#include <chrono>
#include <filesystem>
#include <fstream>
#include <functional>
#include <string>
#include <thread>
#include <tuple>
#include <vector>

#include "tests/cli/cli_test_support.h"

namespace quorvane::cli {
namespace {

namespace fs = std::filesystem;
using testing::DirectoryEntries;
using testing::ProcessResult;
using testing::ReadWholeFile;
using testing::RunBinary;

// What a finished run writes: the trajectory's CSV, the plot's SVG or the
// page's HTML.
bool IsNewContents(const std::string& text, const std::string& option) {
  return text.starts_with(option == "--trajectory" ? "step,t,x1,"
                          : option == "--view"     ? "<!DOCTYPE html>"
                                                   : "<?xml");
}

struct stat LinkStatus(const std::string& path) {
  struct stat status {};
  EXPECT_EQ(::lstat(path.c_str(), &status), 0) << path;
  return status;
}

const std::string kState = "0 0 0 0 0 0\n1 0 0 0 0 0\n0 1 0 0 0 0\n";

// One kind of target. "DIR/" in the arguments stands for the test's folder,
// "OTHER" for the output option not under test; the target is DIR/target.svg.
struct Target {
  const char* name;
  std::function<bool(const std::string& dir)> prepare;  // false: cannot be made here
  std::vector<std::string> args;
  int status;
  // Checks the folder afterwards; `read` holds what a reader of a FIFO got.
  std::function<void(const std::string& dir, const std::string& option, const std::string& read)>
      check;
};

bool MakeFile(const std::string& path, const std::string& contents) {
  std::ofstream(path) << contents;
  return true;
}

const Target kTargets[] = {
    {"NewName",
     [](const std::string&) { return true; },
     {"--seed", "1"},
     0,
     [](const std::string& dir, const std::string& option, const std::string&) {
       EXPECT_TRUE(S_ISREG(LinkStatus(dir + "target.svg").st_mode));
       EXPECT_TRUE(IsNewContents(ReadWholeFile(dir + "target.svg"), option));
       EXPECT_EQ(DirectoryEntries(dir), std::vector<std::string>{"target.svg"});
     }},
    // The replacement keeps the mode of a private file.
    {"PrivateFile",
     [](const std::string& dir) {
       return MakeFile(dir + "target.svg", "old") &&
              ::chmod((dir + "target.svg").c_str(), 0600) == 0;
     },
     {"--seed", "1"},
     0,
     [](const std::string& dir, const std::string& option, const std::string&) {
       EXPECT_EQ(LinkStatus(dir + "target.svg").st_mode & 07777, 0600u);
       EXPECT_TRUE(IsNewContents(ReadWholeFile(dir + "target.svg"), option));
       EXPECT_EQ(DirectoryEntries(dir), std::vector<std::string>{"target.svg"});
     }},
    // Both names of a hard-linked file see the new contents.
    {"HardLinkedFile",
     [](const std::string& dir) {
       return MakeFile(dir + "target.svg", "old") &&
              ::link((dir + "target.svg").c_str(), (dir + "other.svg").c_str()) == 0;
     },
     {"--seed", "1"},
     0,
     [](const std::string& dir, const std::string& option, const std::string&) {
       EXPECT_EQ(LinkStatus(dir + "target.svg").st_nlink, 2u);
       EXPECT_EQ(LinkStatus(dir + "target.svg").st_ino, LinkStatus(dir + "other.svg").st_ino);
       EXPECT_TRUE(IsNewContents(ReadWholeFile(dir + "other.svg"), option));
       EXPECT_EQ(DirectoryEntries(dir), (std::vector<std::string>{"other.svg", "target.svg"}));
     }},
    // A link stays a link; the file it leads to is replaced.
    {"LinkToAFile",
     [](const std::string& dir) {
       return MakeFile(dir + "file.txt", "old") &&
              ::symlink("file.txt", (dir + "target.svg").c_str()) == 0;
     },
     {"--seed", "1"},
     0,
     [](const std::string& dir, const std::string& option, const std::string&) {
       EXPECT_EQ(fs::read_symlink(dir + "target.svg"), "file.txt");
       EXPECT_TRUE(IsNewContents(ReadWholeFile(dir + "file.txt"), option));
       EXPECT_EQ(DirectoryEntries(dir), (std::vector<std::string>{"file.txt", "target.svg"}));
     }},
    {"DanglingLink",
     [](const std::string& dir) {
       return ::symlink("made.txt", (dir + "target.svg").c_str()) == 0;
     },
     {"--seed", "1"},
     0,
     [](const std::string& dir, const std::string& option, const std::string&) {
       EXPECT_EQ(fs::read_symlink(dir + "target.svg"), "made.txt");
       EXPECT_TRUE(S_ISREG(LinkStatus(dir + "made.txt").st_mode));
       EXPECT_TRUE(IsNewContents(ReadWholeFile(dir + "made.txt"), option));
       EXPECT_EQ(DirectoryEntries(dir), (std::vector<std::string>{"made.txt", "target.svg"}));
     }},
    // A FIFO is written, never replaced: its reader gets the file.
    {"FifoWithAReader",
     [](const std::string& dir) { return ::mkfifo((dir + "target.svg").c_str(), 0600) == 0; },
     {"--seed", "1"},
     0,
     [](const std::string& dir, const std::string& option, const std::string& read) {
       EXPECT_TRUE(S_ISFIFO(LinkStatus(dir + "target.svg").st_mode));
       EXPECT_TRUE(IsNewContents(read, option)) << read.substr(0, 100);
       EXPECT_EQ(DirectoryEntries(dir), std::vector<std::string>{"target.svg"});
     }},
    // A null device of the test's own, as the system's /dev/null is.
    {"CharacterDevice",
     [](const std::string& dir) {
       return !testing::MakeCharacterDevice(dir, "target.svg", 1, 3).empty();
     },
     {"--seed", "1"},
     0,
     [](const std::string& dir, const std::string&, const std::string&) {
       const struct stat status = LinkStatus(dir + "target.svg");
       EXPECT_TRUE(S_ISCHR(status.st_mode));
       EXPECT_EQ(status.st_rdev, makedev(1, 3));
       EXPECT_EQ(DirectoryEntries(dir), std::vector<std::string>{"target.svg"});
     }},
    // Inputs and other outputs are never written, whatever their names.
    {"TheStateFile",
     [](const std::string& dir) { return MakeFile(dir + "target.svg", kState); },
     {"--state", "DIR/target.svg"},
     2,
     [](const std::string& dir, const std::string&, const std::string&) {
       EXPECT_EQ(ReadWholeFile(dir + "target.svg"), kState);
       EXPECT_EQ(DirectoryEntries(dir), std::vector<std::string>{"target.svg"});
     }},
    {"TheOtherOutputUnderAnotherName",
     [](const std::string& dir) {
       return MakeFile(dir + "target.svg", "old") &&
              ::link((dir + "target.svg").c_str(), (dir + "other.svg").c_str()) == 0;
     },
     {"--seed", "1", "OTHER", "DIR/other.svg"},
     2,
     [](const std::string& dir, const std::string&, const std::string&) {
       EXPECT_EQ(ReadWholeFile(dir + "target.svg"), "old");
       EXPECT_EQ(DirectoryEntries(dir), (std::vector<std::string>{"other.svg", "target.svg"}));
     }},
};

class OutputTarget : public ::testing::TestWithParam<std::tuple<const Target*, std::string>> {};

INSTANTIATE_TEST_SUITE_P(Targets, OutputTarget,
                         ::testing::Combine(::testing::Range(std::begin(kTargets),
                                                             std::end(kTargets)),
                                            ::testing::Values("--trajectory", "--plot", "--view")),
                         [](const auto& info) {
                           const std::string& option = std::get<1>(info.param);
                           return std::string(std::get<0>(info.param)->name) +
                                  (option == "--plot"   ? "AsPlot"
                                   : option == "--view" ? "AsView"
                                                        : "AsTrajectory");
                         });

// Status, what the target is afterwards, and no temporary file anywhere: a
// refusal leaves one line on standard error and nothing on standard output.
TEST_P(OutputTarget, IsWrittenAsItsKindWants) {
  const auto& [target, option] = GetParam();
  const std::string dir = testing::MakeTempDirectory();
  if (!target->prepare(dir)) {
    GTEST_SKIP() << "this target cannot be made here (a device node needs root)";
  }
  std::vector<std::string> args;
  for (std::string arg : target->args) {
    if (arg == "OTHER") {
      arg = option == "--plot" ? "--trajectory" : "--plot";
    } else if (arg.starts_with("DIR/")) {
      arg = dir + arg.substr(4);
    }
    args.push_back(arg);
  }
  args.insert(args.end(), {option, dir + "target.svg"});

  // A FIFO's reader, there before the program and reading until it ended,
  // whatever the program did to the FIFO.
  std::string read;
  std::atomic<bool> ended{false};
  std::thread reader;
  struct stat before {};
  if (::lstat((dir + "target.svg").c_str(), &before) == 0 && S_ISFIFO(before.st_mode)) {
    const int fd = ::open((dir + "target.svg").c_str(), O_RDONLY | O_NONBLOCK | O_CLOEXEC);
    reader = std::thread([&read, &ended, fd] {
      char buffer[4096];
      for (;;) {
        const bool last = ended.load();
        const ssize_t got = ::read(fd, buffer, sizeof buffer);
        if (got > 0) {
          read.append(buffer, static_cast<std::size_t>(got));
        } else if (last) {
          break;
        } else {
          std::this_thread::sleep_for(std::chrono::milliseconds(1));
        }
      }
      ::close(fd);
    });
  }
  const ProcessResult run = RunBinary(args);
  ended = true;
  if (reader.joinable()) {
    reader.join();
  }
  EXPECT_EQ(run.status, target->status) << run.err;
  if (target->status == 0) {
    EXPECT_EQ(testing::Lines(run.out).size(), 33u);
    EXPECT_EQ(run.err, "");
  } else {
    EXPECT_EQ(run.out, "");
    EXPECT_EQ(testing::Lines(run.err).size(), 1u) << run.err;
    EXPECT_NE(run.err.find(" is the same file as "), std::string::npos) << run.err;
  }
  target->check(dir, option, read);
}

// "-", or the very file that standard output is, writes the output there in
// place of the report.
TEST(OutputToStandardOutput, TakesTheReportsPlace) {
  const std::string dir = testing::MakeTempDirectory();
  const ProcessResult dash = RunBinary({"--seed", "1", "--trajectory", "-"});
  EXPECT_EQ(dash.status, 0);
  EXPECT_TRUE(IsNewContents(dash.out, "--trajectory")) << dash.out.substr(0, 100);
  EXPECT_EQ(testing::Lines(dash.out).size(), 1u + 101u);

  const ProcessResult same =
      RunBinary({"--seed", "1", "--plot", dir + "out.svg", "--trajectory", dir + "t.csv"},
                {"LC_ALL=C"}, dir + "out.svg");
  EXPECT_EQ(same.status, 0);
  const std::string written = ReadWholeFile(dir + "out.svg");
  EXPECT_TRUE(IsNewContents(written, "--plot")) << written.substr(0, 100);
  EXPECT_NE(written.find("</svg>"), std::string::npos);
  EXPECT_EQ(DirectoryEntries(dir), (std::vector<std::string>{"out.svg", "t.csv"}));

  const ProcessResult both = RunBinary({"--seed", "1", "--plot", "-", "--trajectory", "-"});
  EXPECT_EQ(both.status, 2);
  EXPECT_EQ(both.out, "");
}

}  // namespace
}  // namespace quorvane::cli
