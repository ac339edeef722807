#pragma once

#include <ostream>
#include <span>
#include <string>

#include "cli/cli_context.h"

namespace quorvane::cli {

// The whole command line: reads the arguments that follow the program name
// (ParseOptions) and returns the exit status. A usage error is one line on
// `err`, "quorvane-cli: MESSAGE (see --help)", with kExitRefused; --help and
// --version print to `out`; a run goes to RunSingle (single_run.h) or, with
// --runs, to RunMany (ensemble_run.h), unless `context` says that standard
// output is closed ("standard output is closed", kExitRefused). `locale_separator` is the report's
// decimal separator when the command line names none.
int RunCli(std::span<const std::string> args, std::ostream& out, std::ostream& err,
           char16_t locale_separator, const CliContext& context = {});

}  // namespace quorvane::cli
