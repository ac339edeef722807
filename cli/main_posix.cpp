// quorvane-cli: the headless command line to the simulation core.
#include <unistd.h>

#include <iostream>
#include <string>
#include <vector>

#include "cli/cli.h"
#include "cli/locale_separator.h"
#include "cli/standard_output.h"
#include "cli/stop_signals.h"
#include "files/system_file.h"

int main(int argc, char** argv) {
  // On failure the program returns before any stop handler, context or output exists.
  if (!quorvane::cli::OccupyClosedStandardDescriptors()) {
    return quorvane::cli::kExitRefused;
  }
  // Installed before the stop flag's address is given to the context and the output buffer.
  quorvane::cli::InstallStopHandlers();

  quorvane::cli::CliContext context;
  context.stop_signal = &quorvane::cli::ReceivedStopSignal();
  context.error_is_terminal = isatty(STDERR_FILENO) == 1;
  context.standard_output_closed = quorvane::files::StandardDescriptorClosed(STDOUT_FILENO);
  context.standard_output = quorvane::files::StandardStreamIdentity(STDOUT_FILENO);
  // Standard output goes through this buffer on descriptor 1, which also sees the stop flag;
  // std::cout is not used.
  quorvane::cli::DescriptorOutput out_buffer(STDOUT_FILENO, context.stop_signal);
  std::ostream out(&out_buffer);
  // Skips the program name; with argc 0 the range is empty.
  const std::vector<std::string> args(argv + (argc > 0 ? 1 : 0), argv + argc);
  return quorvane::cli::RunCli(args, out, std::cerr, quorvane::cli::LocaleDecimalSeparator(),
                               context);
}
