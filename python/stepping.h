#pragma once

#include <cstdint>
#include <functional>

#include "simulation/body_system.h"
#include "simulation/stepping.h"

namespace quorvane::python {

// AdvanceFrom with the GIL released, in pieces of a few tens of
// milliseconds (which give the bits of one call, see AdvanceFrom). After
// each piece it calls `after_piece` (when given) with the GIL held and lets
// Python see a signal: a KeyboardInterrupt (Ctrl+C) then ends the stepping
// by throwing error_already_set, with `system` and `trace` where the last
// piece left them. The caller holds the GIL.
RunOutcome AdvanceWithSignals(BodySystem& system, Extended g, Extended end_clock,
                              std::int64_t most_steps, RunTrace& trace,
                              StepObserver* observer = nullptr, std::int64_t observer_interval = 1,
                              const std::function<void()>& after_piece = {});

}  // namespace quorvane::python
