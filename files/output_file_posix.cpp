#include <fcntl.h>
#include <linux/capability.h>
#include <linux/magic.h>
#include <sys/file.h>
#include <sys/socket.h>
#include <sys/statfs.h>
#include <sys/syscall.h>
#include <sys/un.h>
#include <sys/xattr.h>
#include <unistd.h>

#include <algorithm>
#include <array>
#include <atomic>
#include <cerrno>
#include <charconv>
#include <cstring>
#include <tuple>
#include <utility>
#include <vector>

#include "files/output_file.h"
#include "files/output_file_system.h"
#include "files/posix_files.h"

namespace quorvane::files {

// What only the POSIX part knows of a target.
struct SystemTarget {
  // What Open() opens for kRewrite and kInPlace: the followed name, or the
  // descriptor link of another process; empty for a descriptor of this
  // process.
  std::string open_path;
  // The status (mode, owner) of the file, when it exists; for a descriptor
  // link, the open file's.
  struct stat status {};
};

// The files of an output being written: the file written (or -1); for a
// temporary file, also the folder, open, the temporary name and the target's
// name in it, the target's status and the registration slot.
struct SystemOutput {
  int descriptor = -1;
  int folder = -1;
  std::string temporary_name;
  std::string target_name;
  std::string target_path;  // the folder's name and the target's, as examined
  std::string folder_for_messages;
  bool target_exists = false;
  struct stat target_status {};
  int slot = -1;
};

void SystemOutputDeleter::operator()(SystemOutput* output) const { delete output; }

// A registered temporary file: the folder's descriptor (-1 when the slot is
// free, kClaimed while it is being filled) and the name in it. A signal
// handler reads the name only once the descriptor is set, after the name was
// written.
struct TemporaryFiles::Slots {
  static constexpr int kClaimed = -2;
  struct Slot {
    std::atomic<int> folder{-1};
    char name[64] = {};
  };
  std::array<Slot, 16> slots;
};

static_assert(std::atomic<int>::is_always_lock_free, "a signal handler needs lock-free atomics");

TemporaryFiles::TemporaryFiles() : slots_(std::make_unique<Slots>()) {}

TemporaryFiles::~TemporaryFiles() = default;

void TemporaryFiles::RemoveAll() {
  for (Slots::Slot& slot : slots_->slots) {
    const int folder = slot.folder.load();
    if (folder >= 0) {
      ::unlinkat(folder, slot.name, 0);
    }
  }
}

namespace {

// As many symbolic links as the kernel follows in one path.
constexpr int kMaxLinks = 40;

FileFailure Failure(std::string_view action, int error) {
  return {std::string(action) + ": " + std::strerror(error), error};
}

// Whether the front end asked to stop; errno is kept as it was.
bool Stopped(const OutputHooks& hooks) {
  const int error = errno;
  const bool stopped = hooks.stop_requested && hooks.stop_requested();
  errno = error;
  return stopped;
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

// Writes all of `bytes` at the descriptor (at `offset`, when given). A write
// that a signal cut short is carried on, unless the front end was asked to
// stop: a pipe whose reader never reads must not hold it (EINTR then).
std::optional<int> WriteAll(int descriptor, std::string_view bytes, const OutputHooks& hooks,
                            std::optional<off_t> offset = std::nullopt) {
  while (!bytes.empty()) {
    const ssize_t written = offset ? ::pwrite(descriptor, bytes.data(), bytes.size(), *offset)
                                   : ::write(descriptor, bytes.data(), bytes.size());
    const bool cut_short = written < 0 ? errno == EINTR : written < std::ssize(bytes);
    if (cut_short && Stopped(hooks)) {
      return EINTR;
    }
    if (written < 0) {
      if (errno == EINTR) {
        continue;
      }
      return errno;
    }
    bytes.remove_prefix(static_cast<std::size_t>(written));
    if (offset) {
      *offset += written;
    }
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

// Opens `path` to write it; an open that a signal interrupts (a FIFO that
// waits for its reader) is tried again unless the front end was asked to
// stop.
int OpenForWriting(const std::string& path, const OutputHooks& hooks) {
  for (;;) {
    const int descriptor = ::open(path.c_str(), O_WRONLY | O_CLOEXEC | O_NOCTTY);
    if (descriptor >= 0 || errno != EINTR || Stopped(hooks)) {
      return descriptor;
    }
  }
}

// A new file named .quorvane-XXXXXX.tmp in the folder, created for this
// process alone (O_EXCL), readable and writable by its owner only.
std::optional<std::pair<int, std::string>> CreateTemporaryFile(int folder, int& error) {
  for (int attempt = 0; attempt < 100; ++attempt) {
    std::string name = TemporaryName();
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

// The folder part of a name, with its final '/' ("" for the current folder),
// and the name in it.
std::pair<std::string, std::string> SplitName(const std::string& path) {
  const std::size_t slash = path.rfind('/');
  if (slash == std::string::npos) {
    return {"", path};
  }
  return {path.substr(0, slash + 1), path.substr(slash + 1)};
}

std::string FolderOrDot(const std::string& folder) { return folder.empty() ? "." : folder; }

// Whether the folder lies in /proc, whose symbolic links under fd/ lead to
// open files rather than to names.
bool InProcFileSystem(const std::string& folder) {
  struct statfs file_system {};
  return ::statfs(FolderOrDot(folder).c_str(), &file_system) == 0 &&
         file_system.f_type == PROC_SUPER_MAGIC;
}

// Whether the folder is this process's descriptor folder, /proc/self/fd.
bool IsOwnDescriptorFolder(const std::string& folder) {
  struct stat own {};
  struct stat given {};
  return ::stat("/proc/self/fd", &own) == 0 && ::stat(FolderOrDot(folder).c_str(), &given) == 0 &&
         IdentityOf(own) == IdentityOf(given);
}

std::optional<int> DescriptorNumber(std::string_view name) {
  int number = -1;
  const auto [end, error] = std::from_chars(name.data(), name.data() + name.size(), number);
  if (error != std::errc() || end != name.data() + name.size() || number < 0) {
    return std::nullopt;
  }
  return number;
}

// Where following a name's symbolic links ends.
struct FollowedName {
  std::string name;  // after following the links that are text
  bool exists = false;
  struct stat status {};         // of `name` itself (lstat), when it exists
  bool descriptor_link = false;  // `name` is a descriptor link in /proc
};

// Follows the links one by one, so that a link to a name that does not exist
// yet leads to that name; stops at a descriptor link, whose text ("pipe:[7]",
// "/tmp/x (deleted)") is no name.
std::variant<FollowedName, FileFailure> FollowLinks(const std::string& path) {
  FollowedName followed;
  std::string& current = followed.name;
  current = path;
  const auto where = [&] { return current == path ? std::string() : " " + current; };
  for (int links = 0;; ++links) {
    if (::lstat(current.c_str(), &followed.status) != 0) {
      if (errno != ENOENT) {
        return Failure("cannot look up" + where(), errno);
      }
      return followed;
    }
    if (!S_ISLNK(followed.status.st_mode)) {
      followed.exists = true;
      return followed;
    }
    if (InProcFileSystem(SplitName(current).first)) {
      followed.exists = true;
      followed.descriptor_link = true;
      return followed;
    }
    if (links == kMaxLinks) {
      return Failure("cannot follow the links", ELOOP);
    }
    std::variant<std::string, int> link = ReadLink(current);
    if (const int* error = std::get_if<int>(&link)) {
      return Failure("cannot read the link" + where(), *error);
    }
    std::string& link_target = std::get<std::string>(link);
    current = link_target.starts_with('/') ? std::move(link_target)
                                           : SplitName(current).first + link_target;
  }
}

// A target being examined: what every system knows, and what this one does.
struct Examined {
  OutputTarget target;
  SystemTarget system;
};

OutputTarget Finished(Examined examined) {
  examined.target.system = std::make_shared<const SystemTarget>(std::move(examined.system));
  return std::move(examined.target);
}

// The file a descriptor link leads to. A descriptor of this process is
// written through a copy of itself; another process's is opened through the
// link, as the kernel allows (not a socket).
std::variant<OutputTarget, FileFailure> ExamineDescriptorLink(
    Examined examined, const std::string& link, const StandardOutput& standard_output) {
  OutputTarget& target = examined.target;
  struct stat& status = examined.system.status;
  const auto [folder, name] = SplitName(link);
  const std::optional<int> own =
      IsOwnDescriptorFolder(folder) ? DescriptorNumber(name) : std::nullopt;
  if (own) {
    if (*own <= 2 && StandardDescriptorClosed(*own)) {
      return FileFailure{std::string(StandardStreamName(*own)) + " is closed", EBADF};
    }
    if (::fstat(*own, &status) != 0) {
      return Failure("cannot look up descriptor " + std::to_string(*own), errno);
    }
    target.descriptor = *own;
  } else {
    if (::stat(link.c_str(), &status) != 0) {
      return Failure("cannot look up " + link, errno);
    }
    if (S_ISSOCK(status.st_mode)) {
      return FileFailure{link + " is another process's socket, which cannot be opened by its name",
                         ENXIO};
    }
    examined.system.open_path = link;
  }
  target.exists = true;
  target.identity = IdentityOf(status);
  if (S_ISDIR(status.st_mode)) {
    return FileFailure{"is a folder, not a file", EISDIR};
  }
  if (standard_output.identity && target.identity == *standard_output.identity) {
    target.kind = OutputKind::kStandardOutput;
  } else if (!own && S_ISREG(status.st_mode)) {
    target.kind = OutputKind::kRewrite;
  } else {
    target.kind = OutputKind::kInPlace;
  }
  return Finished(std::move(examined));
}

// Whether the process holds CAP_FOWNER, which overrides the sticky bit.
bool MayOverrideStickyBit() {
  __user_cap_header_struct header{_LINUX_CAPABILITY_VERSION_3, 0};
  __user_cap_data_struct data[_LINUX_CAPABILITY_U32S_3] = {};
  if (::syscall(SYS_capget, &header, data) != 0) {
    return ::geteuid() == 0;
  }
  return (data[CAP_TO_INDEX(CAP_FOWNER)].effective & CAP_TO_MASK(CAP_FOWNER)) != 0;
}

// The append-only and immutable attributes (chattr +a, +i) of a name.
struct FileAttributes {
  bool append_only = false;
  bool immutable = false;
};
FileAttributes AttributesOf(const std::string& path) {
  struct statx status {};
  FileAttributes attributes;
  if (::statx(AT_FDCWD, path.c_str(), AT_SYMLINK_NOFOLLOW, STATX_BASIC_STATS, &status) == 0) {
    const auto known = status.stx_attributes_mask & status.stx_attributes;
    attributes.append_only = (known & STATX_ATTR_APPEND) != 0;
    attributes.immutable = (known & STATX_ATTR_IMMUTABLE) != 0;
  }
  return attributes;
}

// What the kernel will consider when the temporary file is renamed over
// `target` (existing or not) in its folder.
RenameFacts RenameFactsOf(const Examined& examined, const struct stat& folder) {
  const OutputTarget& target = examined.target;
  const std::string folder_name = FolderOrDot(target.folder);
  RenameFacts facts;
  facts.folder_writable = ::faccessat(AT_FDCWD, folder_name.c_str(), W_OK | X_OK, AT_EACCESS) == 0;
  facts.folder_sticky = (folder.st_mode & S_ISVTX) != 0;
  facts.folder_owner = folder.st_uid;
  const FileAttributes folder_attributes = AttributesOf(folder_name);
  facts.folder_append_only = folder_attributes.append_only;
  facts.folder_immutable = folder_attributes.immutable;
  facts.user = ::geteuid();
  facts.overrides_sticky = MayOverrideStickyBit();
  if (target.exists) {
    facts.file_owner = examined.system.status.st_uid;
    const FileAttributes file_attributes = AttributesOf(target.folder + target.name);
    facts.file_append_only = file_attributes.append_only;
    facts.file_immutable = file_attributes.immutable;
  }
  return facts;
}

}  // namespace

std::optional<int> OwnDescriptorOf(const std::string& path) {
  std::variant<FollowedName, FileFailure> followed = FollowLinks(path);
  const FollowedName* name = std::get_if<FollowedName>(&followed);
  if (name == nullptr) {
    return std::nullopt;
  }
  const auto [folder, last] = SplitName(name->name);
  return IsOwnDescriptorFolder(folder) ? DescriptorNumber(last) : std::nullopt;
}

std::variant<OutputTarget, FileFailure> ExamineOutput(const std::string& path,
                                                      const StandardOutput& standard_output) {
  Examined examined;
  OutputTarget& target = examined.target;
  target.path = path;
  if (path == "-" && standard_output.dash) {
    if (StandardDescriptorClosed(STDOUT_FILENO)) {
      return FileFailure{"standard output is closed", EBADF};
    }
    target.kind = OutputKind::kStandardOutput;
    target.exists = standard_output.identity.has_value();
    target.identity = standard_output.identity.value_or(FileIdentity{});
    return Finished(std::move(examined));
  }
  // A name ending in '/' can only be a folder's.
  if (path.ends_with('/')) {
    struct stat status {};
    return ::stat(path.c_str(), &status) == 0 && S_ISDIR(status.st_mode)
               ? FileFailure{"is a folder, not a file", EISDIR}
               : FileFailure{"not a folder (a file's name cannot end in '/')", ENOTDIR};
  }

  std::variant<FollowedName, FileFailure> followed = FollowLinks(path);
  if (FileFailure* failure = std::get_if<FileFailure>(&followed)) {
    return std::move(*failure);
  }
  const FollowedName& current = std::get<FollowedName>(followed);
  if (current.descriptor_link) {
    return ExamineDescriptorLink(std::move(examined), current.name, standard_output);
  }
  std::tie(target.folder, target.name) = SplitName(current.name);
  target.exists = current.exists;
  examined.system.status = current.status;

  struct stat folder {};
  if (!target.exists) {
    if (target.name.empty()) {
      return FileFailure{"not a folder (a file's name cannot end in '/')", ENOTDIR};
    }
    if (IsOwnDescriptorFolder(target.folder) && DescriptorNumber(target.name)) {
      return FileFailure{"descriptor " + target.name + " is not open", EBADF};
    }
    const std::string action = current.name == path
                                   ? "cannot look up its folder"
                                   : "cannot look up the folder of " + current.name;
    if (::stat(FolderOrDot(target.folder).c_str(), &folder) != 0) {
      return Failure(action, errno);
    }
    if (!S_ISDIR(folder.st_mode)) {
      return Failure(action, ENOTDIR);
    }
    target.folder_identity = IdentityOf(folder);
    // A temporary file could not be removed from an append-only folder.
    const RenameFacts facts = RenameFactsOf(examined, folder);
    if (facts.folder_append_only || facts.folder_immutable) {
      return FileFailure{"cannot create it: " + *WhyRenameIsRefused(facts), EPERM};
    }
    target.kind = OutputKind::kReplace;
    return Finished(std::move(examined));
  }

  const struct stat& status = examined.system.status;
  target.identity = IdentityOf(status);
  const mode_t type = status.st_mode & S_IFMT;
  if (type == S_IFDIR) {
    return FileFailure{"is a folder, not a file", EISDIR};
  }
  examined.system.open_path = current.name;
  if (standard_output.identity && target.identity == *standard_output.identity) {
    target.kind = OutputKind::kStandardOutput;
    return Finished(std::move(examined));
  }
  if (type != S_IFREG) {
    target.kind = OutputKind::kInPlace;
    return Finished(std::move(examined));
  }
  // As a shell's '>' would, a file the process may not write is refused,
  // although its folder might let it be replaced.
  if (::faccessat(AT_FDCWD, current.name.c_str(), W_OK, AT_EACCESS) != 0) {
    return Failure("cannot write", errno);
  }
  if (::stat(FolderOrDot(target.folder).c_str(), &folder) != 0) {
    return Failure("cannot look up its folder", errno);
  }
  const RenameFacts facts = RenameFactsOf(examined, folder);
  if (facts.file_append_only) {
    return FileFailure{"cannot write: the file is append-only", EPERM};
  }
  target.kind = status.st_nlink > 1 || WhyRenameIsRefused(facts) ? OutputKind::kRewrite
                                                                 : OutputKind::kReplace;
  return Finished(std::move(examined));
}

bool SameNameInFolder(std::string_view a, std::string_view b) { return a == b; }

std::optional<FileFailure> OutputFile::OpenSystem(const OutputTarget& target) {
  system_.reset(new SystemOutput);
  SystemOutput& opened = *system_;
  const SystemTarget& system = *target.system;
  switch (target.kind) {
    case OutputKind::kStandardOutput:
      return std::nullopt;
    case OutputKind::kInPlace:
      if (target.descriptor >= 0) {
        const int flags = ::fcntl(target.descriptor, F_GETFL);
        if (flags < 0 || (flags & O_PATH) != 0 || (flags & O_ACCMODE) == O_RDONLY) {
          return FileFailure{
              "descriptor " + std::to_string(target.descriptor) + " is not open for writing",
              EBADF};
        }
        opened.descriptor = ::fcntl(target.descriptor, F_DUPFD_CLOEXEC, 3);
      } else if (S_ISSOCK(system.status.st_mode)) {
        opened.descriptor = ConnectSocket(system.open_path);
      } else {
        opened.descriptor = OpenForWriting(system.open_path, hooks_);
      }
      if (opened.descriptor < 0) {
        return Failure("cannot open", errno);
      }
      return std::nullopt;
    case OutputKind::kRewrite:
      // Opened now, so that a file that cannot be written is refused before
      // the work; nothing is written to it before Commit().
      opened.descriptor = OpenForWriting(system.open_path, hooks_);
      if (opened.descriptor < 0) {
        return Failure("cannot open", errno);
      }
      return std::nullopt;
    case OutputKind::kReplace:
      break;
  }
  opened.folder_for_messages = FolderForMessage(target.folder);
  opened.folder = ::open(FolderOrDot(target.folder).c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC);
  if (opened.folder < 0) {
    return Failure("cannot open the folder " + opened.folder_for_messages, errno);
  }
  int error = 0;
  auto temporary = CreateTemporaryFile(opened.folder, error);
  if (!temporary) {
    return Failure("cannot create a temporary file in " + opened.folder_for_messages, error);
  }
  opened.descriptor = temporary->first;
  opened.temporary_name = std::move(temporary->second);
  if (TemporaryFiles* registry = hooks_.temporary_files) {
    for (std::size_t i = 0; i < registry->slots_->slots.size(); ++i) {
      TemporaryFiles::Slots::Slot& slot = registry->slots_->slots[i];
      int free = -1;
      if (slot.folder.compare_exchange_strong(free, TemporaryFiles::Slots::kClaimed)) {
        std::fill(std::begin(slot.name), std::end(slot.name), '\0');
        std::copy(opened.temporary_name.begin(), opened.temporary_name.end(), slot.name);
        slot.folder.store(opened.folder);
        opened.slot = static_cast<int>(i);
        break;
      }
    }
  }
  opened.target_name = target.name;
  opened.target_path = target.folder + target.name;
  opened.target_exists = target.exists;
  opened.target_status = system.status;
  if (!target.exists) {
    opened.target_status.st_mode = NewFileMode();
  }
  return std::nullopt;
}

void OutputFile::Discard() {
  kept_.clear();
  if (!system_) {
    return;
  }
  SystemOutput& opened = *system_;
  if (opened.descriptor >= 0) {
    ::close(opened.descriptor);
    opened.descriptor = -1;
  }
  if (!opened.temporary_name.empty()) {
    ::unlinkat(opened.folder, opened.temporary_name.c_str(), 0);
    opened.temporary_name.clear();
  }
  if (const int slot = std::exchange(opened.slot, -1); slot >= 0) {
    hooks_.temporary_files->slots_->slots[static_cast<std::size_t>(slot)].folder.store(-1);
  }
  if (opened.folder >= 0) {
    ::close(opened.folder);
    opened.folder = -1;
  }
}

std::optional<FileFailure> OutputFile::WriteTemporary(std::string_view bytes) {
  if (const std::optional<int> error = WriteAll(system_->descriptor, bytes, hooks_)) {
    return Failure("cannot write", *error);
  }
  return std::nullopt;
}

std::optional<FileFailure> OutputFile::CommitInPlace() {
  SystemOutput& opened = *system_;
  if (const std::optional<int> error = WriteAll(opened.descriptor, kept_, hooks_)) {
    return Failure("cannot write", *error);
  }
  if (::close(std::exchange(opened.descriptor, -1)) != 0) {
    return Failure("cannot write", errno);
  }
  return std::nullopt;
}

std::optional<FileFailure> OutputFile::CommitRewrite(bool& changed) {
  SystemOutput& opened = *system_;
  // Another writer of the file (a second quorvane-cli, through another of
  // its names, say) holds the lock while it writes: the file then holds one
  // writer's contents, never a mix. A stop ends the wait.
  while (::flock(opened.descriptor, LOCK_EX) != 0) {
    if (errno != EINTR || Stopped(hooks_)) {
      return Failure("cannot lock the file", errno);
    }
  }
  const auto size = static_cast<off_t>(kept_.size());
  if (size > 0 && ::fallocate(opened.descriptor, FALLOC_FL_KEEP_SIZE, 0, size) != 0 &&
      (errno == ENOSPC || errno == EDQUOT || errno == EFBIG)) {
    return Failure("cannot write", errno);
  }
  changed = true;
  if (const std::optional<int> error = WriteAll(opened.descriptor, kept_, hooks_, off_t{0})) {
    return Failure("cannot rewrite (the file is now incomplete)", *error);
  }
  const bool written = ::ftruncate(opened.descriptor, size) == 0 && ::fsync(opened.descriptor) == 0;
  const int error = errno;
  if (::close(std::exchange(opened.descriptor, -1)) != 0 || !written) {
    return Failure("cannot rewrite (the file may be incomplete)", written ? errno : error);
  }
  return std::nullopt;
}

namespace {

// The extended attributes of `from` (a name) given to the file open as `to`:
// ACLs and user attributes come along or the copy fails, since a replacement
// without its ACL would let in whom the ACL kept out. Attributes of the
// trusted and security namespaces that the process may not set stay behind.
std::optional<FileFailure> CopyExtendedAttributes(const std::string& from, int to) {
  std::vector<char> names;
  for (;;) {
    const ssize_t size = ::llistxattr(from.c_str(), nullptr, 0);
    if (size < 0) {
      return errno == ENOTSUP
                 ? std::nullopt
                 : std::optional(Failure("cannot read its extended attributes", errno));
    }
    names.resize(static_cast<std::size_t>(size));
    const ssize_t got = ::llistxattr(from.c_str(), names.data(), names.size());
    if (got >= 0) {
      names.resize(static_cast<std::size_t>(got));
      break;
    }
    if (errno != ERANGE) {
      return Failure("cannot read its extended attributes", errno);
    }
  }
  std::vector<char> value;
  for (std::size_t at = 0; at < names.size();) {
    const std::string name(names.data() + at);
    at += name.size() + 1;
    ssize_t size = -1;
    do {
      size = ::lgetxattr(from.c_str(), name.c_str(), nullptr, 0);
      if (size >= 0) {
        value.resize(static_cast<std::size_t>(size));
        size = ::lgetxattr(from.c_str(), name.c_str(), value.data(), value.size());
      }
    } while (size < 0 && errno == ERANGE);
    const bool may_stay_behind = name.starts_with("trusted.") || name.starts_with("security.");
    if (size < 0 ||
        ::fsetxattr(to, name.c_str(), value.data(), static_cast<std::size_t>(size), 0) != 0) {
      if (may_stay_behind && (errno == EPERM || errno == EACCES || errno == ENOTSUP)) {
        continue;
      }
      return Failure("cannot keep its extended attribute " + name, errno);
    }
  }
  return std::nullopt;
}

}  // namespace

std::optional<FileFailure> OutputFile::CommitReplace() {
  SystemOutput& opened = *system_;
  // The new file takes the old one's owner (when the process may give it:
  // root can, others can keep their group), its extended attributes and then
  // its mode, since a change of owner clears the set-user-ID and set-group-ID
  // bits and the mode sets the ACL's mask to the group's bits, as they were.
  if (opened.target_exists) {
    if (::fchown(opened.descriptor, opened.target_status.st_uid, opened.target_status.st_gid) !=
            0 &&
        ::fchown(opened.descriptor, static_cast<uid_t>(-1), opened.target_status.st_gid) != 0) {
      // Neither: the new file keeps the process's owner and group.
    }
    if (std::optional<FileFailure> failure =
            CopyExtendedAttributes(opened.target_path, opened.descriptor)) {
      return failure;
    }
  }
  if (::fchmod(opened.descriptor, opened.target_status.st_mode & 07777) != 0) {
    return Failure("cannot set the permissions", errno);
  }
  if (::fsync(opened.descriptor) != 0) {
    return Failure("cannot flush to disk", errno);
  }
  if (::close(std::exchange(opened.descriptor, -1)) != 0) {
    return Failure("cannot write", errno);
  }
  if (::renameat(opened.folder, opened.temporary_name.c_str(), opened.folder,
                 opened.target_name.c_str()) != 0) {
    return Failure("cannot rename the new file over it", errno);
  }
  opened.temporary_name.clear();
  // The rename itself is on disk once the folder is; file systems that
  // cannot flush a folder say EINVAL.
  if (::fsync(opened.folder) != 0 && errno != EINVAL) {
    return Failure("cannot flush the folder " + opened.folder_for_messages + " to disk", errno);
  }
  return std::nullopt;
}

}  // namespace quorvane::files
