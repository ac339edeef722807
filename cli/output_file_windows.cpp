#include <aclapi.h>
#include <windows.h>

#include <random>
#include <tuple>
#include <utility>

#include "cli/console_windows.h"
#include "cli/output_file.h"
#include "cli/standard_output.h"
#include "cli/stop_signals_windows.h"
#include "runs/windows_files.h"

namespace quorvane::cli {

using runs::FileIdentity;
using runs::windows::ErrorText;
namespace {

std::string Failure(std::string_view action, DWORD error) {
  return std::string(action) + ": " + ErrorText(error);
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
  return WriteToHandle(file, bytes, taken);
}

// A new file named .quorvane-XXXXXX.tmp in the folder, created for this
// process alone, which the process (and a stop) may remove while it is open.
std::optional<std::pair<HANDLE, std::wstring>> CreateTemporaryFile(const std::wstring& folder,
                                                                   DWORD& error) {
  constexpr wchar_t kLetters[] = L"ABCDEFGHIJKLMNOPQRSTUVWXYZabcdefghijklmnopqrstuvwxyz0123456789";
  std::random_device device;
  std::uniform_int_distribution<std::size_t> pick(0, std::size(kLetters) - 2);
  for (int attempt = 0; attempt < 100; ++attempt) {
    std::wstring name = L".quorvane-XXXXXX.tmp";
    for (std::size_t i = 10; i < 16; ++i) {
      name[i] = kLetters[pick(device)];
    }
    const HANDLE file = CreateFileW((folder + name).c_str(), GENERIC_WRITE | WRITE_DAC,
                                    FILE_SHARE_READ | FILE_SHARE_DELETE, nullptr, CREATE_NEW,
                                    FILE_ATTRIBUTE_NORMAL, nullptr);
    if (file != INVALID_HANDLE_VALUE) {
      return std::pair{file, std::move(name)};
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
std::optional<std::string> CopyAccessControlList(const std::wstring& from, HANDLE to) {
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
std::variant<OutputKind, std::string> KindOfExistingFile(const std::wstring& path, DWORD attributes,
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

std::variant<OutputTarget, std::string> ExamineOutput(
    const std::string& path, const std::optional<FileIdentity>& standard_output) {
  OutputTarget target;
  target.path = path;
  if (path == "-") {
    if (StandardDescriptorClosed(1)) {
      return std::string("standard output is closed");
    }
    target.kind = OutputKind::kStandardOutput;
    target.exists = standard_output.has_value();
    target.identity = standard_output.value_or(FileIdentity{});
    return target;
  }
  target.system_path = runs::windows::SystemPath(path);
  if (path.ends_with('/') || path.ends_with('\\')) {
    const DWORD attributes = GetFileAttributesW(target.system_path.c_str());
    return attributes != INVALID_FILE_ATTRIBUTES && (attributes & FILE_ATTRIBUTE_DIRECTORY) != 0
               ? std::string("is a folder, not a file")
               : "not a folder (a file's name cannot end in '" + path.substr(path.size() - 1) +
                     "')";
  }
  if (runs::windows::IsDevicePath(target.system_path)) {
    // Devices have no identity: one is known by its name.
    target.kind = OutputKind::kInPlace;
    target.name = target.system_path;
    return target;
  }

  const DWORD attributes = GetFileAttributesW(target.system_path.c_str());
  if (attributes == INVALID_FILE_ATTRIBUTES) {
    const DWORD error = GetLastError();
    if (error == ERROR_INVALID_NAME) {
      return std::string("Windows allows no control character nor < > : \" | ? * in a name");
    }
    if (error != ERROR_FILE_NOT_FOUND) {
      return Failure(error == ERROR_PATH_NOT_FOUND ? "cannot look up its folder" : "cannot look up",
                     error);
    }
    std::tie(target.folder, target.name) = runs::windows::SplitSystemPath(target.system_path);
    target.folder_for_messages = FolderForMessage(path);
    const Handle folder(OpenForFacts(target.folder));
    if (!folder.valid()) {
      return Failure("cannot look up its folder", GetLastError());
    }
    const std::optional<runs::windows::OpenFileFacts> facts =
        runs::windows::FactsOfOpenFile(folder.get());
    if (!facts || (facts->attributes & FILE_ATTRIBUTE_DIRECTORY) == 0) {
      return Failure("cannot look up its folder", ERROR_DIRECTORY);
    }
    target.folder_identity = facts->identity;
    target.kind = OutputKind::kReplace;
    return target;
  }
  if ((attributes & FILE_ATTRIBUTE_DIRECTORY) != 0) {
    return std::string("is a folder, not a file");
  }

  // The file itself, through any symbolic link: a link stays a link.
  const Handle file(OpenForFacts(target.system_path));
  if (!file.valid()) {
    return Failure("cannot look up", GetLastError());
  }
  const std::optional<runs::windows::OpenFileFacts> facts =
      runs::windows::FactsOfOpenFile(file.get());
  if (!facts) {
    target.kind = OutputKind::kInPlace;
    target.name = target.system_path;
    return target;
  }
  target.exists = true;
  target.identity = facts->identity;
  if ((attributes & FILE_ATTRIBUTE_REPARSE_POINT) != 0) {
    target.system_path = FinalPath(file.get(), target.system_path);
    target.folder_for_messages =
        FolderForMessage(runs::windows::PathForMessage(target.system_path));
  } else {
    target.folder_for_messages = FolderForMessage(path);
  }
  std::tie(target.folder, target.name) = runs::windows::SplitSystemPath(target.system_path);
  if (standard_output && target.identity == *standard_output) {
    target.kind = OutputKind::kStandardOutput;
    return target;
  }
  std::variant<OutputKind, std::string> kind =
      KindOfExistingFile(target.system_path, facts->attributes, facts->links);
  if (const std::string* refused = std::get_if<std::string>(&kind)) {
    return *refused;
  }
  target.kind = std::get<OutputKind>(kind);
  return target;
}

bool SameNameInFolder(const OutputTarget& a, const OutputTarget& b) {
  return CompareStringOrdinal(a.name.data(), static_cast<int>(a.name.size()), b.name.data(),
                              static_cast<int>(b.name.size()), TRUE) == CSTR_EQUAL;
}

std::variant<OutputFile, std::string> OutputFile::Open(const OutputTarget& target) {
  OutputFile file;
  file.path_ = target.path;
  file.kind_ = target.kind;
  switch (target.kind) {
    case OutputKind::kStandardOutput:
      return file;
    case OutputKind::kInPlace:
    case OutputKind::kRewrite: {
      // Opened now, so that a file that cannot be written is refused before
      // the run; nothing is written to it before Commit().
      const HANDLE handle = CreateFileW(target.system_path.c_str(), GENERIC_WRITE, kShareAll,
                                        nullptr, OPEN_EXISTING, FILE_ATTRIBUTE_NORMAL, nullptr);
      if (handle == INVALID_HANDLE_VALUE) {
        return Failure("cannot open", GetLastError());
      }
      file.files_.handle = handle;
      return file;
    }
    case OutputKind::kReplace:
      break;
  }
  file.files_.folder_for_messages = target.folder_for_messages;
  DWORD error = ERROR_FILE_EXISTS;
  auto temporary = CreateTemporaryFile(target.folder, error);
  if (!temporary) {
    return Failure("cannot create a temporary file in " + target.folder_for_messages, error);
  }
  file.files_.handle = temporary->first;
  file.files_.temporary_path = target.folder + temporary->second;
  file.files_.temporary_name = runs::windows::Narrow(temporary->second);
  file.files_.slot = RegisterTemporaryFile(file.files_.temporary_path);
  file.files_.target_path = target.system_path;
  file.files_.target_exists = target.exists;
  return file;
}

void OutputFile::Discard() {
  if (files_.handle != nullptr) {
    CloseHandle(std::exchange(files_.handle, nullptr));
  }
  if (!files_.temporary_path.empty()) {
    DeleteFileW(files_.temporary_path.c_str());
    files_.temporary_path.clear();
  }
  UnregisterTemporaryFile(std::exchange(files_.slot, -1));
  kept_.clear();
}

std::optional<std::string> OutputFile::Write(std::string_view bytes) {
  if (kind_ != OutputKind::kReplace) {
    kept_.append(bytes);
    return std::nullopt;
  }
  if (const DWORD error = WriteAll(files_.handle, bytes)) {
    return Failure("cannot write", error);
  }
  return std::nullopt;
}

std::optional<std::string> OutputFile::CommitInPlace() {
  if (const DWORD error = WriteAll(files_.handle, kept_)) {
    if (error == ERROR_BROKEN_PIPE || error == ERROR_NO_DATA) {
      OnBrokenPipe();
    }
    return Failure("cannot write", error);
  }
  if (!CloseHandle(std::exchange(files_.handle, nullptr))) {
    return Failure("cannot write", GetLastError());
  }
  return std::nullopt;
}

std::optional<std::string> OutputFile::CommitRewrite(bool& changed) {
  // Another writer of the file (a second quorvane-cli, through another of
  // its names, say) holds the lock while it writes: the file then holds one
  // writer's contents, never a mix. A stop ends the wait.
  for (;;) {
    OVERLAPPED whole{};
    if (LockFileEx(files_.handle, LOCKFILE_EXCLUSIVE_LOCK | LOCKFILE_FAIL_IMMEDIATELY, 0, MAXDWORD,
                   MAXDWORD, &whole)) {
      break;
    }
    const DWORD error = GetLastError();
    if (error != ERROR_LOCK_VIOLATION) {
      return Failure("cannot lock the file", error);
    }
    if (ReceivedStopSignal().load() != 0) {
      return Failure("cannot lock the file", ERROR_OPERATION_ABORTED);
    }
    Sleep(10);
  }
  LARGE_INTEGER size{};
  size.QuadPart = static_cast<LONGLONG>(kept_.size());
  FILE_ALLOCATION_INFO room{size};
  if (size.QuadPart > 0 &&
      !SetFileInformationByHandle(files_.handle, FileAllocationInfo, &room, sizeof room)) {
    const DWORD error = GetLastError();
    if (error == ERROR_DISK_FULL || error == ERROR_HANDLE_DISK_FULL) {
      return Failure("cannot write", error);
    }
  }
  changed = true;
  const LARGE_INTEGER start{};
  DWORD error = SetFilePointerEx(files_.handle, start, nullptr, FILE_BEGIN) ? 0 : GetLastError();
  if (error == 0) {
    error = WriteAll(files_.handle, kept_);
  }
  if (error != 0) {
    return Failure("cannot rewrite (the file is now incomplete)", error);
  }
  const bool written = SetEndOfFile(files_.handle) && FlushFileBuffers(files_.handle);
  error = GetLastError();
  if (!CloseHandle(std::exchange(files_.handle, nullptr)) || !written) {
    return Failure("cannot rewrite (the file may be incomplete)", written ? GetLastError() : error);
  }
  return std::nullopt;
}

std::optional<std::string> OutputFile::CommitReplace() {
  // The new file takes the old one's access control list and attributes
  // (hidden, system, archive; a read-only file is never replaced).
  if (files_.target_exists) {
    if (std::optional<std::string> failure =
            CopyAccessControlList(files_.target_path, files_.handle)) {
      return failure;
    }
    const DWORD attributes = GetFileAttributesW(files_.target_path.c_str());
    constexpr DWORD kKept = FILE_ATTRIBUTE_HIDDEN | FILE_ATTRIBUTE_SYSTEM | FILE_ATTRIBUTE_ARCHIVE |
                            FILE_ATTRIBUTE_NOT_CONTENT_INDEXED;
    if (attributes != INVALID_FILE_ATTRIBUTES && (attributes & kKept) != 0) {
      FILE_BASIC_INFO basic{};
      basic.FileAttributes = attributes & kKept;
      if (!SetFileInformationByHandle(files_.handle, FileBasicInfo, &basic, sizeof basic)) {
        return Failure("cannot keep its attributes", GetLastError());
      }
    }
  }
  if (!FlushFileBuffers(files_.handle)) {
    return Failure("cannot flush to disk", GetLastError());
  }
  if (!CloseHandle(std::exchange(files_.handle, nullptr))) {
    return Failure("cannot write", GetLastError());
  }
  // One step: the target is the old file or the new one, and the move is on
  // the disk when the call returns.
  if (!MoveFileExW(files_.temporary_path.c_str(), files_.target_path.c_str(),
                   MOVEFILE_REPLACE_EXISTING | MOVEFILE_WRITE_THROUGH)) {
    return Failure("cannot rename " + files_.temporary_name + " over it", GetLastError());
  }
  files_.temporary_path.clear();
  return std::nullopt;
}

}  // namespace quorvane::cli
