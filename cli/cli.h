#pragma once

#include <atomic>
#include <chrono>
#include <optional>
#include <ostream>
#include <span>
#include <string>

#include "runs/file_identity.h"

namespace quorvane::cli {

// The exit statuses of quorvane-cli.
inline constexpr int kExitFinished = 0;
inline constexpr int kExitCollided = 1;
// A refused constant, a wrong command line, a state file that cannot be used,
// or an output that cannot be written.
inline constexpr int kExitRefused = 2;
// Stopped by a signal: 128 + its number, as a shell reports it; 130 for
// Ctrl+C (SIGINT).
constexpr int ExitStatusForSignal(int signal) { return 128 + signal; }
inline constexpr int kExitInterrupted = ExitStatusForSignal(2);

// What the command line learns from the process around it.
struct CliContext {
  // The signal that asks the program to stop (SIGINT, SIGTERM, SIGHUP), 0
  // until one arrives; may be null.
  const std::atomic<int>* stop_signal = nullptr;
  // Whether standard error is a terminal, where an ensemble that takes longer
  // than `progress_delay` shows a progress bar.
  bool error_is_terminal = false;
  std::chrono::milliseconds progress_delay{1000};
  // The file that `out` writes to, when it is the process's standard output:
  // an output file that is this file is written to `out`.
  std::optional<runs::FileIdentity> standard_output = std::nullopt;
};

// The whole command line: reads the arguments that follow the program name
// (see ParseOptions), runs, and returns the exit status.
//
// A run goes through the core's StartRun exactly as the window's Start does.
// Its report lines (UTF-8, one per line) or its JSON object go to `out`; the
// notices ("数据错误!", "天体碰撞!"), the "seed N" line of a clock-seeded run,
// and every error, as one line, go to `err`. `locale_separator` is the
// report's decimal separator when the command line names none.
//
// The files a run writes (--trajectory, --plot) are examined before anything
// runs (ExamineOutput): one that cannot be written, or that is the state file
// or the other output, refuses the run with nothing written. Regular files are
// written under a temporary name and put in place only when the run and every
// file are complete; devices, FIFOs and sockets are written as they are; "-"
// (or the file of `context.standard_output`) is written to `out`, which then
// holds nothing else. Nothing reaches `out` unless the run was admitted and
// every file it was asked to write was written.
//
// With --runs, the ensemble's summary (or its runs, one JSON line each) goes
// to `out` instead; the exit status is then 0 when every run was done,
// whatever its outcome. When `context.stop_signal` is set, a single run ends
// without output or files and an ensemble stops starting runs and prints the
// summary of those that completed; the status is then 128 + the signal.
// While an ensemble runs, the stop mode is StopMode::kFinish.
int RunCli(std::span<const std::string> args, std::ostream& out, std::ostream& err,
           char16_t locale_separator, const CliContext& context = {});

}  // namespace quorvane::cli
