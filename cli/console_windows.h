#pragma once

#include <cstddef>
#include <string_view>

// Writing to a Windows handle as a console program should: a console takes
// text, in the characters that the program's UTF-8 encodes, whatever its code
// page; files and pipes take the bytes as they are. Windows only.

namespace quorvane::cli {

// Whether `handle` (a HANDLE) is a console.
bool IsConsole(void* handle);

// Writes `bytes` to `handle`: to a console as the text they encode in UTF-8
// (ill-formed sequences as U+FFFD), to anything else as they are. `taken`
// receives how many bytes were written: all of them, except for a console a
// character that the end of `bytes` cuts (at most 3 bytes, left for the next
// write), or those before an error. Returns 0, or the system's error number
// (GetLastError()).
unsigned long WriteToHandle(void* handle, std::string_view bytes, std::size_t& taken);

}  // namespace quorvane::cli
