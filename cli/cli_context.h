#pragma once

#include <atomic>
#include <chrono>
#include <cstdint>
#include <optional>
#include <ostream>
#include <string>
#include <string_view>

#include "files/file_identity.h"
#include "runs/run_start.h"
#include "simulation/extended.h"

// What a single run and an ensemble of the command line share: the exit
// statuses, what the program learns from the process around it, and how it
// tells the user what went wrong.

namespace quorvane::cli {

// The exit statuses of quorvane-cli.
inline constexpr int kExitFinished = 0;
inline constexpr int kExitCollided = 1;
// A refused constant, a wrong command line, a state file that cannot be used,
// or an output that cannot be written.
inline constexpr int kExitRefused = 2;
// The run's arithmetic overflowed (a value beyond the extended format's
// largest): one line names the step; no output is written.
inline constexpr int kExitOverflowed = 3;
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
  std::optional<files::FileIdentity> standard_output = std::nullopt;
  // Whether standard output was closed when the program started: a run, whose
  // text goes there, is then refused before it starts.
  bool standard_output_closed = false;
};

// How the run library's messages name the command line's options.
inline constexpr runs::ArgumentNames kOptionNames{"--end-time", "--constant", "steps"};

// The program's name, which begins each of its error lines.
inline constexpr std::string_view kProgram = "quorvane-cli";

// Writes "quorvane-cli: MESSAGE" as one line to `err`; returns kExitRefused.
int Fail(std::ostream& err, std::string_view message);

// The file name as it stands, or quoted (QuoteForMessage) when it holds what
// a terminal cannot show as it is.
std::string FileNameForMessage(const std::string& path);

// The signal that asked the program to stop, or 0.
int StopSignal(const CliContext& context);

// Shows a notice ("数据错误!", "天体碰撞!") as one line on `err`, as it stands.
void ShowNotice(std::ostream& err, std::u16string_view text);

// The constant of a run from no state: --constant's text `given` (UTF-8;
// nullopt when --constant is not given) admitted as the window admits its
// field's text (runs::ChooseConstant); else says why on `err` with the
// window's notice beside the reason ("quorvane-cli: constant '21' refused:
// above 20 (数据错误!)") and returns nullopt.
std::optional<runs::RunConstant> AdmitConstantOption(const std::optional<std::string>& given,
                                                     std::ostream& err);

// Writes the message of a broken rule of the run's start (runs::StartError),
// naming the options and the state's file `where`; returns kExitRefused.
int FailStart(std::ostream& err, const runs::StartError& error, std::string_view where = {});

// The first seed of a run (`runs` 1) or of `runs` runs: `seed` when given,
// else one from the clock (ClockSeed), which is printed to `err` as "seed N"
// so that the runs can be repeated.
std::uint32_t FirstSeed(std::optional<std::uint32_t> seed, std::uint32_t runs, std::ostream& err);

// Flushes `out` and returns `status`; when `out` cannot be written, says so
// on `err` and returns kExitRefused.
int FlushOutput(std::ostream& out, std::ostream& err, int status);

}  // namespace quorvane::cli
