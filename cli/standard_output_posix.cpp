/*
 * Writes bytes to a POSIX descriptor for DescriptorOutput. The first failing errno stays in
 * error_, and it ends this write and every later one. Once the stop flag reads nonzero, each write
 * first polls up to a second for room and then sends at most PIPE_BUF bytes, so the write cannot
 * block for long. Descriptors 0 to 2 that are found closed are filled by opening the root folder.
 */
#include <fcntl.h>
#include <poll.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <climits>
#include <cstring>

#include "cli/standard_output.h"

namespace quorvane::cli {
namespace {

// How long a write waits for the descriptor once a stop was asked for.
constexpr int kStopWaitMilliseconds = 1000;
// Bytes that a pipe with room takes without waiting.
constexpr std::size_t kAtomicWriteSize = PIPE_BUF;

}  // namespace

bool DescriptorOutput::WriteOut(const char* bytes, std::size_t count) {
  const auto stopped = [this] { return stop_signal_ != nullptr && stop_signal_->load() != 0; };
  while (count > 0 && error_ == 0) {
    std::size_t chunk = count;
    if (stopped()) {
      pollfd ready{descriptor_, POLLOUT, 0};
      if (::poll(&ready, 1, kStopWaitMilliseconds) != 1) {
        error_ = EINTR;
        break;
      }
      chunk = std::min(count, kAtomicWriteSize);
    }
    const ssize_t written = ::write(descriptor_, bytes, chunk);
    if (written < 0) {
      // An EINTR with no stop asked for retries the same bytes. Any other errno, or an EINTR after
      // a stop, ends the loop through error_.
      if (errno != EINTR || stopped()) {
        error_ = errno;
      }
      continue;
    }
    bytes += written;
    count -= static_cast<std::size_t>(written);
  }
  return error_ == 0;
}

bool DescriptorOutput::WroteToClosedStream() const {
  return error_ == EBADF && descriptor_ >= 0 && descriptor_ <= 2 &&
         StandardDescriptorClosed(descriptor_);
}

bool OccupyClosedStandardDescriptors() {
  for (int descriptor = 0; descriptor <= 2; ++descriptor) {
    if (::fcntl(descriptor, F_GETFD) < 0 && ::open("/", O_PATH | O_CLOEXEC) != descriptor) {
      return false;
    }
  }
  return true;
}

}  // namespace quorvane::cli
