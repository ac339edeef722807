/*
 * Holds the process-wide stop state that the signal handlers share: the stop mode and the first
 * signal received, both lock-free atomics, and the temporary files to remove. OnStopSignal records
 * a signal and decides from the mode whether to end now. DeferStopSignals switches to kDefer for a
 * scope and, on leaving it, raises a recorded signal if the mode before was kExit.
 */
#include "cli/stop_signals.h"

#include "files/output_file.h"

namespace quorvane::cli {
namespace {

std::atomic<int> stop_mode{static_cast<int>(StopMode::kExit)};
std::atomic<int> received_signal{0};
// Never destroyed: a signal handler may read it while the program ends.
files::TemporaryFiles& temporary_files = *new files::TemporaryFiles;

static_assert(std::atomic<int>::is_always_lock_free, "a signal handler needs lock-free atomics");

}  // namespace

StopMode SetStopMode(StopMode mode) {
  return static_cast<StopMode>(stop_mode.exchange(static_cast<int>(mode)));
}

const std::atomic<int>& ReceivedStopSignal() { return received_signal; }

files::TemporaryFiles& TemporaryFilesToRemove() { return temporary_files; }

void RemoveTemporaryFiles() { temporary_files.RemoveAll(); }

bool OnStopSignal(int signal) {
  int first = 0;
  // The signal is stored only if none was stored yet. A failed exchange means that an earlier
  // signal came first.
  const bool repeated = !received_signal.compare_exchange_strong(first, signal);
  switch (static_cast<StopMode>(stop_mode.load())) {
    case StopMode::kExit:
      return true;
    case StopMode::kFinish:
      return repeated || signal == kSignalBrokenPipe;
    case StopMode::kDefer:
      return false;
  }
  return true;
}

DeferStopSignals::DeferStopSignals() : previous_(SetStopMode(StopMode::kDefer)) {}

DeferStopSignals::~DeferStopSignals() {
  SetStopMode(previous_);
  if (previous_ == StopMode::kExit) {
    if (const int signal = received_signal.load()) {
      RaiseStopSignal(signal);
    }
  }
}

}  // namespace quorvane::cli
