/*
 * Starts the built program on POSIX with posix_spawn. The constructor assembles argv from prefix,
 * program path and arguments, and builds an environment from the given entries plus the test's
 * sanitizer options. File actions wire standard input to /dev/null and standard output and error
 * to temporary files. Wait reaps the child and reads those files back. pid_ marks ownership: the
 * spawn sets it and Wait clears it, so the destructor kills and reaps only a child nobody waited
 * for.
 */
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
#include <stdexcept>
#include <thread>

#include "tests/cli/cli_test_support.h"

namespace quorvane::cli::testing {

StartedBinary::StartedBinary(const std::vector<std::string>& args, const Launch& launch)
    : out_path_(launch.stdout_path.empty() ? NewTempPath() : launch.stdout_path),
      err_path_(NewTempPath()),
      capture_out_(launch.stdout_path.empty()) {
  const std::vector<std::string>& environment = launch.environment;
  std::vector<std::string> argv_text = launch.prefix;
  argv_text.push_back(QUORVANE_CLI_PATH);
  argv_text.insert(argv_text.end(), args.begin(), args.end());
  std::vector<char*> argv;
  // These pointers point into argv_text's strings, so they are taken only after every push_back,
  // and argv_text must outlive the spawn. envp and env_text work the same way.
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
  // The child applies file actions in order. These opens come first, so a dup2 from descriptors
  // replaces them and a close from closed wins over both.
  posix_spawn_file_actions_addopen(&actions, 0, "/dev/null", O_RDONLY, 0);
  posix_spawn_file_actions_addopen(&actions, 1, out_path_.c_str(), O_WRONLY | O_CREAT | O_TRUNC,
                                   0600);
  posix_spawn_file_actions_addopen(&actions, 2, err_path_.c_str(), O_WRONLY | O_CREAT | O_TRUNC,
                                   0600);
  for (const auto& [number, descriptor] : launch.descriptors) {
    posix_spawn_file_actions_adddup2(&actions, descriptor, number);
    if (number == 1) {
      capture_out_ = false;
    }
  }
  for (const int descriptor : launch.closed) {
    posix_spawn_file_actions_addclose(&actions, descriptor);
  }
  // argv[0] is the first prefix entry or the program path, and posix_spawn takes it as a path
  // without searching PATH.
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
  // WNOWAIT leaves an ended child waitable so Wait can still reap it. With WNOHANG, a zeroed
  // si_pid means the child has not ended.
  return pid_ > 0 &&
         waitid(P_PID, static_cast<id_t>(pid_), &info, WEXITED | WNOHANG | WNOWAIT) == 0 &&
         info.si_pid == 0;
}

ProcessResult StartedBinary::Wait(std::optional<std::chrono::milliseconds> deadline) {
  ProcessResult result;
  const auto end = std::chrono::steady_clock::now() + deadline.value_or(std::chrono::hours(1));
  int wait_status = 0;
  // Without a deadline, waitpid blocks and never returns 0, so the loop body never runs. With one,
  // WNOHANG polls every 5 ms until the end time.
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
  // A child ended by a signal, including the SIGKILL on timeout, gives -1; a child that exits with
  // 2 gives 2.
  result.status = WIFEXITED(wait_status) ? WEXITSTATUS(wait_status) : -1;
  if (capture_out_) {
    result.out = ReadWholeFile(out_path_);
  }
  result.err = ReadWholeFile(err_path_);
  return result;
}

}  // namespace quorvane::cli::testing
