#pragma once

#include <cstddef>
#include <cstdint>
#include <optional>
#include <string>
#include <string_view>
#include <utility>

#include "files/file_identity.h"

// What the Windows parts of files/ and cli/ (the files NAME_windows.cpp, and
// the tests of Windows) share about the system: its UTF-16 names for the
// UTF-8 names of the command line, the words for its errors, what it tells of
// an open file, and writing to a handle as a console program should. Windows
// only; defined in system_file_windows.cpp.

namespace quorvane::files::windows {

// UTF-8 to UTF-16 and back, as the system converts them; what is not
// well-formed becomes U+FFFD.
std::wstring Widen(std::string_view text);
std::string Narrow(std::wstring_view text);

// The name that the system's wide calls take for `path` (UTF-8, relative or
// absolute, with '\' or '/'): the full path after Windows' own reading of it
// ("." and ".." resolved, '/' made '\', a final dot or blank dropped), with
// the prefix \\?\ that lifts the limit of 260 characters. A name that Windows
// reserves for a device (NUL, CON, AUX, PRN, COM1 to COM9, LPT1 to LPT9) is
// that device (\\.\NUL) wherever Windows reads it so. A file spelled in the
// device namespace (\\.\C:\dir\f.txt, \\.\UNC\server\share\f.txt) is the file
// (\\?\C:\dir\f.txt), not a device. CONIN$, CONOUT$ and the other names in
// the system's own form (\\.\pipe\NAME, \\.\C:, \\?\C:\...) are taken as they
// are.
std::wstring SystemPath(const std::string& path);

// Whether a SystemPath names a device or a named pipe rather than a file.
bool IsDevicePath(std::wstring_view system_path);

// Whether each name along a SystemPath that names a file is one that Windows
// allows: no control character nor < > : " | ? * (the colon of a drive
// letter aside), so neither a stream of a file (ab.csv:alt, ab.csv::$DATA)
// nor a name that the system would read otherwise.
bool AllowedFileNames(std::wstring_view system_path);

// The folder of a SystemPath that names a file, with its final '\', and the
// name in it.
std::pair<std::wstring, std::wstring> SplitSystemPath(const std::wstring& system_path);

// A path as messages show it: a SystemPath without its \\?\ prefix, in UTF-8.
std::string PathForMessage(std::wstring_view system_path);

// The system error `error` (GetLastError()) as the C library of Linux words
// the same error ("No such file or directory", "Permission denied"), or for
// an error of Windows' own as the system words it, without a final period.
std::string ErrorText(unsigned long error);

// What the system tells of an open file (a HANDLE): its identity, its number
// of names (hard links) and its attributes (FILE_ATTRIBUTE_...); nullopt when
// it tells nothing (a device, a pipe).
struct OpenFileFacts {
  FileIdentity identity;
  std::uint32_t links = 0;
  std::uint32_t attributes = 0;
};
std::optional<OpenFileFacts> FactsOfOpenFile(void* handle);

// The standard handle (a HANDLE) of standard stream `descriptor` (0 to 2):
// null or INVALID_HANDLE_VALUE when it is missing.
void* StandardHandle(int descriptor);

// Whether `handle` (a HANDLE) is a console.
bool IsConsole(void* handle);

// Writes `bytes` to `handle`: to a console as the text they encode in UTF-8
// (ill-formed sequences as U+FFFD), whatever its code page; to anything else
// (files, pipes) as they are. `taken` receives how many bytes were written:
// all of them, except for a console a character that the end of `bytes` cuts
// (at most 3 bytes, left for the next write), or those before an error.
// Returns 0, or the system's error number (GetLastError()).
unsigned long WriteToHandle(void* handle, std::string_view bytes, std::size_t& taken);

}  // namespace quorvane::files::windows
