#include "python/stepping.h"

#include <pybind11/pybind11.h>

#include <algorithm>

namespace quorvane::python {
namespace {

namespace py = pybind11;

// About 30 ms of steps: a run of the window's length takes one piece.
constexpr std::int64_t kStepsPerPiece = std::int64_t{1} << 18;

}  // namespace

RunOutcome AdvanceWithSignals(BodySystem& system, Extended g, Extended end_clock,
                              std::int64_t most_steps, RunTrace& trace, StepObserver* observer,
                              std::int64_t observer_interval,
                              const std::function<void()>& after_piece) {
  std::int64_t left = most_steps;
  for (;;) {
    const std::int64_t before = trace.steps;
    RunOutcome outcome;
    {
      const py::gil_scoped_release release;
      outcome = AdvanceFrom(system, g, end_clock, std::min(left, kStepsPerPiece), trace, observer,
                            observer_interval);
    }
    left -= trace.steps - before;
    if (after_piece) {
      after_piece();
    }
    if (outcome == RunOutcome::Collided || left <= 0 || !(trace.clock < end_clock)) {
      return outcome;
    }
    if (PyErr_CheckSignals() != 0) {
      throw py::error_already_set();
    }
  }
}

}  // namespace quorvane::python
