/*
 * Writes a file under a hidden temporary name beside its target and renames it over the target on
 * Commit. Write fills the temporary through its descriptor. Discard runs from the destructor and
 * from move assignment, and closes and unlinks whatever the object still owns; a descriptor of -1
 * and an empty temporary_path_ mean nothing is left to close or remove.
 */
#include "cli/replacing_file.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <cstdio>
#include <cstring>
#include <utility>
#include <vector>

namespace quorvane::cli {
namespace {

std::string ErrorText(int error) { return std::strerror(error); }

}  // namespace

std::variant<ReplacingFile, std::string> ReplacingFile::Create(const std::string& path) {
  // A directory would only be found out at the rename, after all the work.
  struct stat target {};
  if (::stat(path.c_str(), &target) == 0 && S_ISDIR(target.st_mode)) {
    return ErrorText(EISDIR);
  }
  // For "out/run.txt" the directory is "out/" and the name is "run.txt", which gives the pattern
  // "out/.run.txt.XXXXXX". A path that ends in '/' has an empty name and is refused.
  const std::size_t slash = path.rfind('/');
  const std::string directory = slash == std::string::npos ? "" : path.substr(0, slash + 1);
  const std::string name = slash == std::string::npos ? path : path.substr(slash + 1);
  if (name.empty()) {
    return ErrorText(EISDIR);
  }
  std::string pattern = directory + "." + name + ".XXXXXX";
  std::vector<char> temporary(pattern.begin(), pattern.end());
  temporary.push_back('\0');
  const int descriptor = ::mkostemp(temporary.data(), O_CLOEXEC);
  if (descriptor < 0) {
    return ErrorText(errno);
  }
  // mkostemp makes the file 0600; a finished file is readable as any other.
  const mode_t mask = ::umask(0);
  ::umask(mask);
  ::fchmod(descriptor, 0666 & ~mask);
  // The returned object owns both the descriptor and the temporary name, so dropping it after any
  // later failure removes the file.
  return ReplacingFile(path, temporary.data(), descriptor);
}

ReplacingFile::ReplacingFile(std::string path, std::string temporary_path, int descriptor)
    : path_(std::move(path)), temporary_path_(std::move(temporary_path)), descriptor_(descriptor) {}

ReplacingFile::ReplacingFile(ReplacingFile&& other) noexcept
    : path_(std::move(other.path_)),
      temporary_path_(std::move(other.temporary_path_)),
      descriptor_(std::exchange(other.descriptor_, -1)) {
  // A moved-from string is left valid but not surely empty; clearing it keeps the source's Discard
  // from unlinking the file this object now owns.
  other.temporary_path_.clear();
}

ReplacingFile& ReplacingFile::operator=(ReplacingFile&& other) noexcept {
  if (this != &other) {
    // This object's own temporary file is removed before it takes the other's.
    Discard();
    path_ = std::move(other.path_);
    temporary_path_ = std::exchange(other.temporary_path_, std::string());
    descriptor_ = std::exchange(other.descriptor_, -1);
  }
  return *this;
}

ReplacingFile::~ReplacingFile() { Discard(); }

void ReplacingFile::Discard() {
  if (descriptor_ >= 0) {
    ::close(descriptor_);
    descriptor_ = -1;
  }
  if (!temporary_path_.empty()) {
    ::unlink(temporary_path_.c_str());
    temporary_path_.clear();
  }
}

std::optional<std::string> ReplacingFile::Write(std::string_view bytes) const {
  while (!bytes.empty()) {
    const ssize_t written = ::write(descriptor_, bytes.data(), bytes.size());
    if (written < 0) {
      if (errno == EINTR) {
        continue;
      }
      return ErrorText(errno);
    }
    // write may take fewer bytes than asked, so the loop goes on with the rest.
    bytes.remove_prefix(static_cast<std::size_t>(written));
  }
  return std::nullopt;
}

std::optional<std::string> ReplacingFile::Commit() {
  // The descriptor is taken first so that Discard does not close it a second time. If close fails,
  // the rename is not tried and errno is the one close set.
  const int descriptor = std::exchange(descriptor_, -1);
  if (::close(descriptor) != 0 || ::rename(temporary_path_.c_str(), path_.c_str()) != 0) {
    const std::string reason = ErrorText(errno);
    Discard();
    return reason;
  }
  // The temporary name is now the target, so it is cleared to keep the destructor from unlinking
  // it.
  temporary_path_.clear();
  return std::nullopt;
}

}  // namespace quorvane::cli
