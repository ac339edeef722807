#include <aclapi.h>
#include <windows.h>

#include <array>
#include <mutex>
#include <tuple>
#include <utility>

#include "files/output_file.h"
#include "files/output_file_system.h"
#include "files/windows_files.h"

namespace quorvane::files {

using windows::ErrorText;

// What only the Windows part knows of a target: the name that the system's
// calls take (windows::SystemPath; for a file reached through a symbolic
// link, the file's own), and for a file, its folder (ending in '\') and its
// name there, and the folder as messages name it ("." for the current one).
struct SystemTarget {
  std::wstring system_path;
  std::wstring folder;
  std::wstring name;
  std::string folder_for_messages;
};

// The files of an output being written: the file written (a HANDLE, or
// null); for a temporary file, also its path, the target's path and the
// registration slot.
struct SystemOutput {
  HANDLE handle = nullptr;
  std::wstring temporary_path;
  std::wstring target_path;
  std::string folder_for_messages;
  bool target_exists = false;
  int slot = -1;
};

void SystemOutputDeleter::operator()(SystemOutput* output) const { delete output; }

// The console's handler runs on a thread of its own while the program's
// threads go on, so the registered files are guarded by a mutex: a stop
// removes the files that are registered at that moment, and none that was
// unregistered.
struct TemporaryFiles::Slots {
  std::mutex mutex;
  std::array<std::wstring, 16> paths;
};

TemporaryFiles::TemporaryFiles() : slots_(std::make_unique<Slots>()) {}

TemporaryFiles::~TemporaryFiles() = default;

void TemporaryFiles::RemoveAll() {
  // Held until the process ends, so that no file is registered meanwhile.
  slots_->mutex.lock();
  for (const std::wstring& path : slots_->paths) {
    if (!path.empty()) {
      DeleteFileW(path.c_str());
    }
  }
}

namespace {

FileFailure Failure(std::string_view action, DWORD error) {
  return {std::string(action) + ": " + ErrorText(error), static_cast<int>(error)};
}

// A handle that closes itself.
class Handle {
 public:
  explicit Handle(HANDLE handle) : handle_(handle) {}
  ~Handle() {
    if (valid()) {
      CloseHandle(handle_);
    }
  }
  Handle(const Handle&) = delete;
  Handle& operator=(const Handle&) = delete;
  bool valid() const { return handle_ != INVALID_HANDLE_VALUE && handle_ != nullptr; }
  HANDLE get() const { return handle_; }

