#pragma once

#include <cstdint>

namespace quorvane::files {

// A file as the system knows it, whatever its names: the same device and
// inode (on Windows, the same volume serial number and file index) are the
// same file.
struct FileIdentity {
  std::uint64_t device = 0;
  std::uint64_t inode = 0;
  friend bool operator==(const FileIdentity&, const FileIdentity&) = default;
};

}  // namespace quorvane::files
