/*
 * Buffers output for a descriptor in a 64 KiB put area. overflow, xsputn, sync and the destructor
 * all empty it through Flush, which hands the bytes to WriteOut.
 */
#include "cli/standard_output.h"

#include <cstring>

namespace quorvane::cli {
namespace {

constexpr std::size_t kBufferSize = std::size_t{1} << 16;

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
  // c is eof when only a flush is asked for; otherwise it is stored in the buffer that Flush has
  // just emptied.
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
  // Text larger than the free space goes out directly after the buffered bytes, so the order is
  // kept. Returning 0 makes the stream bad.
  if (!Flush() || !WriteOut(text, size)) {
    return 0;
  }
  return count;
}

int DescriptorOutput::sync() { return Flush() ? 0 : -1; }

bool DescriptorOutput::Flush() {
  const auto size = static_cast<std::size_t>(pptr() - pbase());
  // The put area is reset before the write, so a failed write still drops those bytes.
  setp(buffer_.data(), buffer_.data() + buffer_.size());
  return WriteOut(buffer_.data(), size);
}

std::string WriteErrorMessage(const std::ostream& stream) {
  std::string message = "cannot write to standard output";
  // Only a DescriptorOutput knows why it failed; any other buffer gets the bare message.
  if (const auto* buffer = dynamic_cast<const DescriptorOutput*>(stream.rdbuf())) {
    if (buffer->WroteToClosedStream()) {
      return std::string(StandardStreamName(buffer->descriptor())) + " is closed";
    }
    if (buffer->error() != 0) {
      message += ": " + buffer->Reason();
    }
  }
  return message;
}

std::string DescriptorOutput::Reason() const {
  return error_ != 0 ? files::SystemErrorText(error_) : "";
}

}  // namespace quorvane::cli
