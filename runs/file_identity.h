#pragma once

#include <sys/stat.h>
#include <sys/types.h>

#include <cstdint>

namespace quorvane::runs {

// A file as the system knows it, whatever its names: the same device and
// inode (on Windows, the same volume serial number and file index) are the
// same file.
struct FileIdentity {
  std::uint64_t device = 0;
  std::uint64_t inode = 0;
  friend bool operator==(const FileIdentity&, const FileIdentity&) = default;
};

// The identity in a POSIX system's status of a file.
inline FileIdentity IdentityOf(const struct stat& status) { return {status.st_dev, status.st_ino}; }

}  // namespace quorvane::runs
