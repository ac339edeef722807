#pragma once

#include <pybind11/pybind11.h>

#include <string>
#include <string_view>

namespace quorvane::python {

// The name that `path` (a str, bytes or os.PathLike) gives the system, as
// os.fsencode makes it. TypeError for anything else (an int descriptor among
// them), ValueError for a name with a NUL byte, before anything is opened,
// read or closed.
std::string PathBytes(const pybind11::object& path);

// Writes `bytes` as the file at `path` as the command line writes its
// outputs (files::WriteWholeFile): a file beside it renamed over it, or in
// place for a file with other hard links, a FIFO, a device or a descriptor
// (/dev/stdout writes at standard output's position, after sys.stdout and
// sys.stderr are flushed). The GIL is released meanwhile, and Ctrl+C ends a
// wait (for a FIFO's reader, a full pipe, a file's lock) with
// KeyboardInterrupt. A failure raises OSError (the subclass of its errno)
// naming `path` and the reason ("cannot write: Permission denied"); the
// file is then as it was.
void WriteFile(const pybind11::object& path, std::string_view bytes);

}  // namespace quorvane::python
