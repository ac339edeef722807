#pragma once

#include <cstddef>
#include <cstdio>
#include <optional>
#include <string>
#include <string_view>
#include <variant>

#include "files/file_identity.h"

// What the system tells of files, for reading them and for naming what went
// wrong: system_file_posix.cpp or system_file_windows.cpp. Names are UTF-8
// text, as the command line and Python give them; on Windows they become the
// system's UTF-16 names, long ones (beyond 260 characters) included, and a
// name that Windows reserves for a device (CON, NUL) is that device.

namespace quorvane::files {

// Why a file cannot be read or written: `message` as "ACTION: REASON"
// ("cannot open: No such file or directory"), REASON worded as the C library
// of Linux words it, or on Windows, for a reason without such a word, as the
// system words it; or a sentence ("is a folder, not a file"). `error` is the
// system's number for it: an errno value (on Windows, the GetLastError()
// code of a system call, else the errno value that Linux would give).
struct FileFailure {
  std::string message;
  int error = 0;
};

// The system's words for the error number `error`, as FileFailure words a
// REASON.
std::string SystemErrorText(int error);

// The first `limit` bytes of the file at `path`, or all of it when it is
// shorter: a pipe or a terminal is read until its end or the limit, and a read
// that a signal interrupts is retried. `identity`, when given, receives the
// identity of the file that was opened. Fails as "cannot open: REASON" or
// "cannot read: REASON".
std::variant<std::string, FileFailure> ReadFileStart(const std::string& path, std::size_t limit,
                                                     FileIdentity* identity = nullptr);

// A file open as a C stream for reading, in binary mode and not inherited by
// programs the process starts; the caller closes it (std::fclose).
struct StreamFile {
  std::FILE* stream = nullptr;
  FileIdentity identity;  // zero when the system cannot tell it
  bool regular = false;   // a regular file, which can be read again from its start
};
std::variant<StreamFile, FileFailure> OpenStreamForReading(const std::string& path);

// The identity of the file that standard stream `descriptor` (0 to 2) is
// open on, when the system tells one.
std::optional<FileIdentity> StandardStreamIdentity(int descriptor);

// Whether standard stream `descriptor` (0 to 2) is closed: not open, or
// taken by a placeholder that can be neither read nor written (O_PATH), which
// a front end puts where a standard descriptor was closed when it started, so
// that no file it opens lands there. On Windows: its standard handle is
// missing.
bool StandardDescriptorClosed(int descriptor);

// "standard input", "standard output" or "standard error".
std::string_view StandardStreamName(int descriptor);

}  // namespace quorvane::files
