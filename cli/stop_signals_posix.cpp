/*
 * Installs the POSIX handler for the stop signals. It asks OnStopSignal whether to end now and, if
 * so, removes the temporary files and calls _exit with the status of the first signal received,
 * which may differ from the one being handled.
 */
#include <signal.h>
#include <unistd.h>

#include "cli/cli_context.h"
#include "cli/stop_signals.h"

namespace quorvane::cli {
namespace {

static_assert(kSignalHangUp == SIGHUP && kSignalInterrupt == SIGINT && kSignalQuit == SIGQUIT &&
                  kSignalBrokenPipe == SIGPIPE && kSignalTerminate == SIGTERM,
              "the stop signals' numbers are the system's");

// Ends the program when its stop mode says so, without a temporary file left.
void HandleStopSignal(int signal) {
  if (OnStopSignal(signal)) {
    RemoveTemporaryFiles();
    _exit(ExitStatusForSignal(ReceivedStopSignal().load()));
  }
}

}  // namespace

void InstallStopHandlers() {
  struct sigaction action {};
  action.sa_handler = HandleStopSignal;
  sigemptyset(&action.sa_mask);
  for (const int signal : kStopSignals) {
    // All the stop signals are blocked while the handler runs, so another stop signal cannot
    // interrupt it.
    sigaddset(&action.sa_mask, signal);
  }
  for (const int signal : kStopSignals) {
    struct sigaction previous {};
    // A signal that is already ignored keeps its disposition.
    if (sigaction(signal, nullptr, &previous) == 0 && previous.sa_handler != SIG_IGN) {
      sigaction(signal, &action, nullptr);
    }
  }
}

void OnBrokenPipe() {}

void RaiseStopSignal(int signal) { ::raise(signal); }

}  // namespace quorvane::cli
