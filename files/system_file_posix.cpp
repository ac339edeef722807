/*
 * Carries out the reading calls of system_file.h on POSIX with open, read, fstat and fcntl,
 * turning each errno into a FileFailure that holds strerror's words and the errno value.
 */
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <cstring>

#include "files/posix_files.h"
#include "files/system_file.h"

namespace quorvane::files {

std::string SystemErrorText(int error) { return std::strerror(error); }

std::variant<std::string, FileFailure> ReadFileStart(const std::string& path, std::size_t limit,
                                                     FileIdentity* identity) {
  // O_CLOEXEC keeps the descriptor from programs started later, and O_NOCTTY keeps a terminal
  // opened here from becoming the controlling terminal.
  const int descriptor = ::open(path.c_str(), O_RDONLY | O_CLOEXEC | O_NOCTTY);
  if (descriptor < 0) {
    const int error = errno;
    return FileFailure{std::string("cannot open: ") + std::strerror(error), error};
  }
  struct stat status {};
  // A failed fstat leaves *identity as it was, and the read goes on.
  if (identity != nullptr && ::fstat(descriptor, &status) == 0) {
    *identity = IdentityOf(status);
  }
  // The buffer takes the whole limit up front and is then cut to what was read: limit 10 with a
  // 4-byte file gives 4 bytes, and limit 0 reads nothing.
  std::string bytes(limit, '\0');
  std::size_t read = 0;
  while (read < bytes.size()) {
    const ssize_t got = ::read(descriptor, bytes.data() + read, bytes.size() - read);
    // A read that a signal interrupts is tried again at the same offset.
    if (got < 0 && errno == EINTR) {
      continue;
    }
    if (got < 0) {
      const int error = errno;
      ::close(descriptor);
      return FileFailure{std::string("cannot read: ") + std::strerror(error), error};
    }
    if (got == 0) {
      break;
    }
    read += static_cast<std::size_t>(got);
  }
  ::close(descriptor);
  bytes.resize(read);
  return bytes;
}

std::variant<StreamFile, FileFailure> OpenStreamForReading(const std::string& path) {
  StreamFile file;
  // The "e" of the mode asks for close-on-exec, as O_CLOEXEC does.
  file.stream = std::fopen(path.c_str(), "re");
  if (file.stream == nullptr) {
    const int error = errno;
    return FileFailure{std::string("cannot open: ") + std::strerror(error), error};
  }
  struct stat status {};
  if (::fstat(::fileno(file.stream), &status) == 0) {
    file.identity = IdentityOf(status);
    file.regular = S_ISREG(status.st_mode);
  }
  return file;
}

std::optional<FileIdentity> StandardStreamIdentity(int descriptor) {
  struct stat status {};
  if (::fstat(descriptor, &status) != 0) {
    return std::nullopt;
  }
  return IdentityOf(status);
}

bool StandardDescriptorClosed(int descriptor) {
  const int flags = ::fcntl(descriptor, F_GETFL);
  // A failing fcntl means nothing is open there, and an O_PATH descriptor is the placeholder.
  return flags < 0 || (flags & O_PATH) != 0;
}

}  // namespace quorvane::files
