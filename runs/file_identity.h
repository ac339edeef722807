#pragma once

// FileIdentity lives in files/ (files/file_identity.h); this name stays for
// the files of runs/ and cli/ that still include it here.
#include "files/file_identity.h"

namespace quorvane::runs {
using files::FileIdentity;
}  // namespace quorvane::runs
