#include "cli/standard_output.h"

#include <fcntl.h>
#include <poll.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <climits>
#include <cstring>

namespace quorvane::cli {
namespace {

constexpr std::size_t kBufferSize = std::size_t{1} << 16;
// How long a write waits for the descriptor once a stop was asked for.
constexpr int kStopWaitMilliseconds = 1000;
// Bytes that a pipe with room takes without waiting.
constexpr std::size_t kAtomicWriteSize = PIPE_BUF;

}  // namespace

DescriptorOutput::DescriptorOutput(int descriptor, const std::atomic<int>* stop_signal)
    : descriptor_(descriptor), stop_signal_(stop_signal), buffer_(kBufferSize) {
  setp(buffer_.data(), buffer_.data() + buffer_.size());
}

DescriptorOutput::~DescriptorOutput() { Flush(); }

DescriptorOutput::int_type DescriptorOutput::overflow(int_type c) {
  if (!Flush()) {
    return traits_type::eof();
  }
  if (!traits_type::eq_int_type(c, traits_type::eof())) {
    *pptr() = traits_type::to_char_type(c);
    pbump(1);
  }
  return traits_type::not_eof(c);
}

std::streamsize DescriptorOutput::xsputn(const char* text, std::streamsize count) {
  const auto size = static_cast<std::size_t>(count);
  if (size <= static_cast<std::size_t>(epptr() - pptr())) {
    std::memcpy(pptr(), text, size);
    pbump(static_cast<int>(size));
    return count;
  }
  if (!Flush() || !WriteOut(text, size)) {
    return 0;
  }
  return count;
}

int DescriptorOutput::sync() { return Flush() ? 0 : -1; }

bool DescriptorOutput::Flush() {
  const auto size = static_cast<std::size_t>(pptr() - pbase());
  setp(buffer_.data(), buffer_.data() + buffer_.size());
  return WriteOut(buffer_.data(), size);
}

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

std::string WriteErrorMessage(const std::ostream& stream) {
  std::string message = "cannot write to standard output";
  if (const auto* buffer = dynamic_cast<const DescriptorOutput*>(stream.rdbuf())) {
    if (buffer->error() == EBADF && buffer->descriptor() >= 0 && buffer->descriptor() <= 2 &&
        StandardDescriptorClosed(buffer->descriptor())) {
      return std::string(StandardStreamName(buffer->descriptor())) + " is closed";
    }
    if (buffer->error() != 0) {
      message += std::string(": ") + std::strerror(buffer->error());
    }
  }
  return message;
}

bool OccupyClosedStandardDescriptors() {
  for (int descriptor = 0; descriptor <= 2; ++descriptor) {
    if (::fcntl(descriptor, F_GETFD) < 0 && ::open("/", O_PATH | O_CLOEXEC) != descriptor) {
      return false;
    }
  }
  return true;
}

bool StandardDescriptorClosed(int descriptor) {
  const int flags = ::fcntl(descriptor, F_GETFL);
  return flags >= 0 && (flags & O_PATH) != 0;
}

std::string_view StandardStreamName(int descriptor) {
  switch (descriptor) {
    case STDIN_FILENO:
      return "standard input";
    case STDOUT_FILENO:
      return "standard output";
    default:
      return "standard error";
  }
}

}  // namespace quorvane::cli
