/*
 * Carries out system_file.h and windows_files.h with the wide Win32 calls: each UTF-8 name goes
 * through SystemPath before CreateFileW, both reading calls share OpenForReading, and failures are
 * worded by ErrorText so that they read as on Linux. Identities come from FactsOfOpenFile, which
 * answers only for disk files, so pipes and consoles get none. WriteToHandle takes one of two
 * paths: a console gets UTF-16 text through WriteConsoleW, with a UTF-8 character cut at the end
 * held back by CompleteCharacters, and any other handle gets the raw bytes through WriteFile.
 */
#include <fcntl.h>
#include <io.h>
#include <windows.h>

#include <algorithm>
#include <cstdio>
#include <string>
#include <vector>

#include "files/system_file.h"
#include "files/windows_files.h"

namespace quorvane::files {
namespace {

using windows::ErrorText;
using windows::StandardHandle;

// The file at `path` open for reading (shared with writers and with its
// removal, as a POSIX system reads), or why not. A folder is refused as
// Linux refuses to read one.
std::variant<HANDLE, FileFailure> OpenForReading(const std::string& path) {
  const std::wstring name = windows::SystemPath(path);
  const HANDLE file = CreateFileW(name.c_str(), GENERIC_READ,
                                  FILE_SHARE_READ | FILE_SHARE_WRITE | FILE_SHARE_DELETE, nullptr,
                                  OPEN_EXISTING, FILE_ATTRIBUTE_NORMAL, nullptr);
  if (file != INVALID_HANDLE_VALUE) {
    return file;
  }
  const DWORD error = GetLastError();
  // The error was saved before this call, since later calls can change GetLastError(); the
  // attributes only choose the folder wording.
  const DWORD attributes = GetFileAttributesW(name.c_str());
  if (attributes != INVALID_FILE_ATTRIBUTES && (attributes & FILE_ATTRIBUTE_DIRECTORY) != 0) {
    return FileFailure{"cannot read: Is a directory", ERROR_DIRECTORY};
  }
  // A name that Windows does not allow (a control character, '<', '|')
  // names no file.
  const DWORD reported = error == ERROR_INVALID_NAME ? ERROR_FILE_NOT_FOUND : error;
  return FileFailure{"cannot open: " + ErrorText(reported), static_cast<int>(reported)};
}

}  // namespace

std::variant<std::string, FileFailure> ReadFileStart(const std::string& path, std::size_t limit,
                                                     FileIdentity* identity) {
  std::variant<HANDLE, FileFailure> opened = OpenForReading(path);
  if (FileFailure* failure = std::get_if<FileFailure>(&opened)) {
    return std::move(*failure);
  }
  const HANDLE file = std::get<HANDLE>(opened);
  if (identity != nullptr) {
    if (const std::optional<windows::OpenFileFacts> facts = windows::FactsOfOpenFile(file)) {
      *identity = facts->identity;
    }
  }
  std::string bytes(limit, '\0');
  std::size_t read = 0;
  while (read < bytes.size()) {
    // Each ReadFile asks for at most 1 MiB, so the count fits a DWORD; a limit of 3 MiB takes at
    // least three calls.
    const auto chunk = static_cast<DWORD>(std::min<std::size_t>(bytes.size() - read, 1U << 20U));
    DWORD got = 0;
    if (!ReadFile(file, bytes.data() + read, chunk, &got, nullptr)) {
      const DWORD error = GetLastError();
      if (error == ERROR_BROKEN_PIPE || error == ERROR_HANDLE_EOF) {
        break;  // the writer of a pipe closed it: its end
      }
      CloseHandle(file);
      return FileFailure{"cannot read: " + ErrorText(error), static_cast<int>(error)};
    }
    // A successful read of zero bytes is the file's end.
    if (got == 0) {
      break;
    }
    read += got;
  }
  CloseHandle(file);
  bytes.resize(read);
  return bytes;
}

std::variant<StreamFile, FileFailure> OpenStreamForReading(const std::string& path) {
  std::variant<HANDLE, FileFailure> opened = OpenForReading(path);
  if (FileFailure* failure = std::get_if<FileFailure>(&opened)) {
    return std::move(*failure);
  }
  const HANDLE file = std::get<HANDLE>(opened);
  StreamFile stream;
  if (const std::optional<windows::OpenFileFacts> facts = windows::FactsOfOpenFile(file)) {
    stream.identity = facts->identity;
    // Any disk file that is not a folder counts as regular; a pipe or device, which
    // FactsOfOpenFile tells nothing of, stays not regular.
    stream.regular = (facts->attributes & FILE_ATTRIBUTE_DIRECTORY) == 0;
  }
  // On success the descriptor owns the handle; on failure the handle is still this function's to
  // close.
  const int descriptor = _open_osfhandle(reinterpret_cast<intptr_t>(file), _O_RDONLY | _O_BINARY);
  if (descriptor < 0) {
    CloseHandle(file);
    return FileFailure{"cannot open: Too many open files", ERROR_TOO_MANY_OPEN_FILES};
  }
  stream.stream = _fdopen(descriptor, "rb");
  if (stream.stream == nullptr) {
    // Closing the descriptor also closes the handle it took over.
    _close(descriptor);
    return FileFailure{"cannot open: Too many open files", ERROR_TOO_MANY_OPEN_FILES};
  }
  return stream;
}

std::string SystemErrorText(int error) { return ErrorText(static_cast<unsigned long>(error)); }

std::optional<FileIdentity> StandardStreamIdentity(int descriptor) {
  const std::optional<windows::OpenFileFacts> facts =
      windows::FactsOfOpenFile(StandardHandle(descriptor));
  // A missing handle, a console or a pipe gives nullopt, since FactsOfOpenFile tells nothing of
  // them.
  return facts ? std::optional(facts->identity) : std::nullopt;
}

bool StandardDescriptorClosed(int descriptor) {
  const HANDLE handle = StandardHandle(descriptor);
  return handle == nullptr || handle == INVALID_HANDLE_VALUE;
}

}  // namespace quorvane::files

