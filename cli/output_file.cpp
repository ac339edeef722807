#include "cli/output_file.h"

#include <fcntl.h>
#include <sys/socket.h>
#include <sys/un.h>
#include <unistd.h>

#include <cerrno>
#include <cstring>
#include <random>
#include <utility>
#include <vector>

#include "cli/standard_output.h"
#include "cli/stop_signals.h"

namespace quorvane::cli {

using runs::FileIdentity;
using runs::IdentityOf;
namespace {

// As many symbolic links as the kernel follows in one path.
constexpr int kMaxLinks = 40;

std::string ErrorText(int error) { return std::strerror(error); }

std::string Failure(std::string_view action, int error) {
  return std::string(action) + ": " + ErrorText(error);
}

// A folder as messages name it: "." for the current one, no final '/'.
std::string FolderForMessage(const std::string& folder) {
  if (folder.empty()) {
    return ".";
  }
  return folder.size() > 1 && folder.back() == '/' ? folder.substr(0, folder.size() - 1) : folder;
}

std::variant<std::string, int> ReadLink(const std::string& path) {
  std::vector<char> buffer(256);
  for (;;) {
    const ssize_t length = ::readlink(path.c_str(), buffer.data(), buffer.size());
    if (length < 0) {
      return errno;
    }
    if (static_cast<std::size_t>(length) < buffer.size()) {
      return std::string(buffer.data(), static_cast<std::size_t>(length));
    }
    buffer.resize(buffer.size() * 2);
  }
}

// The permissions a new file gets: 0666 less the process's umask, which can
// only be read by setting it.
mode_t NewFileMode() {
  const mode_t mask = ::umask(0);
  ::umask(mask);
  return 0666 & ~mask;
}

// Writes all of `bytes` at the descriptor, retrying after interruptions.
std::optional<int> WriteAll(int descriptor, std::string_view bytes) {
  while (!bytes.empty()) {
    const ssize_t written = ::write(descriptor, bytes.data(), bytes.size());
    if (written < 0) {
      if (errno == EINTR) {
        continue;
      }
      return errno;
    }
    bytes.remove_prefix(static_cast<std::size_t>(written));
  }
  return std::nullopt;
}

// A stream socket's listener, reached as a client.
int ConnectSocket(const std::string& path) {
  sockaddr_un address{};
  address.sun_family = AF_UNIX;
  if (path.size() >= sizeof address.sun_path) {
    errno = ENAMETOOLONG;
    return -1;
  }
  std::memcpy(address.sun_path, path.data(), path.size());
  const int descriptor = ::socket(AF_UNIX, SOCK_STREAM | SOCK_CLOEXEC, 0);
  if (descriptor < 0) {
    return -1;
  }
  if (::connect(descriptor, reinterpret_cast<const sockaddr*>(&address), sizeof address) != 0) {
    const int error = errno;
    ::close(descriptor);
    errno = error;
    return -1;
  }
  return descriptor;
}

// A new file named .quorvane-XXXXXX.tmp in the folder, created for this
// process alone (O_EXCL), readable and writable by its owner only.
std::optional<std::pair<int, std::string>> CreateTemporaryFile(int folder, int& error) {
  constexpr char kLetters[] = "ABCDEFGHIJKLMNOPQRSTUVWXYZabcdefghijklmnopqrstuvwxyz0123456789";
  std::random_device device;
  std::uniform_int_distribution<std::size_t> pick(0, sizeof kLetters - 2);
  for (int attempt = 0; attempt < 100; ++attempt) {
    std::string name = ".quorvane-XXXXXX.tmp";
    for (std::size_t i = 10; i < 16; ++i) {
      name[i] = kLetters[pick(device)];
    }
    const int descriptor =
        ::openat(folder, name.c_str(), O_RDWR | O_CREAT | O_EXCL | O_CLOEXEC | O_NOCTTY, 0600);
    if (descriptor >= 0) {
      return std::pair{descriptor, std::move(name)};
    }
    if (errno != EEXIST) {
      error = errno;
      return std::nullopt;
    }
  }
  error = EEXIST;
  return std::nullopt;
}

}  // namespace

std::variant<OutputTarget, std::string> ExamineOutput(
    const std::string& path, const std::optional<FileIdentity>& standard_output) {
  OutputTarget target;
  target.path = path;
  if (path == "-") {
    target.kind = OutputKind::kStandardOutput;
    target.exists = standard_output.has_value();
    target.identity = standard_output.value_or(FileIdentity{});
    return target;
  }

  // Follows the links one by one, so that a link to a name that does not
  // exist yet leads to that name.
  std::string current = path;
  const auto where = [&] { return current == path ? std::string() : " " + current; };
  for (int links = 0;; ++links) {
    if (::lstat(current.c_str(), &target.status) != 0) {
      if (errno != ENOENT) {
        return Failure("cannot look up" + where(), errno);
      }
      break;
    }
    if (!S_ISLNK(target.status.st_mode)) {
      target.exists = true;
      break;
    }
    if (links == kMaxLinks) {
      return Failure("cannot follow the links", ELOOP);
    }
    std::variant<std::string, int> link = ReadLink(current);
    if (const int* error = std::get_if<int>(&link)) {
      return Failure("cannot read the link" + where(), *error);
    }
    std::string& link_target = std::get<std::string>(link);
    current = link_target.starts_with('/')
                  ? std::move(link_target)
                  : current.substr(0, current.rfind('/') + 1) + link_target;
  }
  const std::size_t slash = current.rfind('/');
  target.folder = slash == std::string::npos ? "" : current.substr(0, slash + 1);
  target.name = slash == std::string::npos ? current : current.substr(slash + 1);

  if (!target.exists) {
    // A name ending in '/' can only be a folder.
    if (target.name.empty()) {
      return Failure("cannot write", EISDIR);
    }
    struct stat folder {};
    const std::string action =
        current == path ? "cannot look up its folder" : "cannot look up the folder of " + current;
    if (::stat(target.folder.empty() ? "." : target.folder.c_str(), &folder) != 0) {
      return Failure(action, errno);
    }
    if (!S_ISDIR(folder.st_mode)) {
      return Failure(action, ENOTDIR);
    }
    target.folder_identity = IdentityOf(folder);
    target.kind = OutputKind::kReplace;
    return target;
  }

  target.identity = IdentityOf(target.status);
  const mode_t type = target.status.st_mode & S_IFMT;
  if (type == S_IFDIR) {
    return Failure("cannot write", EISDIR);
  }
  if (standard_output && target.identity == *standard_output) {
    target.kind = OutputKind::kStandardOutput;
  } else if (type == S_IFREG) {
    // As a shell's '>' would, a file the process may not write is refused,
    // although its folder would let it be replaced.
    if (::faccessat(AT_FDCWD, current.c_str(), W_OK, AT_EACCESS) != 0) {
      return Failure("cannot write", errno);
    }
    target.kind = target.status.st_nlink > 1 ? OutputKind::kRewrite : OutputKind::kReplace;
  } else {
    target.kind = OutputKind::kInPlace;
  }
  return target;
}

bool SameFile(const OutputTarget& a, const OutputTarget& b) {
  if (a.kind == OutputKind::kStandardOutput || b.kind == OutputKind::kStandardOutput) {
    return a.kind == b.kind;
  }
  if (a.exists != b.exists) {
    return false;
  }
  return a.exists ? a.identity == b.identity
                  : a.folder_identity == b.folder_identity && a.name == b.name;
}

std::variant<OutputFile, std::string> OutputFile::Open(const OutputTarget& target,
                                                       std::ostream& standard_output) {
  OutputFile file;
  file.path_ = target.path;
  file.kind_ = target.kind;
  const std::string resolved = target.folder + target.name;
  switch (target.kind) {
    case OutputKind::kStandardOutput:
      file.stream_ = &standard_output;
      return file;
    case OutputKind::kInPlace:
      file.descriptor_ = S_ISSOCK(target.status.st_mode)
                             ? ConnectSocket(resolved)
                             : ::open(resolved.c_str(), O_WRONLY | O_CLOEXEC | O_NOCTTY);
      if (file.descriptor_ < 0) {
        return Failure("cannot open", errno);
      }
      return file;
    case OutputKind::kReplace:
    case OutputKind::kRewrite:
      break;
  }
  file.folder_for_messages_ = FolderForMessage(target.folder);
  file.folder_ = ::open(target.folder.empty() ? "." : target.folder.c_str(),
                        O_RDONLY | O_DIRECTORY | O_CLOEXEC);
  if (file.folder_ < 0) {
    return Failure("cannot open the folder " + file.folder_for_messages_, errno);
  }
  int error = 0;
  auto temporary = CreateTemporaryFile(file.folder_, error);
  if (!temporary) {
    return Failure("cannot create a temporary file in " + file.folder_for_messages_, error);
  }
  file.descriptor_ = temporary->first;
  file.temporary_name_ = std::move(temporary->second);
  file.slot_ = RegisterTemporaryFile(file.folder_, file.temporary_name_);
  file.target_name_ = target.name;
  file.target_exists_ = target.exists;
  file.target_status_ = target.status;
  if (!target.exists) {
    file.target_status_.st_mode = NewFileMode();
  }
  return file;
}

OutputFile::OutputFile(OutputFile&& other) noexcept { *this = std::move(other); }

OutputFile& OutputFile::operator=(OutputFile&& other) noexcept {
  if (this != &other) {
    Discard();
    path_ = std::move(other.path_);
    kind_ = other.kind_;
    descriptor_ = std::exchange(other.descriptor_, -1);
    stream_ = std::exchange(other.stream_, nullptr);
    folder_ = std::exchange(other.folder_, -1);
    temporary_name_ = std::exchange(other.temporary_name_, std::string());
    target_name_ = std::move(other.target_name_);
    folder_for_messages_ = std::move(other.folder_for_messages_);
    target_exists_ = other.target_exists_;
    target_status_ = other.target_status_;
    slot_ = std::exchange(other.slot_, -1);
  }
  return *this;
}

OutputFile::~OutputFile() { Discard(); }

void OutputFile::Discard() {
  if (descriptor_ >= 0) {
    ::close(descriptor_);
    descriptor_ = -1;
  }
  if (!temporary_name_.empty()) {
    ::unlinkat(folder_, temporary_name_.c_str(), 0);
    temporary_name_.clear();
  }
  UnregisterTemporaryFile(std::exchange(slot_, -1));
  if (folder_ >= 0) {
    ::close(folder_);
    folder_ = -1;
  }
}

std::optional<std::string> OutputFile::Write(std::string_view bytes) const {
  if (stream_ != nullptr) {
    stream_->write(bytes.data(), static_cast<std::streamsize>(bytes.size()));
    if (!*stream_) {
      return WriteErrorMessage(*stream_);
    }
    return std::nullopt;
  }
  if (const std::optional<int> error = WriteAll(descriptor_, bytes)) {
    return Failure("cannot write", *error);
  }
  return std::nullopt;
}

std::optional<std::string> OutputFile::Commit() {
  switch (kind_) {
    case OutputKind::kStandardOutput:
      stream_->flush();
      return *stream_ ? std::nullopt : std::optional(WriteErrorMessage(*stream_));
    case OutputKind::kInPlace:
      if (::close(std::exchange(descriptor_, -1)) != 0) {
        return Failure("cannot write", errno);
      }
      return std::nullopt;
    case OutputKind::kReplace:
    case OutputKind::kRewrite:
      break;
  }
  const DeferStopSignals defer;
  std::optional<std::string> failure = CommitTemporary();
  Discard();
  return failure;
}

std::optional<std::string> OutputFile::CommitTemporary() {
  if (kind_ == OutputKind::kRewrite) {
    // Another name of the file must see the new contents: they are copied
    // over the file itself, after checking that the room for them exists.
    const off_t size = ::lseek(descriptor_, 0, SEEK_END);
    const int target = ::openat(folder_, target_name_.c_str(), O_WRONLY | O_CLOEXEC | O_NOCTTY);
    if (size < 0 || target < 0) {
      return Failure("cannot open", errno);
    }
    if (size > 0 && ::fallocate(target, FALLOC_FL_KEEP_SIZE, 0, size) != 0 &&
        (errno == ENOSPC || errno == EDQUOT || errno == EFBIG)) {
      const int error = errno;
      ::close(target);
      return Failure("cannot write", error);
    }
    std::vector<char> buffer(1 << 16);
    for (off_t offset = 0; offset < size;) {
      const ssize_t got = ::pread(descriptor_, buffer.data(), buffer.size(), offset);
      const std::optional<int> error =
          got > 0 ? WriteAll(target, {buffer.data(), static_cast<std::size_t>(got)})
                  : std::optional(got == 0 ? EIO : errno);
      if (error) {
        ::close(target);
        return Failure("cannot rewrite (the file is now incomplete)", *error);
      }
      offset += got;
    }
    const bool written = ::ftruncate(target, size) == 0 && ::fsync(target) == 0;
    const int error = errno;
    if (::close(target) != 0 || !written) {
      return Failure("cannot rewrite (the file may be incomplete)", written ? errno : error);
    }
    return std::nullopt;
  }

  // The new file takes the old one's owner (when the process may give it:
  // root can, others can keep their group) and then its mode, since a
  // change of owner clears the set-user-ID and set-group-ID bits.
  if (target_exists_ && ::fchown(descriptor_, target_status_.st_uid, target_status_.st_gid) != 0 &&
      ::fchown(descriptor_, static_cast<uid_t>(-1), target_status_.st_gid) != 0) {
    // Neither: the new file keeps the process's owner and group.
  }
  if (::fchmod(descriptor_, target_status_.st_mode & 07777) != 0) {
    return Failure("cannot set the permissions", errno);
  }
  if (::fsync(descriptor_) != 0) {
    return Failure("cannot flush to disk", errno);
  }
  if (::close(std::exchange(descriptor_, -1)) != 0) {
    return Failure("cannot write", errno);
  }
  if (::renameat(folder_, temporary_name_.c_str(), folder_, target_name_.c_str()) != 0) {
    return Failure("cannot rename " + temporary_name_ + " over it", errno);
  }
  temporary_name_.clear();
  // The rename itself is on disk once the folder is; file systems that
  // cannot flush a folder say EINVAL.
  if (::fsync(folder_) != 0 && errno != EINVAL) {
    return Failure("cannot flush the folder " + folder_for_messages_ + " to disk", errno);
  }
  return std::nullopt;
}

}  // namespace quorvane::cli
