#include "runs/windows_files.h"

#include <windows.h>

#include <utility>
#include <vector>

#include "runs/utf.h"

namespace quorvane::runs::windows {
namespace {

// Ordinal comparison with case ignored, so the result does not depend on the locale.
bool EqualsIgnoringCase(std::wstring_view a, std::wstring_view b) {
  return CompareStringOrdinal(a.data(), static_cast<int>(a.size()), b.data(),
                              static_cast<int>(b.size()), TRUE) == CSTR_EQUAL;
}

}  // namespace

std::wstring Widen(std::string_view text) {
  const std::u16string wide = Utf8ToUtf16(text);
  // Copies unit by unit, since wchar_t holds one UTF-16 code unit on Windows.
  return std::wstring(wide.begin(), wide.end());
}

std::string Narrow(std::wstring_view text) {
  return Utf16ToUtf8(
      std::u16string_view(reinterpret_cast<const char16_t*>(text.data()), text.size()));
}

std::wstring SystemPath(const std::string& path) {
  const std::wstring wide = Widen(path);
  // Empty text, paths already in device or verbatim form, and the console names are returned as
  // widened, without resolving or prefixing.
  if (wide.empty() || wide.starts_with(LR"(\\?\)") || wide.starts_with(LR"(\\.\)") ||
      EqualsIgnoringCase(wide, L"CONIN$") || EqualsIgnoringCase(wide, L"CONOUT$")) {
    return wide;
  }
  // Leaves room for MAX_PATH characters beyond the input, since a relative path grows by the
  // current directory.
  std::vector<wchar_t> full(wide.size() + MAX_PATH);
  for (;;) {
    const DWORD size =
        GetFullPathNameW(wide.c_str(), static_cast<DWORD>(full.size()), full.data(), nullptr);
    if (size == 0) {
      return wide;  // the call that uses it says what is wrong
    }
    // On success GetFullPathNameW returns the length without the terminator. When the buffer is
    // too small it returns the size needed including it. So size < full.size() means success, and
    // the resize drops the terminator. Otherwise the buffer grows and the call repeats.
    if (size < full.size()) {
      full.resize(size);
      break;
    }
    full.resize(size + 1);
  }
  std::wstring result(full.begin(), full.end());
  if (result.starts_with(LR"(\\.\)")) {
    return result;  // a device name
  }
  if (result.starts_with(LR"(\\)")) {
    // For example, \\server\share\f becomes \\?\UNC\server\share\f.
    return LR"(\\?\UNC\)" + result.substr(2);
  }
  return LR"(\\?\)" + result;
}

bool IsDevicePath(std::wstring_view system_path) {
  return system_path.starts_with(LR"(\\.\)") || EqualsIgnoringCase(system_path, L"CONIN$") ||
         EqualsIgnoringCase(system_path, L"CONOUT$");
}

std::pair<std::wstring, std::wstring> SplitSystemPath(const std::wstring& system_path) {
  // The directory part keeps its trailing backslash. A path without any backslash gives an empty
  // directory.
  const std::size_t slash = system_path.find_last_of(L'\\');
  if (slash == std::wstring::npos) {
    return {L"", system_path};
  }
  return {system_path.substr(0, slash + 1), system_path.substr(slash + 1)};
}

std::string PathForMessage(std::wstring_view system_path) {
  if (system_path.starts_with(LR"(\\?\UNC\)")) {
    // 8 is the length of \\?\UNC\, so \\?\UNC\server\share gives \\server\share.
    return R"(\\)" + Narrow(system_path.substr(8));
  }
  if (system_path.starts_with(LR"(\\?\)")) {
    system_path.remove_prefix(4);
  }
  return Narrow(system_path);
}

std::string ErrorText(unsigned long error) {
  // Common codes get fixed short English texts. Every other code goes to FormatMessageW below.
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
    // through the cast pointer, so LocalFree must follow. Language 0 lets the system choose.
    size = FormatMessageW(flags, nullptr, error, language, reinterpret_cast<wchar_t*>(&text), 0,
                          nullptr);
    if (size != 0) {
      break;
    }
  }
  if (size == 0) {
    // Neither language had a message, so the number itself is reported.
    return "system error " + std::to_string(error);
  }
  std::wstring message(text, size);
  LocalFree(text);
  // Trailing line breaks, blanks and periods are dropped, so "Access is denied.\r\n" becomes
  // "Access is denied".
  while (!message.empty() && (message.back() == L'\n' || message.back() == L'\r' ||
                              message.back() == L' ' || message.back() == L'.')) {
    message.pop_back();
  }
  return Narrow(message);
}

std::optional<OpenFileFacts> FactsOfOpenFile(void* handle) {
  BY_HANDLE_FILE_INFORMATION information{};
  // Only disk files are queried. Pipes, consoles and failed queries give nullopt.
  if (GetFileType(handle) != FILE_TYPE_DISK || !GetFileInformationByHandle(handle, &information)) {
    return std::nullopt;
  }
  OpenFileFacts facts;
  // Volume serial number plus the 64-bit file index, high half first.
  facts.identity = {information.dwVolumeSerialNumber,
                    (std::uint64_t{information.nFileIndexHigh} << 32U) | information.nFileIndexLow};
  facts.links = information.nNumberOfLinks;
  facts.attributes = information.dwFileAttributes;
  return facts;
}

}  // namespace quorvane::runs::windows
