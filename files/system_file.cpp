#include "files/system_file.h"

// What every system shares of system_file.h; the system's own part is
// system_file_posix.cpp or system_file_windows.cpp.

namespace quorvane::files {

std::string_view StandardStreamName(int descriptor) {
  switch (descriptor) {
    case 0:
      return "standard input";
    case 1:
      return "standard output";
    default:
      return "standard error";
  }
}

}  // namespace quorvane::files
