#include "tests/cli/cli_test_support.h"

#include <fcntl.h>
#include <gtest/gtest.h>
#include <spawn.h>
#include <sys/stat.h>
#include <sys/sysmacros.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <csignal>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <optional>
#include <sstream>
#include <stdexcept>
#include <thread>

namespace quorvane::cli::testing {
namespace {

// The files and directories a test process made, removed when it ends.
class TempFiles {
 public:
  ~TempFiles() {
    for (const std::string& path : paths_) {
      std::error_code ignored;
      std::filesystem::remove_all(path, ignored);
    }
  }
  std::string NewPath() {
    paths_.push_back(::testing::TempDir() + "quorvane-cli-test-" + std::to_string(getpid()) + "-" +
                     std::to_string(paths_.size()));
    return paths_.back();
  }

 private:
  std::vector<std::string> paths_;
};

std::string NewTempPath() {
  static TempFiles files;
  return files.NewPath();
}

}  // namespace

std::string ReadWholeFile(const std::string& path) {
  std::ifstream in(path, std::ios::binary);
  std::ostringstream contents;
  contents << in.rdbuf();
  return contents.str();
}

std::string MakeTempDirectory() {
  const std::string path = NewTempPath();
  std::filesystem::create_directories(path);
  return path + "/";
}

std::string MakeCharacterDevice(const std::string& directory, const std::string& name,
                                unsigned major, unsigned minor) {
  const std::string path = directory + name;
  if (::geteuid() != 0 || ::mknod(path.c_str(), S_IFCHR | 0666, makedev(major, minor)) != 0) {
    return "";
  }
  return path;
}

std::vector<std::string> DirectoryEntries(const std::string& directory) {
  std::vector<std::string> names;
  for (const auto& entry : std::filesystem::directory_iterator(directory)) {
    names.push_back(entry.path().filename().string());
  }
  std::sort(names.begin(), names.end());
  return names;
}

const nlohmann::json& GoldenRuns() {
  static const nlohmann::json runs = [] {
    std::ifstream in(QUORVANE_TEST_DATA_DIR "/golden-runs.json");
    return nlohmann::json::parse(in)["runs"];
  }();
  return runs;
}

std::string StateFileText(const nlohmann::json& initial) {
  std::string text = "# x y z vx vy vz\n";
  for (const auto& body : initial) {
    text += "\n";
    for (std::size_t i = 0; i < 6; ++i) {
      text += (i == 0 ? "" : " ") + body[i].get<std::string>();
    }
    text += "\n";
  }
  return text;
}

std::string WriteTempFile(std::string_view contents) {
  const std::string path = NewTempPath();
  std::ofstream out(path, std::ios::binary);
  out.write(contents.data(), static_cast<std::streamsize>(contents.size()));
  if (!out) {
    throw std::runtime_error("cannot write " + path);
  }
  return path;
}

std::vector<std::string> Lines(const std::string& text) {
  std::vector<std::string> lines;
  std::istringstream in(text);
  for (std::string line; std::getline(in, line);) {
    lines.push_back(line);
  }
  return lines;
}

StartedBinary::StartedBinary(const std::vector<std::string>& args,
                             const std::vector<std::string>& environment,
                             const std::string& stdout_path, const std::vector<int>& closed)
    : out_path_(stdout_path.empty() ? NewTempPath() : stdout_path),
      err_path_(NewTempPath()),
      capture_out_(stdout_path.empty()) {
  std::vector<std::string> argv_text = {QUORVANE_CLI_PATH};
  argv_text.insert(argv_text.end(), args.begin(), args.end());
  std::vector<char*> argv;
  for (std::string& arg : argv_text) argv.push_back(arg.data());
  argv.push_back(nullptr);
  std::vector<std::string> env_text = environment;
  // A sanitizer build's program must keep the options the test run was given.
  for (const char* name : {"ASAN_OPTIONS", "UBSAN_OPTIONS", "LSAN_OPTIONS"}) {
    if (const char* value = std::getenv(name)) {
      env_text.push_back(std::string(name) + "=" + value);
    }
  }
  std::vector<char*> envp;
  for (std::string& entry : env_text) envp.push_back(entry.data());
  envp.push_back(nullptr);

  posix_spawn_file_actions_t actions;
  posix_spawn_file_actions_init(&actions);
  posix_spawn_file_actions_addopen(&actions, 0, "/dev/null", O_RDONLY, 0);
  posix_spawn_file_actions_addopen(&actions, 1, out_path_.c_str(), O_WRONLY | O_CREAT | O_TRUNC,
                                   0600);
  posix_spawn_file_actions_addopen(&actions, 2, err_path_.c_str(), O_WRONLY | O_CREAT | O_TRUNC,
                                   0600);
  for (const int descriptor : closed) {
    posix_spawn_file_actions_addclose(&actions, descriptor);
  }
  const int spawned = posix_spawn(&pid_, argv[0], &actions, nullptr, argv.data(), envp.data());
  posix_spawn_file_actions_destroy(&actions);
  if (spawned != 0) {
    throw std::runtime_error("cannot start " + argv_text[0]);
  }
}

StartedBinary::~StartedBinary() {
  if (pid_ > 0) {
    kill(pid_, SIGKILL);
    waitpid(pid_, nullptr, 0);
  }
}

void StartedBinary::Send(int signal) const { kill(pid_, signal); }

bool StartedBinary::Running() const {
  siginfo_t info{};
  return pid_ > 0 &&
         waitid(P_PID, static_cast<id_t>(pid_), &info, WEXITED | WNOHANG | WNOWAIT) == 0 &&
         info.si_pid == 0;
}

ProcessResult StartedBinary::Wait(std::optional<std::chrono::milliseconds> deadline) {
  ProcessResult result;
  const auto end = std::chrono::steady_clock::now() + deadline.value_or(std::chrono::hours(1));
  int wait_status = 0;
  while (waitpid(pid_, &wait_status, deadline ? WNOHANG : 0) == 0) {
    if (std::chrono::steady_clock::now() > end) {
      kill(pid_, SIGKILL);
      waitpid(pid_, &wait_status, 0);
      result.timed_out = true;
      break;
    }
    std::this_thread::sleep_for(std::chrono::milliseconds(5));
  }
  pid_ = 0;
  result.status = WIFEXITED(wait_status) ? WEXITSTATUS(wait_status) : -1;
  if (capture_out_) {
    result.out = ReadWholeFile(out_path_);
  }
  result.err = ReadWholeFile(err_path_);
  return result;
}

ProcessResult RunBinary(const std::vector<std::string>& args,
                        const std::vector<std::string>& environment,
                        const std::string& stdout_path) {
  return StartedBinary(args, environment, stdout_path).Wait();
}

ProcessResult RunBinaryInterrupted(const std::vector<std::string>& args,
                                   std::chrono::milliseconds delay) {
  StartedBinary binary(args);
  std::this_thread::sleep_for(delay);
  binary.Send(SIGINT);
  return binary.Wait();
}

}  // namespace quorvane::cli::testing
