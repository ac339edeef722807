/*
 * Bridges runs::AdvanceInPieces to Python. SignalPieces builds the per-piece callback that takes
 * the GIL, writes back progress and checks signals. Afterwards, ThrowIfNotStepped turns a stopped
 * or overflowed stepping into a Python exception.
 */
#include "python/stepping.h"

#include <pybind11/pybind11.h>

#include <string>
#include <utility>

namespace quorvane::python {

namespace py = pybind11;

runs::Pieces SignalPieces(std::function<void()> between) {
  return runs::Pieces{runs::kStepsPerPiece, [between = std::move(between)] {
                        const py::gil_scoped_acquire acquire;
                        if (between) {
                          between();
                        }
                        // A nonzero result means a signal handler raised, which stops the stepping
                        // with that exception left set.
                        return PyErr_CheckSignals() != 0;
                      }};
}

RunOutcome ThrowIfNotStepped(std::optional<RunOutcome> outcome, std::int64_t steps) {
  if (!outcome) {
    throw py::error_already_set();
  }
  if (*outcome == RunOutcome::Overflowed) {
    // `steps` counts the steps completed, so the overflowing step is steps + 1.
    PyErr_SetString(PyExc_OverflowError, runs::OverflowText(steps + 1).c_str());
    throw py::error_already_set();
  }
  return *outcome;
}

}  // namespace quorvane::python
