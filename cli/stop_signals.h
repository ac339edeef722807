#pragma once

#include <atomic>
#include <cstddef>

namespace quorvane::files {
class TemporaryFiles;  // files/output_file.h
}  // namespace quorvane::files

namespace quorvane::cli {

// The signals that ask the program to stop, by the numbers that Linux gives
// them and that the exit status reports (128 + N): SIGINT (Ctrl+C), SIGTERM
// and SIGHUP; and SIGPIPE, which says that a pipe being written has no
// reader. On Windows, which has no such signals, the console's events and a
// pipe without reader take their numbers:
//   Ctrl+C                          kSignalInterrupt (status 130)
//   Ctrl+Break                      kSignalQuit (131)
//   the console closed, a logoff    kSignalHangUp (129)
//   the system shutting down        kSignalTerminate (143)
// and a pipe whose reader went away is kSignalBrokenPipe (141), as SIGPIPE.
inline constexpr int kSignalHangUp = 1;
inline constexpr int kSignalInterrupt = 2;
inline constexpr int kSignalQuit = 3;  // Windows' Ctrl+Break
inline constexpr int kSignalBrokenPipe = 13;
inline constexpr int kSignalTerminate = 15;
inline constexpr int kStopSignals[] = {kSignalInterrupt, kSignalTerminate, kSignalHangUp,
                                       kSignalBrokenPipe};

// quorvane-cli's handler (InstallStopHandlers) passes each of them to
// OnStopSignal and, when told to, removes the temporary files
// (RemoveTemporaryFiles) and ends the process with status 128 + the signal
// number. The state below is process-wide because a signal handler can reach
// nothing else; it is only read and written through lock-free atomics, so
// that the handler may run at any moment, on any thread.

// Installs the handler (stop_signals_posix.cpp, stop_signals_windows.cpp).
// On POSIX systems for each of kStopSignals, without SA_RESTART, so that a
// signal also interrupts a read or write that waits; a signal ignored from
// the start (nohup, a background job) stays ignored. On Windows for the
// console's control events, on a thread of its own: when told to end the
// program it removes the temporary files and ends the process with 128 + the
// first signal's number; otherwise Ctrl+C and Ctrl+Break let the program go
// on (it has recorded the stop), while for a console that closes it waits
// for the program to end itself, since the system ends the process when the
// handler returns. Ctrl+C that was disabled when the program started (a
// process group of its own) stays so: the system does not deliver it.
void InstallStopHandlers();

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

// A write to a pipe failed because its reader went away. On Windows this
// stops the program as SIGPIPE does on Linux (OnStopSignal, then at once or
// not as the mode says); on POSIX systems SIGPIPE itself has done so, and
// this does nothing. Returns when the program goes on; the write has failed
// all the same.
void OnBrokenPipe();

// The temporary files of the outputs being written, which a stop must not
// leave behind: the outputs register them here (files::OutputHooks).
files::TemporaryFiles& TemporaryFilesToRemove();

// Removes them. Async-signal-safe on POSIX systems.
void RemoveTemporaryFiles();

}  // namespace quorvane::cli
