// The built program puts its outputs in place last: a failure status means
// that no target changed, or the message names those that did; writers of
// one file exclude each other; a file that may be written but not renamed
// over is written in place.
#include <fcntl.h>
#include <gtest/gtest.h>
#include <sys/file.h>
#include <sys/mount.h>
#include <sys/stat.h>
#include <unistd.h>

#include <chrono>
#include <filesystem>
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
using testing::StartedBinary;

bool IsTrajectory(const std::string& text) { return text.starts_with("step,t,x1,"); }

// Waits (at most ten seconds) until `ready`.
bool WaitFor(const std::function<bool()>& ready) {
  const auto end = std::chrono::steady_clock::now() + std::chrono::seconds(10);
  while (!ready()) {
    if (std::chrono::steady_clock::now() > end) {
      return false;
    }
    std::this_thread::sleep_for(std::chrono::milliseconds(5));
  }
  return true;
}

// A pipe whose room is all taken, so that a write to it waits for the
// reader: {read end, write end}, the write end blocking again.
bool FullPipe(int ends[2]) {
  if (::pipe2(ends, O_CLOEXEC | O_NONBLOCK) != 0) {
    return false;
  }
  const std::string block(4096, 'x');
  while (::write(ends[1], block.data(), block.size()) > 0) {
  }
  return ::fcntl(ends[1], F_SETFL, 0) == 0 && ::fcntl(ends[0], F_SETFL, 0) == 0;
}

// Runs the program with `args` and --save /dev/fd/3, a pipe whose reader
// is gone, with SIGPIPE ignored or not.
ProcessResult RunWithoutReader(std::vector<std::string> args, bool ignore_sigpipe) {
  int ends[2];
  EXPECT_EQ(::pipe2(ends, O_CLOEXEC), 0);
  ::close(ends[0]);
  args.insert(args.end(), {"--save", "/dev/fd/3"});
  Launch launch;
  launch.descriptors = {{3, ends[1]}};
  if (ignore_sigpipe) {
    launch.prefix = {"/bin/sh", "-c", R"(trap '' PIPE; exec "$0" "$@")"};
  }
  ProcessResult result = RunBinary(args, launch);
  ::close(ends[1]);
  return result;
}

// A failure while the outputs are put in place. The run writes
// --trajectory DIR/keep.csv, which holds "keep" beforehand, and, when
// `plot`, --plot DIR/p.svg.
struct CommitFailure {
  const char* name;
  bool plot;
  // Starts the program with `args`; returns its result, or nullopt when the
  // situation cannot be made here.
  std::function<std::optional<ProcessResult>(const std::string& dir,
                                             const std::vector<std::string>& args)>
      run;
  int status;
  std::string err;  // a pattern; DIR stands for the folder
  bool keep_replaced;
  std::vector<std::string> entries;
};

