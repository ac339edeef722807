#pragma once

#include <ostream>

#include "cli/cli_context.h"
#include "cli/options.h"

namespace quorvane::cli {

// The runs of --runs: the seeds from --seed (or the clock, printed on `err`
// as "seed N") on, on --jobs threads (default: the machine's), through the
// core's ensemble (runs::RunEnsemble). Its summary as text or one JSON
// object, or its runs as one JSON line each, go to `out`; the status is
// kExitFinished when every run was done, whatever its outcome, but
// kExitOverflowed when the arithmetic of one overflowed (the summary says
// which), kExitRefused for a refused constant (after the notice on `err`) or
// output that cannot be written.
//
// While the runs go on, the stop mode is StopMode::kFinish: when
// `context.stop_signal` is set, no further run starts, the summary of those
// that completed is printed, and the status is 128 + the signal. On a
// terminal (`context.error_is_terminal`) a progress bar shows on `err` once
// the runs have taken `context.progress_delay`, and is wiped at the end.
int RunMany(const CliOptions& options, std::ostream& out, std::ostream& err,
            const CliContext& context);

}  // namespace quorvane::cli
