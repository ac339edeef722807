#pragma once

#include <atomic>
#include <cstddef>

namespace quorvane::cli {

// The signals that ask the program to stop, by the numbers that Linux gives
// them and that the exit status reports (128 + N): SIGINT (Ctrl+C), SIGTERM
// and SIGHUP; and SIGPIPE, which says that a pipe being written has no
// reader. On Windows, which has no such signals, the console's events and a
// pipe without reader take their numbers (stop_signals_windows.h).
inline constexpr int kSignalHangUp = 1;
inline constexpr int kSignalInterrupt = 2;
inline constexpr int kSignalQuit = 3;  // Windows' Ctrl+Break
inline constexpr int kSignalBrokenPipe = 13;
inline constexpr int kSignalTerminate = 15;
inline constexpr int kStopSignals[] = {kSignalInterrupt, kSignalTerminate, kSignalHangUp,
                                       kSignalBrokenPipe};

// quorvane-cli's handler (see main_posix.cpp) passes each of them to
// OnStopSignal and, when told to, removes the temporary files
// (RemoveTemporaryFiles) and ends the process with status 128 + the signal
// number. The state below is process-wide because a signal handler can reach
// nothing else; it is only read and written through lock-free atomics, so
// that the handler may run at any moment, on any thread.

// What a stop signal does when it arrives.
enum class StopMode {
  // Ends the program at once: what a single run does, wherever it waits
  // (reading a state file from a pipe, opening a FIFO, writing, drawing).
  kExit,
  // Only records the signal: the work under way (an ensemble) sees it, stops
  // and ends itself; a second signal, or SIGPIPE, ends the program at once.
  kFinish,
  // Records the signal and leaves it pending until the section that chose
  // this mode ends (see DeferStopSignals).
  kDefer,
};

// Sets the mode and returns the one it replaces. The default is kExit.
StopMode SetStopMode(StopMode mode);

// The first stop signal received, or 0; never reset.
const std::atomic<int>& ReceivedStopSignal();

// Records `signal` and says whether the handler must end the program now.
// Async-signal-safe.
bool OnStopSignal(int signal);

// Keeps stop signals from ending the program for the time of a section that
// must not be cut short (putting a finished file in place). A signal that
// arrives meanwhile ends the program when the section ends, if the mode
// before it was kExit (RaiseStopSignal).
class DeferStopSignals {
 public:
  DeferStopSignals();
  ~DeferStopSignals();
  DeferStopSignals(const DeferStopSignals&) = delete;
  DeferStopSignals& operator=(const DeferStopSignals&) = delete;

 private:
  StopMode previous_;
};

// Ends the program as the stop signal `signal`, received while deferred,
// would have ended it: on Linux by raising it again, so that the handler
// runs; on Windows at once, with status 128 + `signal` and without a
// temporary file left.
void RaiseStopSignal(int signal);

// The stop signals that worker threads block (an ensemble's), so that they
// reach the thread that waits for the workers and interrupt its blocking
// calls. Windows has no signals to block.
inline constexpr int kWorkerBlockedSignals[] = {kSignalInterrupt, kSignalTerminate, kSignalHangUp};

// Removes the temporary files registered (stop_signals_posix.h,
// stop_signals_windows.h), as a stop must not leave them behind.
// Async-signal-safe on POSIX systems.
void RemoveTemporaryFiles();

}  // namespace quorvane::cli
