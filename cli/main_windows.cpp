// quorvane-cli for Windows: the command line as Windows gives it (UTF-16,
// read as UTF-8 from here on), its text on the console as characters and
// elsewhere as UTF-8, and the console's Ctrl+C, Ctrl+Break and close as
// stop signals.
#include <windows.h>

#include <ostream>
#include <string>
#include <vector>

#include "cli/cli.h"
#include "cli/locale_separator.h"
#include "cli/standard_output.h"
#include "cli/stop_signals.h"
#include "files/system_file.h"
#include "files/windows_files.h"

namespace {

// Whether standard error is a console that draws the progress bar's escape
// sequences.
bool ErrorIsTerminal() {
  const HANDLE error = GetStdHandle(STD_ERROR_HANDLE);
  DWORD mode = 0;
  return quorvane::files::windows::IsConsole(error) && GetConsoleMode(error, &mode) &&
         SetConsoleMode(error, mode | ENABLE_VIRTUAL_TERMINAL_PROCESSING);
}

}  // namespace

int wmain(int argc, wchar_t** argv) {
  quorvane::cli::OccupyClosedStandardDescriptors();
  quorvane::cli::InstallStopHandlers();

  quorvane::cli::CliContext context;
  context.stop_signal = &quorvane::cli::ReceivedStopSignal();
  context.error_is_terminal = ErrorIsTerminal();
  context.standard_output_closed = quorvane::files::StandardDescriptorClosed(1);
  context.standard_output = quorvane::files::StandardStreamIdentity(1);
  quorvane::cli::DescriptorOutput out_buffer(1, context.stop_signal);
  std::ostream out(&out_buffer);
  quorvane::cli::DescriptorOutput err_buffer(2, nullptr);
  std::ostream err(&err_buffer);
  err.setf(std::ios::unitbuf);
  std::vector<std::string> args;
  for (int i = 1; i < argc; ++i) {
    args.push_back(quorvane::files::windows::Narrow(argv[i]));
  }
  return quorvane::cli::RunCli(args, out, err, quorvane::cli::LocaleDecimalSeparator(), context);
}
