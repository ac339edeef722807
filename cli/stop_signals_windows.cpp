#include "cli/stop_signals_windows.h"

#include <windows.h>

#include <array>
#include <mutex>

#include "cli/cli_context.h"

namespace quorvane::cli {
namespace {

// The console's handler runs on a thread of its own while the program's
// threads go on, so the registered files are guarded by a mutex: a stop
// removes the files that are registered at that moment, and none that was
// unregistered.
std::mutex temporary_mutex;
std::array<std::wstring, 16> temporary_paths;

[[noreturn]] void EndProgram(int signal) {
  RemoveTemporaryFiles();
  // As _exit on Linux: no destructor, no flush.
  TerminateProcess(GetCurrentProcess(), static_cast<UINT>(ExitStatusForSignal(signal)));
  ExitProcess(static_cast<UINT>(ExitStatusForSignal(signal)));
}

int SignalOfEvent(DWORD event) {
  switch (event) {
    case CTRL_C_EVENT:
      return kSignalInterrupt;
    case CTRL_BREAK_EVENT:
      return kSignalQuit;
    case CTRL_SHUTDOWN_EVENT:
      return kSignalTerminate;
    default:  // CTRL_CLOSE_EVENT, CTRL_LOGOFF_EVENT
      return kSignalHangUp;
  }
}

BOOL WINAPI OnConsoleEvent(DWORD event) {
  if (OnStopSignal(SignalOfEvent(event))) {
    EndProgram(ReceivedStopSignal().load());
  }
  if (event == CTRL_C_EVENT || event == CTRL_BREAK_EVENT) {
    return TRUE;
  }
  // The system ends the process as soon as this returns (or some seconds
  // later): the program ends itself first, with its own status.
  for (;;) {
    Sleep(INFINITE);
  }
}

}  // namespace

void InstallConsoleStopHandler() { SetConsoleCtrlHandler(OnConsoleEvent, TRUE); }

void OnBrokenPipe() {
  if (OnStopSignal(kSignalBrokenPipe)) {
    EndProgram(ReceivedStopSignal().load());
  }
}

void RaiseStopSignal(int signal) { EndProgram(signal); }

int RegisterTemporaryFile(const std::wstring& path) {
  const std::lock_guard lock(temporary_mutex);
  for (std::size_t i = 0; i < temporary_paths.size(); ++i) {
    if (temporary_paths[i].empty()) {
      temporary_paths[i] = path;
      return static_cast<int>(i);
    }
  }
  return -1;
}

void UnregisterTemporaryFile(int slot) {
  const std::lock_guard lock(temporary_mutex);
  if (slot >= 0 && static_cast<std::size_t>(slot) < temporary_paths.size()) {
    temporary_paths[static_cast<std::size_t>(slot)].clear();
  }
}

void RemoveTemporaryFiles() {
  // Held until the process ends, so that no file is registered meanwhile.
  temporary_mutex.lock();
  for (const std::wstring& path : temporary_paths) {
    if (!path.empty()) {
      DeleteFileW(path.c_str());
    }
  }
}

}  // namespace quorvane::cli
