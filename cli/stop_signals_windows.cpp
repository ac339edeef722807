#include <windows.h>

#include "cli/cli_context.h"
#include "cli/stop_signals.h"

namespace quorvane::cli {
namespace {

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

void InstallStopHandlers() { SetConsoleCtrlHandler(OnConsoleEvent, TRUE); }

void OnBrokenPipe() {
  if (OnStopSignal(kSignalBrokenPipe)) {
    EndProgram(ReceivedStopSignal().load());
  }
}

void RaiseStopSignal(int signal) { EndProgram(signal); }

}  // namespace quorvane::cli