namespace quorvane::files::windows {

namespace {

bool EqualsIgnoringCase(std::wstring_view a, std::wstring_view b) {
  // An ordinal comparison that ignores case without using the user's locale, so "unc" equals
  // "UNC".
  return CompareStringOrdinal(a.data(), static_cast<int>(a.size()), b.data(),
                              static_cast<int>(b.size()), TRUE) == CSTR_EQUAL;
}

bool IsSeparator(wchar_t c) { return c == L'\\' || c == L'/'; }

// A file spelled in the device namespace (\\.\C:\dir\f.txt,
// \\.\UNC\server\share\f.txt) as the file's plain name (C:\dir\f.txt,
// \\server\share\f.txt), which Windows reads as the same file; nullopt for
// any other name.
std::optional<std::wstring> FileOfDeviceNamespace(std::wstring_view path) {
  // Either separator counts at each place: \\.\C:\dir\f.txt gives C:\dir\f.txt, and //./C:/x gives
  // C:/x, whose '/' FullPath later turns to '\'.
  if (path.size() < 4 || !IsSeparator(path[0]) || !IsSeparator(path[1]) || path[2] != L'.' ||
      !IsSeparator(path[3])) {
    return std::nullopt;
  }
  const std::wstring_view rest = path.substr(4);
  // A drive needs a letter, a colon and a separator, so \\.\C: alone, the volume, stays a device
  // name.
  const bool letter = rest.size() >= 3 && ((rest[0] >= L'A' && rest[0] <= L'Z') ||
                                           (rest[0] >= L'a' && rest[0] <= L'z'));
  if (letter && rest[1] == L':' && IsSeparator(rest[2])) {
    return std::wstring(rest);
  }
  // The size test needs at least one character after UNC\, so \\.\UNC\s\x gives \\s\x.
  if (rest.size() > 4 && EqualsIgnoringCase(rest.substr(0, 3), L"UNC") && IsSeparator(rest[3])) {
    return L"\\\\" + std::wstring(rest.substr(4));
  }
  return std::nullopt;
}

// The full path that Windows makes of `path`, or `path` when it cannot.
std::wstring FullPath(const std::wstring& path) {
  // A too small buffer makes GetFullPathNameW return the size it needs, and the loop grows the
  // buffer to that size and asks again.
  std::vector<wchar_t> full(path.size() + MAX_PATH);
  for (;;) {
    const DWORD size =
        GetFullPathNameW(path.c_str(), static_cast<DWORD>(full.size()), full.data(), nullptr);
    if (size == 0) {
      return path;  // the call that uses it says what is wrong
    }
    // A result smaller than the buffer is the length written, without its terminator.
    if (size < full.size()) {
      return std::wstring(full.data(), size);
    }
    full.resize(size + 1);
  }
}

}  // namespace

std::wstring Widen(std::string_view text) {
  if (text.empty()) {
    return {};
  }
  // The first call, with no buffer, counts the UTF-16 units, and the second fills exactly that
  // many, without a terminator, since the input length is given.
  const int size =
      MultiByteToWideChar(CP_UTF8, 0, text.data(), static_cast<int>(text.size()), nullptr, 0);
  std::wstring wide(static_cast<std::size_t>(size), L'\0');
  MultiByteToWideChar(CP_UTF8, 0, text.data(), static_cast<int>(text.size()), wide.data(), size);
  return wide;
}

std::string Narrow(std::wstring_view text) {
  if (text.empty()) {
    return {};
  }
  const int size = WideCharToMultiByte(CP_UTF8, 0, text.data(), static_cast<int>(text.size()),
                                       nullptr, 0, nullptr, nullptr);
  std::string narrow(static_cast<std::size_t>(size), '\0');
  WideCharToMultiByte(CP_UTF8, 0, text.data(), static_cast<int>(text.size()), narrow.data(), size,
                      nullptr, nullptr);
  return narrow;
}

std::wstring SystemPath(const std::string& path) {
  std::wstring wide = Widen(path);
  // Unwrapping first makes \\.\C:\a.txt go through FullPath like C:\a.txt, rather than being
  // returned below as a name in the system's form.
  if (std::optional<std::wstring> file = FileOfDeviceNamespace(wide)) {
    wide = std::move(*file);
  }
  if (wide.empty() || wide.starts_with(LR"(\\?\)") || wide.starts_with(LR"(\\.\)") ||
      EqualsIgnoringCase(wide, L"CONIN$") || EqualsIgnoringCase(wide, L"CONOUT$")) {
    return wide;
  }
  std::wstring result = FullPath(wide);
  // A name that Windows' own reading turns into a file in the device namespace is unwrapped and
  // read once more.
  if (std::optional<std::wstring> file = FileOfDeviceNamespace(result)) {
    result = FullPath(*file);
  }
  if (result.starts_with(LR"(\\.\)")) {
    return result;  // a device name
  }
  // \\server\share\f.txt becomes \\?\UNC\server\share\f.txt without its two leading backslashes,
  // and C:\f.txt becomes \\?\C:\f.txt.
  if (result.starts_with(LR"(\\)")) {
    return LR"(\\?\UNC\)" + result.substr(2);
  }
  return LR"(\\?\)" + result;
}

bool AllowedFileNames(std::wstring_view system_path) {
  // The prefix and a drive's letter and colon are skipped, so that only that colon is let pass;
  // \\?\C:\a\b.csv:alt keeps \a\b.csv:alt, whose colon refuses it.
  if (system_path.starts_with(LR"(\\?\UNC\)")) {
    system_path.remove_prefix(8);
  } else if (system_path.starts_with(LR"(\\?\)")) {
    system_path.remove_prefix(4);
    if (system_path.size() >= 2 && system_path[1] == L':') {
      system_path.remove_prefix(2);
    }
  }
  return std::none_of(system_path.begin(), system_path.end(), [](wchar_t c) {
    // Below 0x20 are the control characters.
    return c < 0x20 || std::wstring_view(L"<>:\"|?*").find(c) != std::wstring_view::npos;
  });
}

bool IsDevicePath(std::wstring_view system_path) {
  return system_path.starts_with(LR"(\\.\)") || EqualsIgnoringCase(system_path, L"CONIN$") ||
         EqualsIgnoringCase(system_path, L"CONOUT$");
}

std::pair<std::wstring, std::wstring> SplitSystemPath(const std::wstring& system_path) {
  const std::size_t slash = system_path.find_last_of(L'\\');
  if (slash == std::wstring::npos) {
    return {L"", system_path};
  }
  return {system_path.substr(0, slash + 1), system_path.substr(slash + 1)};
}

std::string PathForMessage(std::wstring_view system_path) {
  // \\?\UNC\s\x shows as \\s\x, \\?\C:\x as C:\x, and any other name as it is.
  if (system_path.starts_with(LR"(\\?\UNC\)")) {
    return R"(\\)" + Narrow(system_path.substr(8));
  }
  if (system_path.starts_with(LR"(\\?\)")) {
    system_path.remove_prefix(4);
  }
  return Narrow(system_path);
}

std::string ErrorText(unsigned long error) {
  // Errors with a Linux counterpart get the C library's words; ERROR_FILE_NOT_FOUND and
  // ERROR_PATH_NOT_FOUND both read "No such file or directory".
  switch (error) {
    case ERROR_FILE_NOT_FOUND:
    case ERROR_PATH_NOT_FOUND:
    case ERROR_INVALID_DRIVE:
    case ERROR_BAD_NETPATH:
    case ERROR_BAD_NET_NAME:
      return "No such file or directory";
    case ERROR_ACCESS_DENIED:
    case ERROR_PRIVILEGE_NOT_HELD:
      return "Permission denied";
    case ERROR_INVALID_HANDLE:
      return "Bad file descriptor";
    case ERROR_NOT_ENOUGH_MEMORY:
    case ERROR_OUTOFMEMORY:
      return "Cannot allocate memory";
    case ERROR_WRITE_PROTECT:
      return "Read-only file system";
    case ERROR_HANDLE_DISK_FULL:
    case ERROR_DISK_FULL:
      return "No space left on device";
    case ERROR_FILE_EXISTS:
    case ERROR_ALREADY_EXISTS:
      return "File exists";
    case ERROR_BROKEN_PIPE:
    case ERROR_NO_DATA:
      return "Broken pipe";
    case ERROR_FILENAME_EXCED_RANGE:
      return "File name too long";
    case ERROR_DIR_NOT_EMPTY:
      return "Directory not empty";
    case ERROR_DIRECTORY:
      return "Not a directory";
    case ERROR_NOT_SAME_DEVICE:
      return "Invalid cross-device link";
    case ERROR_OPERATION_ABORTED:
      return "Interrupted system call";
    default:
      break;
  }
  wchar_t* text = nullptr;
  const DWORD flags =
      FORMAT_MESSAGE_ALLOCATE_BUFFER | FORMAT_MESSAGE_FROM_SYSTEM | FORMAT_MESSAGE_IGNORE_INSERTS;
  DWORD size = 0;
  // English first, as the other reasons are; else the system's language.
  for (const DWORD language :
       {static_cast<DWORD>(MAKELANGID(LANG_ENGLISH, SUBLANG_ENGLISH_US)), DWORD{0}}) {
    // With FORMAT_MESSAGE_ALLOCATE_BUFFER the system allocates the text and stores its address
    // through &text, hence the cast; LocalFree releases it below.
    size = FormatMessageW(flags, nullptr, error, language, reinterpret_cast<wchar_t*>(&text), 0,
                          nullptr);
    if (size != 0) {
      break;
    }
  }
  // With no message in either language, the number itself is given, as "system error N".
  if (size == 0) {
    return "system error " + std::to_string(error);
  }
  std::wstring message(text, size);
  LocalFree(text);
  // System messages end with a period and CR LF, which are trimmed so that the text fits after
  // "ACTION: ".
  while (!message.empty() && (message.back() == L'\n' || message.back() == L'\r' ||
                              message.back() == L' ' || message.back() == L'.')) {
    message.pop_back();
  }
  return Narrow(message);
}

std::optional<OpenFileFacts> FactsOfOpenFile(void* handle) {
  BY_HANDLE_FILE_INFORMATION information{};
  // Only disk files are asked about, so a pipe, console or character device gives nullopt.
  if (GetFileType(handle) != FILE_TYPE_DISK || !GetFileInformationByHandle(handle, &information)) {
    return std::nullopt;
  }
  OpenFileFacts facts;
  // The 64-bit file index is built from its two halves and paired with the volume serial number,
  // as IdentityOf pairs st_dev and st_ino on POSIX.
  facts.identity = {information.dwVolumeSerialNumber,
                    (std::uint64_t{information.nFileIndexHigh} << 32U) | information.nFileIndexLow};
  facts.links = information.nNumberOfLinks;
  facts.attributes = information.dwFileAttributes;
  return facts;
}

namespace {

// The length of `bytes` without a UTF-8 sequence that their end cuts short.
std::size_t CompleteCharacters(std::string_view bytes) {
  // Steps back over at most three continuation bytes (10xxxxxx) from the end, then reads the lead
  // byte before them.
  std::size_t start = bytes.size();
  std::size_t continuations = 0;
  while (start > 0 && continuations < 3 &&
         (static_cast<unsigned char>(bytes[start - 1]) & 0xC0U) == 0x80U) {
    --start;
    ++continuations;
  }
  // When only continuation bytes are found, nothing is held back.
  if (start == 0) {
    return bytes.size();
  }
  const auto lead = static_cast<unsigned char>(bytes[start - 1]);
  // A byte outside these lead ranges is taken as complete in itself.
  const std::size_t length = lead >= 0xF0 && lead <= 0xF4   ? 4
                             : lead >= 0xE0 && lead <= 0xEF ? 3
                             : lead >= 0xC2 && lead <= 0xDF ? 2
                                                            : 1;
  // For 'a' E2 82 the loop stops at start 2 with one continuation, and the lead E2 needs length 3;
  // since 2 < 3, only 1 byte is kept.
  return continuations + 1 < length ? start - 1 : bytes.size();
}

}  // namespace

// Any other descriptor gives null, which StandardDescriptorClosed reads as closed.
void* StandardHandle(int descriptor) {
  switch (descriptor) {
    case 0:
      return GetStdHandle(STD_INPUT_HANDLE);
    case 1:
      return GetStdHandle(STD_OUTPUT_HANDLE);
    case 2:
      return GetStdHandle(STD_ERROR_HANDLE);
    default:
      return nullptr;
  }
}

bool IsConsole(void* handle) {
  DWORD mode = 0;
  // GetConsoleMode succeeds only on a console, so a file or pipe that a stream is sent to reads as
  // no console.
  return GetConsoleMode(handle, &mode) != 0;
}

unsigned long WriteToHandle(void* handle, std::string_view bytes, std::size_t& taken) {
  taken = 0;
  if (IsConsole(handle)) {
    // Only complete characters are converted, so a character split between two writes does not
    // become two U+FFFD.
    const std::size_t complete = CompleteCharacters(bytes);
    const std::wstring text = Widen(bytes.substr(0, complete));
    // A console takes a limited amount at once.
    constexpr std::size_t kChunk = 8192;
    for (std::size_t at = 0; at < text.size();) {
      const auto count = static_cast<DWORD>(std::min(kChunk, text.size() - at));
      DWORD written = 0;
      // A zero count is taken as an error so that the loop cannot spin without progress.
      if (!WriteConsoleW(handle, text.data() + at, count, &written, nullptr) || written == 0) {
        return GetLastError();
      }
      at += written;
    }
    // taken counts UTF-8 bytes, not UTF-16 units: every complete byte, since all the text was
    // written.
    taken = complete;
    return 0;
  }
  while (taken < bytes.size()) {
    // Each WriteFile is capped at 1 GiB so the count fits a DWORD, and a short write goes on from
    // taken, which after an error counts the bytes written before it.
    const auto count =
        static_cast<DWORD>(std::min<std::size_t>(bytes.size() - taken, std::size_t{1} << 30U));
    DWORD written = 0;
    if (!WriteFile(handle, bytes.data() + taken, count, &written, nullptr)) {
      return GetLastError();
    }
    taken += written;
  }
  return 0;
}

}  // namespace quorvane::files::windows
