#pragma once

#include <string>

#include "cli/stop_signals.h"

// Stopping on Windows, which has no signals: the console's control events
// stop the program as the signals do on Linux, by the signals' numbers:
//   Ctrl+C                          kSignalInterrupt (status 130)
//   Ctrl+Break                      kSignalQuit (131)
//   the console closed, a logoff    kSignalHangUp (129)
//   the system shutting down        kSignalTerminate (143)
// and a pipe whose reader went away is kSignalBrokenPipe (141), as SIGPIPE.

namespace quorvane::cli {

// Passes the console's control events to OnStopSignal (SetConsoleCtrlHandler).
// The handler runs on a thread of its own: when told to end the program, it
// removes the temporary files and ends the process with 128 + the first
// signal's number; otherwise Ctrl+C and Ctrl+Break let the program go on
// (it has recorded the stop), while for a console that closes it waits for
// the program to end itself, since the system ends the process when the
// handler returns. Ctrl+C that was disabled when the program started (a
// process group of its own) stays so: the system does not deliver it.
void InstallConsoleStopHandler();

// A write to a pipe failed because its reader went away: stops the program
// as SIGPIPE does on Linux (OnStopSignal, then at once or not as the mode
// says). Returns when the program goes on; the write has failed all the same.
void OnBrokenPipe();

// The temporary files that a stop must not leave behind, by their system
// path (runs/windows_files.h). Register returns a slot for Unregister, or -1
// when every slot is taken (the file is then not removed by a stop).
// RemoveTemporaryFiles removes them.
int RegisterTemporaryFile(const std::wstring& path);
void UnregisterTemporaryFile(int slot);

}  // namespace quorvane::cli
