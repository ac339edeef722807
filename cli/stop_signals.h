#pragma once

#include <signal.h>

#include <atomic>
#include <cstddef>
#include <string_view>

namespace quorvane::cli {

// The signals that ask the program to stop: SIGINT (Ctrl+C), SIGTERM and
// SIGHUP; and SIGPIPE, which says that a pipe being written has no reader.
//
// quorvane-cli's handler (see main.cpp) passes each of them to OnStopSignal
// and, when told to, removes the temporary files (RemoveTemporaryFiles) and
// ends the process with status 128 + the signal number. The state below is
// process-wide because a signal handler can reach nothing else; it is only
// read and written through lock-free atomics, so that the handler may run at
// any moment, on any thread.
inline constexpr int kStopSignals[] = {SIGINT, SIGTERM, SIGHUP, SIGPIPE};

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
// before it was kExit, by raising it again.
class DeferStopSignals {
 public:
  DeferStopSignals();
  ~DeferStopSignals();
  DeferStopSignals(const DeferStopSignals&) = delete;
  DeferStopSignals& operator=(const DeferStopSignals&) = delete;

 private:
  StopMode previous_;
};

// The stop signals that worker threads block (an ensemble's), so that they
// reach the thread that waits for the workers and interrupt its blocking calls.
inline constexpr int kWorkerBlockedSignals[] = {SIGINT, SIGTERM, SIGHUP};

// The temporary files that a stop signal must not leave behind: `name`
// (at most kMaxTemporaryNameSize bytes) in the folder open as `folder`.
// Register returns a slot for Unregister, or -1 when every slot is taken (the
// file is then not removed by a signal).
inline constexpr std::size_t kMaxTemporaryNameSize = 63;
int RegisterTemporaryFile(int folder, std::string_view name);
void UnregisterTemporaryFile(int slot);

// Removes the registered temporary files. Async-signal-safe.
void RemoveTemporaryFiles();

}  // namespace quorvane::cli
