/*
 * Writes bytes to a Windows standard handle for DescriptorOutput and keeps the first error code in
 * error_, so later writes return false at once. Bytes that the handle did not take are moved to
 * the start of the stream buffer and joined in front of the next write. A broken pipe or a pipe
 * with no data is passed to OnBrokenPipe, which may end the program.
 */
#include <windows.h>

#include <cstring>
#include <string>

#include "cli/standard_output.h"
#include "cli/stop_signals.h"
#include "files/windows_files.h"

namespace quorvane::cli {
namespace {

using files::windows::StandardHandle;

bool Missing(HANDLE handle) { return handle == nullptr || handle == INVALID_HANDLE_VALUE; }

}  // namespace

bool DescriptorOutput::WriteOut(const char* bytes, std::size_t count) {
  if (error_ != 0) {
    return false;
  }
  // A console's character that the last write cut waits at the buffer's
  // start; it goes before what follows.
  std::string joined;
  // When the caller passes the buffer's own start, the pending bytes are already part of what it
  // writes, so joining them would send them twice.
  if (bytes != buffer_.data() && pptr() != pbase()) {
    joined.assign(pbase(), pptr());
    joined.append(bytes, count);
    setp(buffer_.data(), buffer_.data() + buffer_.size());
    bytes = joined.data();
    count = joined.size();
  }
  const HANDLE handle = StandardHandle(descriptor_);
  if (Missing(handle)) {
    error_ = ERROR_INVALID_HANDLE;
    return false;
  }
  std::size_t taken = 0;
  if (const unsigned long error =
          files::windows::WriteToHandle(handle, std::string_view(bytes, count), taken)) {
    error_ = static_cast<int>(error);
    if (error == ERROR_BROKEN_PIPE || error == ERROR_NO_DATA) {
      OnBrokenPipe();
    }
    return false;
  }
  if (taken < count) {
    std::memmove(buffer_.data(), bytes + taken, count - taken);
    setp(buffer_.data(), buffer_.data() + buffer_.size());
    pbump(static_cast<int>(count - taken));
  }
  return true;
}

bool DescriptorOutput::WroteToClosedStream() const {
  return error_ == ERROR_INVALID_HANDLE && StandardDescriptorClosed(descriptor_);
}

bool OccupyClosedStandardDescriptors() { return true; }

}  // namespace quorvane::cli
