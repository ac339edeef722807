#pragma once

#include <sys/stat.h>
#include <sys/types.h>

namespace quorvane::runs {

// A file as the system knows it, whatever its names: the same device and
// inode are the same file.
struct FileIdentity {
  dev_t device = 0;
  ino_t inode = 0;
  friend bool operator==(const FileIdentity&, const FileIdentity&) = default;
};

inline FileIdentity IdentityOf(const struct stat& status) { return {status.st_dev, status.st_ino}; }

}  // namespace quorvane::runs
