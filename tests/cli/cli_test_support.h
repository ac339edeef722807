#pragma once

#include <sys/types.h>

#include <chrono>
#include <optional>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

#include "cli/cli_context.h"
#include "tests/runs/runs_test_support.h"

namespace quorvane::cli::testing {

using runs::testing::DirectoryEntries;
using runs::testing::GoldenRuns;
using runs::testing::Lines;
using runs::testing::MakeCharacterDevice;
using runs::testing::MakeTempDirectory;
using runs::testing::NewTempPath;
using runs::testing::ReadWholeFile;
using runs::testing::StateFileText;
using runs::testing::WriteTempFile;

// What the command line gave when run in-process.
struct CliRun {
  int status = -1;
  std::string out;
  std::string err;
};

// Runs the command line in-process (RunCli); the locale's separator is '.'
// unless given.
CliRun RunInProcess(const std::vector<std::string>& args, char16_t locale_separator = u'.',
                    const CliContext& context = {});

struct ProcessResult {
  int status = -1;  // the exit status, or -1 when a signal ended the process
  std::string out;
  std::string err;
  bool timed_out = false;  // killed when it outlasted its deadline
};

// How the built program is started.
struct Launch {
  // Its only environment entries ("NAME=value"), besides the sanitizers'
  // options.
  std::vector<std::string> environment = {"LC_ALL=C"};
  // Where standard output goes (it is then not captured); "" to capture it.
  std::string stdout_path;
  // Standard descriptors (0 to 2) closed instead.
  std::vector<int> closed;
  // Descriptors of the test that the program gets: {the program's number,
  // the test's descriptor}. Standard ones among them take the place of
  // /dev/null or the captured output.
  std::vector<std::pair<int, int>> descriptors;
  // A command that runs the program ("setpriv", "--reuid=...").
  std::vector<std::string> prefix;
};

// The built quorvane-cli, started with `args`, only the environment entries
// `environment` ("NAME=value") and the sanitizers' options, and standard input
// from /dev/null. Standard output goes to `stdout_path` when it is given (and
// is then not captured). The standard descriptors in `closed` (0 to 2) are
// closed instead. A program still running when this is dropped is killed.
//
// On Windows (cli_test_support_windows.cpp) the program gets the test's
// environment and a process group of its own, standard input from NUL, and
// the standard handles in `closed` are missing; `descriptors` and `prefix`
// are not used. Send(SIGINT) sends it Ctrl+C, any other signal Ctrl+Break.
class StartedBinary {
 public:
  explicit StartedBinary(const std::vector<std::string>& args,
                         const std::vector<std::string>& environment = {"LC_ALL=C"},
                         const std::string& stdout_path = "", const std::vector<int>& closed = {});
  StartedBinary(const std::vector<std::string>& args, const Launch& launch);
  ~StartedBinary();
  StartedBinary(const StartedBinary&) = delete;
  StartedBinary& operator=(const StartedBinary&) = delete;

  void Send(int signal) const;
  pid_t pid() const { return pid_; }
  // Whether the program has not ended yet.
  bool Running() const;
  // Waits until the program ends, or at most `deadline`: a program that
  // outlasts it is killed and the result says so.
  ProcessResult Wait(std::optional<std::chrono::milliseconds> deadline = std::nullopt);

 private:
  std::string out_path_;
  std::string err_path_;
  bool capture_out_;
  pid_t pid_ = 0;
  void* process_ = nullptr;  // on Windows, the process's handle
};

// Runs the built quorvane-cli to its end (see StartedBinary).
ProcessResult RunBinary(const std::vector<std::string>& args,
                        const std::vector<std::string>& environment = {"LC_ALL=C"},
                        const std::string& stdout_path = "");
ProcessResult RunBinary(const std::vector<std::string>& args, const Launch& launch);

// Whether `text` matches the regular expression `pattern`, in which each
// "DIR/" stands for the folder `dir` (taken as it is, not as a pattern).
bool MatchesInFolder(const std::string& text, const std::string& pattern, const std::string& dir);

// As RunBinary, but sends the program SIGINT (as Ctrl+C does) after `delay`.
ProcessResult RunBinaryInterrupted(const std::vector<std::string>& args,
                                   std::chrono::milliseconds delay);

}  // namespace quorvane::cli::testing
