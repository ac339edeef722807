/*
 * Dispatches a parsed command line. A parse error becomes one refused line. Help and version print
 * to out and fall through to the final flush, which is the only place their write errors surface.
 * A run returns whatever status the ensemble or single-run path gives.
 */
#include "cli/cli.h"

#include <variant>

#include "cli/ensemble_run.h"
#include "cli/options.h"
#include "cli/single_run.h"

#ifndef QUORVANE_VERSION
#error "QUORVANE_VERSION must name the program's version"
#endif

namespace quorvane::cli {

int RunCli(std::span<const std::string> args, std::ostream& out, std::ostream& err,
           char16_t locale_separator, const CliContext& context) {
  std::variant<CliOptions, OptionsError> parsed = ParseOptions(args);
  if (const OptionsError* error = std::get_if<OptionsError>(&parsed)) {
    return Fail(err, error->message + " (see --help)");
  }
  const CliOptions& options = std::get<CliOptions>(parsed);
  switch (options.action) {
    case Action::kShowHelp:
      out << HelpText();
      break;
    case Action::kShowVersion:
      out << kProgram << ' ' << QUORVANE_VERSION << '\n';
      break;
    case Action::kRun:
      // Checked before either run path is taken, so no run is started whose text could never be
      // written.
      if (context.standard_output_closed) {
        return Fail(err, "standard output is closed");
      }
      // Either --runs or a states file makes it an ensemble; only a single run uses the locale's
      // separator.
      return options.runs || options.states_file
                 ? RunMany(options, out, err, context)
                 : RunSingle(options, out, err, locale_separator, context);
  }
  return FlushOutput(out, err, kExitFinished);
}

}  // namespace quorvane::cli
