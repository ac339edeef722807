#pragma once

#include <atomic>
#include <chrono>
#include <ostream>
#include <span>
#include <string>

namespace quorvane::cli {

// The exit statuses of quorvane-cli.
inline constexpr int kExitFinished = 0;
inline constexpr int kExitCollided = 1;
// A refused constant, a wrong command line, a state file that cannot be used,
// or an output that cannot be written.
inline constexpr int kExitRefused = 2;
// Stopped by the user (Ctrl+C), as a shell reports a SIGINT.
inline constexpr int kExitInterrupted = 130;

// What the command line learns from the process around it.
struct CliContext {
  // Set when the user asks the program to stop (SIGINT); may be null.
  const std::atomic<bool>* interrupted = nullptr;
  // Whether standard error is a terminal, where an ensemble that takes longer
  // than `progress_delay` shows a progress bar.
  bool error_is_terminal = false;
  std::chrono::milliseconds progress_delay{1000};
};

// The whole command line: reads the arguments that follow the program name
// (see ParseOptions), runs, and returns the exit status.
//
// A run goes through the core's StartRun exactly as the window's Start does.
// Its report lines (UTF-8, one per line) or its JSON object go to `out`; the
// notices ("数据错误!", "天体碰撞!"), the "seed N" line of a clock-seeded run,
// and every error, as one line, go to `err`. Nothing reaches `out` unless the
// run was admitted and every file it was asked to write (trajectory, plot)
// was written; a file is written under a temporary name and put in place
// only when complete. `locale_separator` is the report's decimal separator
// when the command line names none.
//
// With --runs, the ensemble's summary (or its runs, one JSON line each) goes
// to `out` instead; the exit status is then 0 when every run was done,
// whatever its outcome. When `context.interrupted` is set, a single run ends
// without output or files and an ensemble stops starting runs and prints the
// summary of those that completed; the status is then kExitInterrupted.
int RunCli(std::span<const std::string> args, std::ostream& out, std::ostream& err,
           char16_t locale_separator, const CliContext& context = {});

}  // namespace quorvane::cli
