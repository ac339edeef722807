#pragma once

#include <atomic>
#include <ostream>
#include <streambuf>
#include <string>
#include <string_view>
#include <vector>

#include "files/system_file.h"

namespace quorvane::cli {

using files::StandardDescriptorClosed;
using files::StandardStreamName;

// A stream buffer that writes to a file descriptor, for quorvane-cli's
// standard output: it keeps the reason a write failed, and gives up rather
// than wait once a stop signal has been received.
//
// A write interrupted by a signal is retried unless `stop_signal` (may be
// null) is set. Once it is set, every write first waits at most a second for
// the descriptor to take bytes; a pipe that nobody reads then fails the
// stream instead of holding the program. After a failure nothing more is
// written (a line is never continued after a gap) and the stream is bad.
//
// On Windows (standard_output_windows.cpp) `descriptor` is 1 or 2, standard
// output or standard error: a console is written as text, the UTF-8 bytes as
// the characters they encode (a character split between two writes waits for
// its end), anything else as the bytes are. A pipe whose reader went away
// acts as SIGPIPE does on Linux (OnBrokenPipe). There is no wait of a
// second: a write after a stop takes as long as its reader does.
class DescriptorOutput final : public std::streambuf {
 public:
  DescriptorOutput(int descriptor, const std::atomic<int>* stop_signal);
  ~DescriptorOutput() override;
  DescriptorOutput(const DescriptorOutput&) = delete;
  DescriptorOutput& operator=(const DescriptorOutput&) = delete;

  // The system's number of the error of the write that failed (errno, or on
  // Windows GetLastError()), 0 if none did.
  int error() const { return error_; }
  int descriptor() const { return descriptor_; }
  // Why the write failed, as the system words it; "" if none did.
  std::string Reason() const;
  // Whether the write failed because the descriptor is a standard one that
  // was closed when the program started.
  bool WroteToClosedStream() const;

 protected:
  int_type overflow(int_type c) override;
  std::streamsize xsputn(const char* text, std::streamsize count) override;
  int sync() override;

 private:
  bool Flush();
  bool WriteOut(const char* bytes, std::size_t count);

  const int descriptor_;
  const std::atomic<int>* const stop_signal_;
  std::vector<char> buffer_;
  int error_ = 0;
};

// The message for a failed write to the stream: "cannot write to standard
// output", with the reason when its buffer is a DescriptorOutput that knows
// it, or "standard output is closed" when the program found it closed.
std::string WriteErrorMessage(const std::ostream& stream);

// A standard descriptor (0 to 2) that is closed when the program starts would
// be the next file the program opens, and text meant for it would land
// there: each is taken by a descriptor that can be neither read nor written
// (O_PATH), so that using it fails instead. Returns false when one cannot be
// taken. On Windows, where files are opened as handles, nothing can land on
// a closed standard handle, and nothing is done. Afterwards
// StandardDescriptorClosed (files/system_file.h) tells which were closed.
bool OccupyClosedStandardDescriptors();

}  // namespace quorvane::cli