const CommitFailure kFailures[] = {
    // A reader that went away (| true): SIGPIPE, and no file put in place.
    {"BrokenPipe",
     false,
     [](const std::string&, const std::vector<std::string>& args) -> std::optional<ProcessResult> {
       int ends[2];
       EXPECT_EQ(::pipe2(ends, O_CLOEXEC), 0);
       ::close(ends[0]);
       Launch launch;
       launch.descriptors = {{1, ends[1]}};
       ProcessResult result = RunBinary(args, launch);
       ::close(ends[1]);
       return result;
     },
     141,
     "",
     false,
     {"keep.csv"}},
    // A checkpoint into a pipe whose reader went away (--save >(exec true)):
    // the report is on standard output already, so the line says so, and the
    // trajectory, renamed last, stays as it was.
    {"SaveIntoAPipeWithoutReaderWhereSigpipeIsIgnored",
     false,
     [](const std::string&, const std::vector<std::string>& args) -> std::optional<ProcessResult> {
       return RunWithoutReader(args, true);
     },
     2,
     "quorvane-cli: /dev/fd/3: cannot write: Broken pipe \\(already written: standard output\\)\n",
     false,
     {"keep.csv"}},
    // Where SIGPIPE is not ignored it stops the program, which says nothing
    // since no file changed.
    {"SaveIntoAPipeWithoutReader",
     false,
     [](const std::string&, const std::vector<std::string>& args) -> std::optional<ProcessResult> {
       return RunWithoutReader(args, false);
     },
     141,
     "",
     false,
     {"keep.csv"}},
    // Standard output on a full device of the test's own.
    {"FullDeviceOnStandardOutput",
     false,
     [](const std::string& dir,
        const std::vector<std::string>& args) -> std::optional<ProcessResult> {
       const std::string full = testing::MakeCharacterDevice(dir, "full", 1, 7);
       if (full.empty()) {
         return std::nullopt;
       }
       ProcessResult result = RunBinary(args, Launch{{"LC_ALL=C"}, full, {}, {}, {}});
       ::unlink(full.c_str());
       return result;
     },
     2,
     "quorvane-cli: cannot write to standard output: No space left on device\n",
     false,
     {"keep.csv"}},
    // Standard output in a file on a small tmpfs that is full.
    {"FullFileSystemOnStandardOutput",
     false,
     [](const std::string& dir,
        const std::vector<std::string>& args) -> std::optional<ProcessResult> {
       const std::string mount = dir + "small";
       ::mkdir(mount.c_str(), 0700);
       if (::mount("quorvane-test", mount.c_str(), "tmpfs", 0, "size=16k") != 0) {
         ::rmdir(mount.c_str());
         return std::nullopt;
       }
       {
         std::ofstream filler(mount + "/filler", std::ios::binary);
         const std::string block(4096, 'x');
         for (int i = 0; i < 16 && filler; ++i) {
           filler << block;
         }
       }
       ProcessResult result = RunBinary(args, Launch{{"LC_ALL=C"}, mount + "/out", {}, {}, {}});
       ::umount(mount.c_str());
       ::rmdir(mount.c_str());
       return result;
     },
     2,
     "quorvane-cli: cannot write to standard output: No space left on device\n",
     false,
     {"keep.csv"}},
    {"ClosedStandardOutput",
     false,
     [](const std::string&, const std::vector<std::string>& args) -> std::optional<ProcessResult> {
       return RunBinary(args, Launch{{"LC_ALL=C"}, "", {1}, {}, {}});
     },
     2,
     "quorvane-cli: standard output is closed\n",
     false,
     {"keep.csv"}},
    // The second rename is refused: the plot's name became a folder while
    // the program waited to write its report into a full pipe. The
    // report and the trajectory were put in place first, and the message
    // says so.
    {"SecondRenameRefused",
     true,
     [](const std::string& dir,
        const std::vector<std::string>& args) -> std::optional<ProcessResult> {
       int ends[2];
       if (!FullPipe(ends)) {
         return std::nullopt;
       }
       Launch launch;
       launch.descriptors = {{1, ends[1]}};
       StartedBinary binary(args, launch);
       ::close(ends[1]);
       const bool opened = WaitFor([&] { return DirectoryEntries(dir).size() == 3; });
       ::mkdir((dir + "p.svg").c_str(), 0755);
       std::thread drain([&] {
         char buffer[4096];
         while (::read(ends[0], buffer, sizeof buffer) > 0) {
         }
       });
       ProcessResult result = binary.Wait();
       drain.join();
       ::close(ends[0]);
       EXPECT_TRUE(opened) << "the program never opened its temporary files";
       return result;
     },
     2,
     "quorvane-cli: DIR/p.svg: cannot rename the new file over it: Is a directory \\(already "
     "written: standard output, --trajectory DIR/keep.csv\\)\n",
     true,
     {"keep.csv", "p.svg"}},
};

class FailedCommit : public ::testing::TestWithParam<CommitFailure> {};

INSTANTIATE_TEST_SUITE_P(Failures, FailedCommit, ::testing::ValuesIn(kFailures),
                         [](const auto& info) { return info.param.name; });

TEST_P(FailedCommit, StatusMessageAndTargets) {
  const CommitFailure& row = GetParam();
  const std::string dir = testing::MakeTempDirectory();
  std::ofstream(dir + "keep.csv") << "keep";
  std::vector<std::string> args = {"--seed", "1", "--trajectory", dir + "keep.csv"};
  if (row.plot) {
    args.insert(args.end(), {"--plot", dir + "p.svg"});
  }
  const std::optional<ProcessResult> result = row.run(dir, args);
  if (!result) {
    GTEST_SKIP() << "this situation cannot be made here (it needs root)";
  }
  EXPECT_EQ(result->status, row.status) << result->err;
  EXPECT_TRUE(testing::MatchesInFolder(result->err, row.err, dir)) << result->err;
  const std::string keep = ReadWholeFile(dir + "keep.csv");
  EXPECT_TRUE(row.keep_replaced ? IsTrajectory(keep) : keep == "keep") << keep.substr(0, 50);
  EXPECT_EQ(DirectoryEntries(dir), row.entries);
}

