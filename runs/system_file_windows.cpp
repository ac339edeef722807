/*
 * Opens a file by name on Windows for reading and gives either its first bytes up to a limit or a
 * C stdio stream, reporting failures as FileFailure texts worded like POSIX errors. Both public
 * functions go through OpenForReading, which shares the file with writers and removal and refuses
 * folders. ReadFileStart reads until end of file, a closed pipe or the limit, then closes its
 * handle; OpenStreamForReading passes the handle's ownership to a C runtime descriptor and then to
 * a FILE.
 */
#include <fcntl.h>
#include <io.h>
#include <windows.h>

#include <algorithm>
#include <cstdio>

#include "runs/system_file.h"
#include "runs/windows_files.h"

namespace quorvane::runs {
namespace {

using windows::ErrorText;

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
  // The error is taken before GetFileAttributesW runs, since that call may replace it.
  const DWORD error = GetLastError();
  const DWORD attributes = GetFileAttributesW(name.c_str());
  if (attributes != INVALID_FILE_ATTRIBUTES && (attributes & FILE_ATTRIBUTE_DIRECTORY) != 0) {
    return FileFailure{"cannot read: Is a directory"};
  }
  // A name that Windows does not allow (a control character, '<', '|')
  // names no file.
  return FileFailure{"cannot open: " +
                     ErrorText(error == ERROR_INVALID_NAME ? ERROR_FILE_NOT_FOUND : error)};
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
    // When the file's facts cannot be read, `identity` keeps whatever it held.
    if (const std::optional<windows::OpenFileFacts> facts = windows::FactsOfOpenFile(file)) {
      *identity = facts->identity;
    }
  }
  // The buffer is sized to `limit` and shrunk to what was read, so a longer file yields only its
  // first `limit` bytes.
  std::string bytes(limit, '\0');
  std::size_t read = 0;
  while (read < bytes.size()) {
    // Each read asks for at most 1 MiB, which keeps the count within a DWORD whatever `limit` is.
    const auto chunk = static_cast<DWORD>(std::min<std::size_t>(bytes.size() - read, 1U << 20U));
    DWORD got = 0;
    if (!ReadFile(file, bytes.data() + read, chunk, &got, nullptr)) {
      const DWORD error = GetLastError();
      if (error == ERROR_BROKEN_PIPE || error == ERROR_HANDLE_EOF) {
        break;  // the writer of a pipe closed it: its end
      }
      CloseHandle(file);
      return FileFailure{"cannot read: " + ErrorText(error)};
    }
    // A successful read of zero bytes is the end of the file.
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
    stream.regular = (facts->attributes & FILE_ATTRIBUTE_DIRECTORY) == 0;
  }
  // On success the descriptor owns the handle; only on failure must the handle still be closed
  // here.
  const int descriptor = _open_osfhandle(reinterpret_cast<intptr_t>(file), _O_RDONLY | _O_BINARY);
  if (descriptor < 0) {
    CloseHandle(file);
    return FileFailure{"cannot open: Too many open files"};
  }
  stream.stream = _fdopen(descriptor, "rb");
  if (stream.stream == nullptr) {
    // Closing the descriptor also closes the handle it took over.
    _close(descriptor);
    return FileFailure{"cannot open: Too many open files"};
  }
  return stream;
}

}  // namespace quorvane::runs
