#pragma once

// Reading a file by its name lives in files/ (files/system_file.h); these
// names stay for the files of runs/ and cli/ that still include it here.
#include "files/system_file.h"

namespace quorvane::runs {
using files::FileFailure;
using files::OpenStreamForReading;
using files::ReadFileStart;
using files::StreamFile;
}  // namespace quorvane::runs
