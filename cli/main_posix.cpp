// quorvane-cli: the headless command line to the simulation core.
#include <sys/stat.h>
#include <unistd.h>

#include <csignal>
#include <iostream>
#include <optional>
#include <string>
#include <vector>

#include "cli/cli.h"
#include "cli/locale_separator.h"
#include "cli/standard_output.h"
#include "cli/stop_signals.h"

namespace {

// Ends the program when its stop mode says so, without a temporary file left.
void HandleStopSignal(int signal) {
  if (quorvane::cli::OnStopSignal(signal)) {
    quorvane::cli::RemoveTemporaryFiles();
    _exit(quorvane::cli::ExitStatusForSignal(quorvane::cli::ReceivedStopSignal().load()));
  }
}

// No SA_RESTART: a signal also interrupts a read or write that waits. A signal
// ignored from the start (nohup, a background job) stays ignored.
void InstallStopHandlers() {
  struct sigaction action {};
  action.sa_handler = HandleStopSignal;
  sigemptyset(&action.sa_mask);
  for (const int signal : quorvane::cli::kStopSignals) {
    sigaddset(&action.sa_mask, signal);
  }
  for (const int signal : quorvane::cli::kStopSignals) {
    struct sigaction previous {};
    if (sigaction(signal, nullptr, &previous) == 0 && previous.sa_handler != SIG_IGN) {
      sigaction(signal, &action, nullptr);
    }
  }
}

}  // namespace

int main(int argc, char** argv) {
  if (!quorvane::cli::OccupyClosedStandardDescriptors()) {
    return quorvane::cli::kExitRefused;
  }
  InstallStopHandlers();

  quorvane::cli::CliContext context;
  context.stop_signal = &quorvane::cli::ReceivedStopSignal();
  context.error_is_terminal = isatty(STDERR_FILENO) == 1;
  context.standard_output_closed = quorvane::cli::StandardDescriptorClosed(STDOUT_FILENO);
  struct stat standard_output {};
  if (fstat(STDOUT_FILENO, &standard_output) == 0) {
    context.standard_output = quorvane::runs::IdentityOf(standard_output);
  }
  quorvane::cli::DescriptorOutput out_buffer(STDOUT_FILENO, context.stop_signal);
  std::ostream out(&out_buffer);
  const std::vector<std::string> args(argv + (argc > 0 ? 1 : 0), argv + argc);
  return quorvane::cli::RunCli(args, out, std::cerr, quorvane::cli::LocaleDecimalSeparator(),
                               context);
}
