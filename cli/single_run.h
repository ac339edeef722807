#pragma once

#include <ostream>

#include "cli/cli_context.h"
#include "cli/options.h"

namespace quorvane::cli {

// One run, as the window's Start does it, from the core's steps
// (AdmitConstant, RecordRun, WriteReport): its report lines (UTF-8, one per
// line, with the decimal separator of --decimal-separator or else
// `locale_separator`) or its JSON object go to `out`; the notices, the
// "seed N" line of a clock-seeded run and every error, as one line, go to
// `err`. Returns kExitFinished or kExitCollided, kExitRefused when the
// constant, the state file or a file to write is refused or a write fails,
// kExitOverflowed (after a line naming the step) when the run's arithmetic
// overflows, with no output.
//
// Everything that can fail before the run does so before it: the state file
// is read, the constant admitted and the files of --trajectory and --plot
// examined and opened (RunFiles) before the run starts. Every output is kept
// (regular files under a temporary name) until the run and every file are
// complete; then standard output's text is written, and last the files are
// put in place (OutputSet::Commit), so that a failure status means that no
// file changed, or its message lists those that did. "-" (or the file of
// `context.standard_output`) is written to `out`, which then holds nothing
// else. When `context.stop_signal` is set during the run (seen between two
// pieces of its steps) or by its end, the run ends without output or files,
// with the status 128 + the signal.
int RunSingle(const CliOptions& options, std::ostream& out, std::ostream& err,
              char16_t locale_separator, const CliContext& context);

}  // namespace quorvane::cli
