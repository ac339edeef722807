/*
 * Creates a character device node for tests only when running as root; otherwise, or when mknod
 * fails, returns the empty string.
 */
#include <sys/stat.h>
#include <sys/sysmacros.h>
#include <unistd.h>

#include "tests/runs/runs_test_support.h"

namespace quorvane::runs::testing {

std::string MakeCharacterDevice(const std::string& directory, const std::string& name,
                                unsigned major, unsigned minor) {
  const std::string path = directory + name;
  if (::geteuid() != 0 || ::mknod(path.c_str(), S_IFCHR | 0666, makedev(major, minor)) != 0) {
    return "";
  }
  return path;
}

}  // namespace quorvane::runs::testing