 private:
  HANDLE handle_;
};

constexpr DWORD kShareAll = FILE_SHARE_READ | FILE_SHARE_WRITE | FILE_SHARE_DELETE;

// The file or folder at `path`, open to read its facts only (a folder too).
HANDLE OpenForFacts(const std::wstring& path) {
  return CreateFileW(path.c_str(), FILE_READ_ATTRIBUTES, kShareAll, nullptr, OPEN_EXISTING,
                     FILE_FLAG_BACKUP_SEMANTICS, nullptr);
}

// The folder of a name as the command line gave it, as messages name it:
// "." for the current one, no final separator.
std::string FolderForMessage(const std::string& path) {
  const std::size_t separator = path.find_last_of("/\\");
  if (separator == std::string::npos) {
    return ".";
  }
  return separator == 0 ? path.substr(0, 1) : path.substr(0, separator);
}

// The path the system reaches through a symbolic link or junction, when
// `path` is one.
std::wstring FinalPath(HANDLE file, const std::wstring& path) {
  std::wstring final(MAX_PATH, L'\0');
  for (;;) {
    const DWORD size =
        GetFinalPathNameByHandleW(file, final.data(), static_cast<DWORD>(final.size()),
                                  FILE_NAME_NORMALIZED | VOLUME_NAME_DOS);
    if (size == 0) {
      return path;
    }
    if (size < final.size()) {
      final.resize(size);
      return final;
    }
    final.resize(size + 1);
  }
}

// Writes all of `bytes` at the file's position.
DWORD WriteAll(HANDLE file, std::string_view bytes) {
  std::size_t taken = 0;
  return windows::WriteToHandle(file, bytes, taken);
}

// A new file named .quorvane-XXXXXX.tmp in the folder, created for this
// process alone, which the process (and a stop) may remove while it is open.
std::optional<std::pair<HANDLE, std::wstring>> CreateTemporaryFile(const std::wstring& folder,
                                                                   DWORD& error) {
  for (int attempt = 0; attempt < 100; ++attempt) {
    const std::wstring name = windows::Widen(TemporaryName());
    const HANDLE file = CreateFileW((folder + name).c_str(), GENERIC_WRITE | WRITE_DAC,
                                    FILE_SHARE_READ | FILE_SHARE_DELETE, nullptr, CREATE_NEW,
                                    FILE_ATTRIBUTE_NORMAL, nullptr);
    if (file != INVALID_HANDLE_VALUE) {
      return std::pair{file, name};
    }
    error = GetLastError();
    if (error != ERROR_FILE_EXISTS && error != ERROR_ALREADY_EXISTS) {
      return std::nullopt;
    }
  }
  return std::nullopt;
}

// Gives the new file `to` the access control list of `from`, when `from`
// has ACEs of its own or keeps out what its folder lets in: a replacement
// that lost them would let in whom they kept out. A list that is only the
// folder's, the new file inherits as it is.
std::optional<FileFailure> CopyAccessControlList(const std::wstring& from, HANDLE to) {
  PACL list = nullptr;
  PSECURITY_DESCRIPTOR descriptor = nullptr;
  DWORD error = GetNamedSecurityInfoW(from.c_str(), SE_FILE_OBJECT, DACL_SECURITY_INFORMATION,
                                      nullptr, nullptr, &list, nullptr, &descriptor);
  if (error != ERROR_SUCCESS) {
    return Failure("cannot read its access control list", error);
  }
  SECURITY_DESCRIPTOR_CONTROL control = 0;
  DWORD revision = 0;
  GetSecurityDescriptorControl(descriptor, &control, &revision);
  const bool protected_list = (control & SE_DACL_PROTECTED) != 0;
  bool own_entries = list == nullptr;
  for (DWORD i = 0; list != nullptr && i < list->AceCount && !own_entries; ++i) {
    void* entry = nullptr;
    own_entries =
        GetAce(list, i, &entry) && (static_cast<ACE_HEADER*>(entry)->AceFlags & INHERITED_ACE) == 0;
  }
  if (protected_list || own_entries) {
    error = SetSecurityInfo(
        to, SE_FILE_OBJECT,
        DACL_SECURITY_INFORMATION | (protected_list ? PROTECTED_DACL_SECURITY_INFORMATION
                                                    : UNPROTECTED_DACL_SECURITY_INFORMATION),
        nullptr, nullptr, list, nullptr);
  }
  LocalFree(descriptor);
  if (error != ERROR_SUCCESS) {
    return Failure("cannot keep its access control list", error);
  }
  return std::nullopt;
}

// The kind of an existing file that is no folder, or why it cannot be
// written: as a shell's '>' would, a file the process may not write is
// refused, although its folder might let it be replaced.
std::variant<OutputKind, FileFailure> KindOfExistingFile(const std::wstring& path, DWORD attributes,
                                                         DWORD links) {
  if ((attributes & FILE_ATTRIBUTE_READONLY) != 0) {
    return Failure("cannot write", ERROR_ACCESS_DENIED);
  }
  const Handle writable(CreateFileW(path.c_str(), GENERIC_WRITE, kShareAll, nullptr, OPEN_EXISTING,
                                    FILE_ATTRIBUTE_NORMAL, nullptr));
  if (!writable.valid()) {
    return Failure("cannot write", GetLastError());
  }
  // Replacing a file removes its name: the process needs the right to delete
  // it, else the file is rewritten where it is.
  const Handle removable(
      CreateFileW(path.c_str(), DELETE, kShareAll, nullptr, OPEN_EXISTING, 0, nullptr));
  return links > 1 || !removable.valid() ? OutputKind::kRewrite : OutputKind::kReplace;
}

}  // namespace

std::optional<int> OwnDescriptorOf(const std::string& /*path*/) { return std::nullopt; }

std::variant<OutputTarget, FileFailure> ExamineOutput(const std::string& path,
                                                      const StandardOutput& standard_output) {
  OutputTarget target;
  SystemTarget system;
  target.path = path;
  const auto finished = [&target, &system]() {
    target.system = std::make_shared<const SystemTarget>(std::move(system));
    return std::move(target);
  };
  if (path == "-" && standard_output.dash) {
    if (StandardDescriptorClosed(1)) {
      return FileFailure{"standard output is closed", ERROR_INVALID_HANDLE};
    }
    target.kind = OutputKind::kStandardOutput;
    target.exists = standard_output.identity.has_value();
    target.identity = standard_output.identity.value_or(FileIdentity{});
    return finished();
  }
  system.system_path = windows::SystemPath(path);
  if (path.ends_with('/') || path.ends_with('\\')) {
    const DWORD attributes = GetFileAttributesW(system.system_path.c_str());
    return attributes != INVALID_FILE_ATTRIBUTES && (attributes & FILE_ATTRIBUTE_DIRECTORY) != 0
               ? FileFailure{"is a folder, not a file", ERROR_DIRECTORY}
               : FileFailure{"not a folder (a file's name cannot end in '" +
                                 path.substr(path.size() - 1) + "')",
                             ERROR_DIRECTORY};
  }
  if (windows::IsDevicePath(system.system_path)) {
    // Devices have no identity: one is known by its name.
    target.kind = OutputKind::kInPlace;
    target.name = windows::Narrow(system.system_path);
    return finished();
  }
  if (!windows::AllowedFileNames(system.system_path)) {
    return FileFailure{"Windows allows no control character nor < > : \" | ? * in a name",
                       ERROR_INVALID_NAME};
  }

  const DWORD attributes = GetFileAttributesW(system.system_path.c_str());
  if (attributes == INVALID_FILE_ATTRIBUTES) {
    const DWORD error = GetLastError();
    if (error == ERROR_INVALID_NAME) {
      return FileFailure{"Windows allows no control character nor < > : \" | ? * in a name",
                         ERROR_INVALID_NAME};
    }
    if (error != ERROR_FILE_NOT_FOUND) {
      return Failure(error == ERROR_PATH_NOT_FOUND ? "cannot look up its folder" : "cannot look up",
                     error);
    }
    std::tie(system.folder, system.name) = windows::SplitSystemPath(system.system_path);
    system.folder_for_messages = FolderForMessage(path);
    const Handle folder(OpenForFacts(system.folder));
    if (!folder.valid()) {
      return Failure("cannot look up its folder", GetLastError());
    }
    const std::optional<windows::OpenFileFacts> facts = windows::FactsOfOpenFile(folder.get());
    if (!facts || (facts->attributes & FILE_ATTRIBUTE_DIRECTORY) == 0) {
      return Failure("cannot look up its folder", ERROR_DIRECTORY);
    }
    target.folder = windows::Narrow(system.folder);
    target.name = windows::Narrow(system.name);
    target.folder_identity = facts->identity;
    target.kind = OutputKind::kReplace;
    return finished();
  }
  if ((attributes & FILE_ATTRIBUTE_DIRECTORY) != 0) {
    return FileFailure{"is a folder, not a file", ERROR_DIRECTORY};
  }

  // The file itself, through any symbolic link: a link stays a link.
  const Handle file(OpenForFacts(system.system_path));
  if (!file.valid()) {
    return Failure("cannot look up", GetLastError());
  }
  const std::optional<windows::OpenFileFacts> facts = windows::FactsOfOpenFile(file.get());
  if (!facts) {
    target.kind = OutputKind::kInPlace;
    target.name = windows::Narrow(system.system_path);
    return finished();
  }
  target.exists = true;
  target.identity = facts->identity;
  if ((attributes & FILE_ATTRIBUTE_REPARSE_POINT) != 0) {
    system.system_path = FinalPath(file.get(), system.system_path);
    system.folder_for_messages = FolderForMessage(windows::PathForMessage(system.system_path));
  } else {
    system.folder_for_messages = FolderForMessage(path);
  }
  std::tie(system.folder, system.name) = windows::SplitSystemPath(system.system_path);
  target.folder = windows::Narrow(system.folder);
  target.name = windows::Narrow(system.name);
  if (standard_output.identity && target.identity == *standard_output.identity) {
    target.kind = OutputKind::kStandardOutput;
    return finished();
  }
  std::variant<OutputKind, FileFailure> kind =
      KindOfExistingFile(system.system_path, facts->attributes, facts->links);
  if (FileFailure* refused = std::get_if<FileFailure>(&kind)) {
    return std::move(*refused);
  }
  target.kind = std::get<OutputKind>(kind);
  return finished();
}

bool SameNameInFolder(std::string_view a, std::string_view b) {
  const std::wstring wide_a = windows::Widen(a);
  const std::wstring wide_b = windows::Widen(b);
  return CompareStringOrdinal(wide_a.data(), static_cast<int>(wide_a.size()), wide_b.data(),
                              static_cast<int>(wide_b.size()), TRUE) == CSTR_EQUAL;
}

std::optional<FileFailure> OutputFile::OpenSystem(const OutputTarget& target) {
  system_.reset(new SystemOutput);
  SystemOutput& opened = *system_;
  const SystemTarget& system = *target.system;
  switch (target.kind) {
    case OutputKind::kStandardOutput:
      return std::nullopt;
    case OutputKind::kInPlace:
    case OutputKind::kRewrite: {
      // Opened now, so that a file that cannot be written is refused before
      // the work; nothing is written to it before Commit().
      const HANDLE handle = CreateFileW(system.system_path.c_str(), GENERIC_WRITE, kShareAll,
                                        nullptr, OPEN_EXISTING, FILE_ATTRIBUTE_NORMAL, nullptr);
      if (handle == INVALID_HANDLE_VALUE) {
        return Failure("cannot open", GetLastError());
      }
      opened.handle = handle;
      return std::nullopt;
    }
    case OutputKind::kReplace:
      break;
  }
  opened.folder_for_messages = system.folder_for_messages;
  DWORD error = ERROR_FILE_EXISTS;
  auto temporary = CreateTemporaryFile(system.folder, error);
  if (!temporary) {
    return Failure("cannot create a temporary file in " + system.folder_for_messages, error);
  }
  opened.handle = temporary->first;
  opened.temporary_path = system.folder + temporary->second;
  if (TemporaryFiles* registry = hooks_.temporary_files) {
    const std::lock_guard lock(registry->slots_->mutex);
    std::array<std::wstring, 16>& paths = registry->slots_->paths;
    for (std::size_t i = 0; i < paths.size(); ++i) {
      if (paths[i].empty()) {
        paths[i] = opened.temporary_path;
        opened.slot = static_cast<int>(i);
        break;
      }
    }
  }
  opened.target_path = system.system_path;
  opened.target_exists = target.exists;
  return std::nullopt;
}

void OutputFile::Discard() {
  kept_.clear();
  if (!system_) {
    return;
  }
  SystemOutput& opened = *system_;
  if (opened.handle != nullptr) {
    CloseHandle(std::exchange(opened.handle, nullptr));
  }
  if (!opened.temporary_path.empty()) {
    DeleteFileW(opened.temporary_path.c_str());
    opened.temporary_path.clear();
  }
  if (const int slot = std::exchange(opened.slot, -1); slot >= 0) {
    const std::lock_guard lock(hooks_.temporary_files->slots_->mutex);
    hooks_.temporary_files->slots_->paths[static_cast<std::size_t>(slot)].clear();
  }
}

std::optional<FileFailure> OutputFile::WriteTemporary(std::string_view bytes) {
  if (const DWORD error = WriteAll(system_->handle, bytes)) {
    return Failure("cannot write", error);
  }
  return std::nullopt;
}

std::optional<FileFailure> OutputFile::CommitInPlace() {
  SystemOutput& opened = *system_;
  if (const DWORD error = WriteAll(opened.handle, kept_)) {
    if ((error == ERROR_BROKEN_PIPE || error == ERROR_NO_DATA) && hooks_.broken_pipe) {
      hooks_.broken_pipe();
    }
    return Failure("cannot write", error);
  }
  if (!CloseHandle(std::exchange(opened.handle, nullptr))) {
    return Failure("cannot write", GetLastError());
  }
  return std::nullopt;
}

std::optional<FileFailure> OutputFile::CommitRewrite(bool& changed) {
  SystemOutput& opened = *system_;
  // Another writer of the file (a second quorvane-cli, through another of
  // its names, say) holds the lock while it writes: the file then holds one
  // writer's contents, never a mix. A stop ends the wait.
  for (;;) {
    OVERLAPPED whole{};
    if (LockFileEx(opened.handle, LOCKFILE_EXCLUSIVE_LOCK | LOCKFILE_FAIL_IMMEDIATELY, 0, MAXDWORD,
                   MAXDWORD, &whole)) {
      break;
    }
    const DWORD error = GetLastError();
    if (error != ERROR_LOCK_VIOLATION) {
      return Failure("cannot lock the file", error);
    }
    if (hooks_.stop_requested && hooks_.stop_requested()) {
      return Failure("cannot lock the file", ERROR_OPERATION_ABORTED);
    }
    Sleep(10);
  }
  LARGE_INTEGER size{};
  size.QuadPart = static_cast<LONGLONG>(kept_.size());
  FILE_ALLOCATION_INFO room{size};
  if (size.QuadPart > 0 &&
      !SetFileInformationByHandle(opened.handle, FileAllocationInfo, &room, sizeof room)) {
    const DWORD error = GetLastError();
    if (error == ERROR_DISK_FULL || error == ERROR_HANDLE_DISK_FULL) {
      return Failure("cannot write", error);
    }
  }
  changed = true;
  const LARGE_INTEGER start{};
  DWORD error = SetFilePointerEx(opened.handle, start, nullptr, FILE_BEGIN) ? 0 : GetLastError();
  if (error == 0) {
    error = WriteAll(opened.handle, kept_);
  }
  if (error != 0) {
    return Failure("cannot rewrite (the file is now incomplete)", error);
  }
  const bool written = SetEndOfFile(opened.handle) && FlushFileBuffers(opened.handle);
  error = GetLastError();
  if (!CloseHandle(std::exchange(opened.handle, nullptr)) || !written) {
    return Failure("cannot rewrite (the file may be incomplete)", written ? GetLastError() : error);
  }
  return std::nullopt;
}

std::optional<FileFailure> OutputFile::CommitReplace() {
  SystemOutput& opened = *system_;
  // The new file takes the old one's access control list and attributes
  // (hidden, system, archive; a read-only file is never replaced).
  if (opened.target_exists) {
    if (std::optional<FileFailure> failure =
            CopyAccessControlList(opened.target_path, opened.handle)) {
      return failure;
    }
    const DWORD attributes = GetFileAttributesW(opened.target_path.c_str());
    constexpr DWORD kKept = FILE_ATTRIBUTE_HIDDEN | FILE_ATTRIBUTE_SYSTEM | FILE_ATTRIBUTE_ARCHIVE |
                            FILE_ATTRIBUTE_NOT_CONTENT_INDEXED;
    if (attributes != INVALID_FILE_ATTRIBUTES && (attributes & kKept) != 0) {
      FILE_BASIC_INFO basic{};
      basic.FileAttributes = attributes & kKept;
      if (!SetFileInformationByHandle(opened.handle, FileBasicInfo, &basic, sizeof basic)) {
        return Failure("cannot keep its attributes", GetLastError());
      }
    }
  }
  if (!FlushFileBuffers(opened.handle)) {
    return Failure("cannot flush to disk", GetLastError());
  }
  if (!CloseHandle(std::exchange(opened.handle, nullptr))) {
    return Failure("cannot write", GetLastError());
  }
  // One step: the target is the old file or the new one, and the move is on
  // the disk when the call returns.
  if (!MoveFileExW(opened.temporary_path.c_str(), opened.target_path.c_str(),
                   MOVEFILE_REPLACE_EXISTING | MOVEFILE_WRITE_THROUGH)) {
    return Failure("cannot rename the new file over it", GetLastError());
  }
  opened.temporary_path.clear();
  return std::nullopt;
}

}  // namespace quorvane::files
