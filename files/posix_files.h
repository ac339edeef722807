#pragma once

#include <sys/stat.h>

#include "files/file_identity.h"

// What the POSIX parts of files/ (and the tests of POSIX systems) share: a
// file's identity in its status. POSIX systems only.

namespace quorvane::files {

inline FileIdentity IdentityOf(const struct stat& status) { return {status.st_dev, status.st_ino}; }

}  // namespace quorvane::files
