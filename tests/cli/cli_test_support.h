#pragma once

#include <sys/types.h>

#include <chrono>
#include <nlohmann/json.hpp>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

namespace quorvane::cli::testing {

// The whole runs of tests/data/golden-runs.json, computed independently of
// this program.
const nlohmann::json& GoldenRuns();

// The text of a state file holding a golden run's "initial" bodies (hex-float
// values), with a comment line and blank separation as a person would write it.
std::string StateFileText(const nlohmann::json& initial);

// Writes `contents` to a new file in the test's temporary directory and
// returns its path.
std::string WriteTempFile(std::string_view contents);

// Makes a new empty directory in the test's temporary directory, removed
// with its contents when the test process ends, and returns its path with a
// final '/'.
std::string MakeTempDirectory();

// Makes a character device node `name` (major, minor) in `directory`, as
// the system's own would be (1, 3 is a null device, 1, 7 a full one), and
// returns its path; "" when the process may not (only root may).
std::string MakeCharacterDevice(const std::string& directory, const std::string& name,
                                unsigned major, unsigned minor);

// The names in a directory, sorted.
std::vector<std::string> DirectoryEntries(const std::string& directory);

// The whole contents of a file ("" when it cannot be read).
std::string ReadWholeFile(const std::string& path);

// The lines of `text`, each without its final '\n'.
std::vector<std::string> Lines(const std::string& text);

struct ProcessResult {
  int status = -1;  // the exit status, or -1 when a signal ended the process
  std::string out;
  std::string err;
  bool timed_out = false;  // killed when it outlasted its deadline
};

// The built quorvane-cli, started with `args`, only the environment entries
// `environment` ("NAME=value") and the sanitizers' options, and standard input
// from /dev/null. Standard output goes to `stdout_path` when it is given (and
// is then not captured). The standard descriptors in `closed` (0 to 2) are
// closed instead. A program still running when this is dropped is killed.
class StartedBinary {
 public:
  explicit StartedBinary(const std::vector<std::string>& args,
                         const std::vector<std::string>& environment = {"LC_ALL=C"},
                         const std::string& stdout_path = "", const std::vector<int>& closed = {});
  ~StartedBinary();
  StartedBinary(const StartedBinary&) = delete;
  StartedBinary& operator=(const StartedBinary&) = delete;

  void Send(int signal) const;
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
};

// Runs the built quorvane-cli to its end (see StartedBinary).
ProcessResult RunBinary(const std::vector<std::string>& args,
                        const std::vector<std::string>& environment = {"LC_ALL=C"},
                        const std::string& stdout_path = "");

// As RunBinary, but sends the program SIGINT (as Ctrl+C does) after `delay`.
ProcessResult RunBinaryInterrupted(const std::vector<std::string>& args,
                                   std::chrono::milliseconds delay);

}  // namespace quorvane::cli::testing
