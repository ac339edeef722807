#pragma once

#include <cstddef>
#include <cstdio>
#include <string>
#include <variant>

#include "runs/file_identity.h"

// What reading a file by its name needs from the system, for state files and
// batches of states: system_file_posix.cpp or system_file_windows.cpp. Names
// are UTF-8 text, as the command line gives them; on Windows they become the
// system's UTF-16 names, long ones (beyond 260 characters) included, and a
// name that Windows reserves for a device (CON, NUL) is that device.

namespace quorvane::runs {

// Why a file cannot be read, as "cannot open: REASON" or "cannot read:
// REASON", REASON worded as the C library of Linux words it ("No such file or
// directory", "Is a directory"), or on Windows, for a reason without such a
// word, as the system words it.
struct FileFailure {
  std::string message;
};

// The first `limit` bytes of the file at `path`, or all of it when it is
// shorter: a pipe or a terminal is read until its end or the limit, and a read
// that a signal interrupts is retried. `identity`, when given, receives the
// identity of the file that was opened.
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

}  // namespace quorvane::runs