// Two programs write one file through two of its hard links at once: each
// waits for the other's lock, so the file ends as one run's whole output,
// never rows of both or a torn row.
TEST(ConcurrentWriters, OfAHardLinkedFileLeaveOneRunsOutput) {
  const std::string dir = testing::MakeTempDirectory();
  // Runs that take as long as each other, so that they reach their files
  // together, with outputs of different lengths, so that a mix would show.
  const std::vector<std::string> first = {"--seed",  "3", "--end-time",        "10",
                                          "--every", "1", "--with-velocities", "--trajectory"};
  const std::vector<std::string> second = {"--seed",  "4", "--end-time",        "10",
                                           "--every", "1", "--with-velocities", "--trajectory"};
  const auto with = [](std::vector<std::string> args, const std::string& file) {
    args.push_back(file);
    return args;
  };
  ASSERT_EQ(RunBinary(with(first, dir + "first.csv")).status, 0);
  ASSERT_EQ(RunBinary(with(second, dir + "second.csv")).status, 0);
  const std::string first_text = ReadWholeFile(dir + "first.csv");
  const std::string second_text = ReadWholeFile(dir + "second.csv");
  ASSERT_NE(first_text.size(), second_text.size());

  std::ofstream(dir + "hl.csv") << "x";
  ASSERT_EQ(::link((dir + "hl.csv").c_str(), (dir + "hl2.csv").c_str()), 0);
  for (int round = 0; round < 20; ++round) {
    SCOPED_TRACE(round);
    StartedBinary one(with(first, dir + "hl.csv"));
    StartedBinary two(with(second, dir + "hl2.csv"));
    const ProcessResult one_result = one.Wait();
    const ProcessResult two_result = two.Wait();
    EXPECT_EQ(one_result.status, 0) << one_result.err;
    EXPECT_EQ(two_result.status, 0) << two_result.err;
    const std::string text = ReadWholeFile(dir + "hl.csv");
    ASSERT_TRUE(text == first_text || text == second_text)
        << "a mixed file of " << text.size() << " bytes";
  }
  EXPECT_EQ(DirectoryEntries(dir),
            (std::vector<std::string>{"first.csv", "hl.csv", "hl2.csv", "second.csv"}));
}

// While another writer holds the file's lock, the program waits with its
// new contents, and writes them once the lock is released.
TEST(ConcurrentWriters, WaitForTheLock) {
  const std::string dir = testing::MakeTempDirectory();
  std::ofstream(dir + "hl.csv") << "held";
  ASSERT_EQ(::link((dir + "hl.csv").c_str(), (dir + "hl2.csv").c_str()), 0);
  const int held = ::open((dir + "hl.csv").c_str(), O_RDONLY | O_CLOEXEC);
  ASSERT_EQ(::flock(held, LOCK_EX), 0);
  StartedBinary binary({"--seed", "1", "--trajectory", dir + "hl2.csv"});
  std::this_thread::sleep_for(std::chrono::milliseconds(500));
  EXPECT_TRUE(binary.Running());
  EXPECT_EQ(ReadWholeFile(dir + "hl.csv"), "held");
  ::close(held);
  const ProcessResult run = binary.Wait(std::chrono::seconds(10));
  EXPECT_EQ(run.status, 0) << run.err;
  EXPECT_TRUE(IsTrajectory(ReadWholeFile(dir + "hl.csv")));
}

struct Permission {
  const char* name;
  mode_t folder_mode;
  uid_t file_owner;
  bool in_place;  // written into the same file rather than renamed over
};

class ReplacedAsAnotherUser : public ::testing::TestWithParam<Permission> {};

// As an unprivileged user (uid 1234), a file that the user may write but not
// rename over is written in place, as a shell's '>' writes it, instead of
// failing after the run; the user's own file is replaced as usual.
INSTANTIATE_TEST_SUITE_P(Folders, ReplacedAsAnotherUser,
                         ::testing::Values(Permission{"StickyFolderOthersFile", 01777, 4321, true},
                                           Permission{"FolderNotWritable", 0755, 4321, true},
                                           Permission{"StickyFolderOwnFile", 01777, 1234, false}),
                         [](const auto& info) { return info.param.name; });

TEST_P(ReplacedAsAnotherUser, WritesWhatItMay) {
  const std::vector<std::string> as_user = {"/usr/bin/setpriv", "--reuid=1234", "--regid=1234",
                                            "--clear-groups"};
  if (::geteuid() != 0 ||
      RunBinary({"--version"}, Launch{{"LC_ALL=C"}, "", {}, {}, as_user}).status != 0) {
    GTEST_SKIP() << "running the program as uid 1234 needs root and setpriv";
  }
  const std::string dir = testing::MakeTempDirectory();
  const std::string target = dir + "t.csv";
  std::ofstream(target) << "old";
  ASSERT_EQ(::chown(target.c_str(), GetParam().file_owner, GetParam().file_owner), 0);
  ASSERT_EQ(::chmod(target.c_str(), 0666), 0);
  ASSERT_EQ(::chmod(dir.c_str(), GetParam().folder_mode), 0);
  struct stat before {};
  ASSERT_EQ(::stat(target.c_str(), &before), 0);

  const ProcessResult run =
      RunBinary({"--seed", "1", "--trajectory", target}, Launch{{"LC_ALL=C"}, "", {}, {}, as_user});
  EXPECT_EQ(run.status, 0) << run.err;
  EXPECT_TRUE(IsTrajectory(ReadWholeFile(target)));
  struct stat after {};
  ASSERT_EQ(::stat(target.c_str(), &after), 0);
  EXPECT_EQ(after.st_ino == before.st_ino, GetParam().in_place);
  EXPECT_EQ(after.st_uid, GetParam().in_place ? GetParam().file_owner : 1234u);
  EXPECT_EQ(DirectoryEntries(dir), std::vector<std::string>{"t.csv"});
}

}  // namespace
}  // namespace quorvane::cli
