/*
 * Turns a Python path object into the bytes the system sees for it, then writes a whole file
 * through files::WriteWholeFile with the GIL released. PathBytes checks and encodes the path
 * first, so a bad path raises before any flush or write. When the target is descriptor 1 or 2,
 * WriteFile flushes Python's standard streams first. The writer polls for signals while it waits,
 * and WriteFile turns an interruption or a failure into the matching Python exception.
 */
#include "python/file_writing.h"

#include <optional>
#include <utility>

#include "files/output_file.h"

namespace quorvane::python {

namespace py = pybind11;

std::string PathBytes(const py::object& path) {
  if (!py::isinstance<py::str>(path) && !py::isinstance<py::bytes>(path) &&
      !py::hasattr(path, "__fspath__")) {
    throw py::type_error("path must be a str, bytes or os.PathLike object, not " +
                         py::type::of(path).attr("__name__").cast<std::string>());
  }
  const py::module_ os = py::module_::import("os");
  std::string bytes = os.attr("fsencode")(path).cast<std::string>();
  // A NUL would end the name early at the C level, so the name is refused here, before any flush
  // or open.
  if (bytes.find('\0') != std::string::npos) {
    throw py::value_error("embedded null byte");
  }
  return bytes;
}

void WriteFile(const py::object& path, std::string_view bytes) {
  const std::string name = PathBytes(path);
  // Python's own buffered text goes first when the file is its standard
  // output or error.
  if (const std::optional<int> own = files::OwnDescriptorOf(name); own == 1 || own == 2) {
    const py::module_ sys = py::module_::import("sys");
    for (const char* stream : {"stdout", "stderr"}) {
      if (const py::object file = sys.attr(stream); !file.is_none()) {
        file.attr("flush")();
      }
    }
  }
  std::optional<py::error_already_set> interrupted;
  files::OutputHooks hooks;
  hooks.stop_requested = [&interrupted] {
    // The writer calls this hook while the GIL is released, so the GIL is taken back before
    // signals are checked. A KeyboardInterrupt left set by PyErr_CheckSignals is captured by
    // emplace.
    const py::gil_scoped_acquire gil;
    // Once an interruption has been captured, every later call returns true without checking
    // again.
    if (!interrupted && PyErr_CheckSignals() != 0) {
      interrupted.emplace();
    }
    return interrupted.has_value();
  };
  std::optional<files::FileFailure> failure;
  {
    const py::gil_scoped_release release;
    failure = files::WriteWholeFile(name, bytes, hooks);
  }
  if (interrupted) {
    // This is checked before the failure, so Ctrl+C surfaces as KeyboardInterrupt and not as an
    // OSError from the stopped write.
    throw *interrupted;
  }
  if (failure) {
    // OSError called with an errno picks its subclass (EACCES gives PermissionError) and fills in
    // filename.
    const py::object error = py::module_::import("builtins")
                                 .attr("OSError")(failure->error, failure->message,
                                                  py::module_::import("os").attr("fspath")(path));
    // Raising the built object with its own type keeps that subclass.
    PyErr_SetObject(reinterpret_cast<PyObject*>(Py_TYPE(error.ptr())), error.ptr());
    throw py::error_already_set();
  }
}

}  // namespace quorvane::python
