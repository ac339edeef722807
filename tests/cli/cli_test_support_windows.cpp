/*
 * Starts the built program on Windows with CreateProcessW. The arguments are quoted into one
 * command line, and inheritable handles to NUL and two files become the standard handles. The
 * process gets its own process group so console control events can target it. Wait, Running and
 * the destructor work on the process handle. Wait closes and clears that handle, so the destructor
 * ends only a program nobody waited for.
 */
#include <windows.h>

#include <csignal>
#include <stdexcept>
#include <thread>

#include "files/windows_files.h"
#include "tests/cli/cli_test_support.h"

namespace quorvane::cli::testing {
namespace {

using files::windows::Widen;

// An argument as CommandLineToArgvW and the C runtime read it back.
std::wstring Quote(const std::wstring& argument) {
  // An argument with no blank, tab, newline, vertical tab or quote passes unchanged. An empty one
  // still needs quotes, or it would vanish from the command line.
  if (!argument.empty() && argument.find_first_of(L" \t\n\v\"") == std::wstring::npos) {
    return argument;
  }
  std::wstring quoted = L"\"";
  for (auto at = argument.begin();; ++at) {
    std::size_t backslashes = 0;
    for (; at != argument.end() && *at == L'\\'; ++at) {
      ++backslashes;
    }
    if (at == argument.end()) {
      quoted.append(backslashes * 2, L'\\');
      break;
    }
    quoted.append(*at == L'"' ? backslashes * 2 + 1 : backslashes, L'\\');
    quoted.push_back(*at);
  }
  return quoted + L"\"";
}

HANDLE OpenInherited(const std::string& path, DWORD access, DWORD creation) {
  // The handles are inheritable and shared for reading and writing. The child, started with
  // inheritance on, receives them while the test can still read the files.
  SECURITY_ATTRIBUTES inherited{sizeof inherited, nullptr, TRUE};
  return CreateFileW(Widen(path).c_str(), access, FILE_SHARE_READ | FILE_SHARE_WRITE, &inherited,
                     creation, FILE_ATTRIBUTE_NORMAL, nullptr);
}

}  // namespace

StartedBinary::StartedBinary(const std::vector<std::string>& args, const Launch& launch)
    : out_path_(launch.stdout_path.empty() ? NewTempPath() : launch.stdout_path),
      err_path_(NewTempPath()),
      capture_out_(launch.stdout_path.empty()) {
  std::wstring command = Quote(Widen(QUORVANE_CLI_PATH));
  for (const std::string& arg : args) {
    command += L" " + Quote(Widen(arg));
  }
  HANDLE handles[3] = {OpenInherited("NUL", GENERIC_READ, OPEN_EXISTING),
                       OpenInherited(out_path_, GENERIC_WRITE, CREATE_ALWAYS),
                       OpenInherited(err_path_, GENERIC_WRITE, CREATE_ALWAYS)};
  STARTUPINFOW startup{};
  startup.cb = sizeof startup;
  startup.dwFlags = STARTF_USESTDHANDLES;
  HANDLE* const standard[3] = {&startup.hStdInput, &startup.hStdOutput, &startup.hStdError};
  for (int i = 0; i < 3; ++i) {
    *standard[i] = handles[i];
  }
  // descriptor indexes standard directly, so each entry must be 0, 1 or 2.
  for (const int descriptor : launch.closed) {
    *standard[descriptor] = nullptr;
  }
  PROCESS_INFORMATION process{};
  const BOOL started =
      CreateProcessW(nullptr, command.data(), nullptr, nullptr, TRUE, CREATE_NEW_PROCESS_GROUP,
                     nullptr, nullptr, &startup, &process);
  // The child holds its own copies, so the test's handles are closed whether or not the start
  // succeeded.
  for (HANDLE handle : handles) {
    CloseHandle(handle);
  }
  if (!started) {
    throw std::runtime_error("cannot start " + std::string(QUORVANE_CLI_PATH));
  }
  CloseHandle(process.hThread);
  process_ = process.hProcess;
  pid_ = static_cast<pid_t>(process.dwProcessId);
}

StartedBinary::~StartedBinary() {
  if (process_ != nullptr) {
    TerminateProcess(process_, 1);
    WaitForSingleObject(process_, INFINITE);
    CloseHandle(process_);
  }
}

void StartedBinary::Send(int signal) const {
  // The process id serves as the group id, because CREATE_NEW_PROCESS_GROUP makes the process the
  // root of a group with its own id.
  GenerateConsoleCtrlEvent(signal == SIGINT ? CTRL_C_EVENT : CTRL_BREAK_EVENT,
                           static_cast<DWORD>(pid_));
}

bool StartedBinary::Running() const {
  return process_ != nullptr && WaitForSingleObject(process_, 0) == WAIT_TIMEOUT;
}

ProcessResult StartedBinary::Wait(std::optional<std::chrono::milliseconds> deadline) {
  ProcessResult result;
  const DWORD milliseconds =
      deadline ? static_cast<DWORD>(deadline->count()) : static_cast<DWORD>(3'600'000);
  // Without a deadline the wait lasts at most one hour. A program that outlasts it is terminated
  // with code 1, but status reports -1 because of timed_out.
  if (WaitForSingleObject(process_, milliseconds) == WAIT_TIMEOUT) {
    TerminateProcess(process_, 1);
    WaitForSingleObject(process_, INFINITE);
    result.timed_out = true;
  }
  DWORD status = 0;
  GetExitCodeProcess(process_, &status);
  CloseHandle(process_);
  process_ = nullptr;
  pid_ = 0;
  result.status = result.timed_out ? -1 : static_cast<int>(status);
  if (capture_out_) {
    result.out = ReadWholeFile(out_path_);
  }
  result.err = ReadWholeFile(err_path_);
  return result;
}

}  // namespace quorvane::cli::testing
