#pragma once

#include <cstdint>
#include <functional>
#include <optional>

#include "runs/stepping_in_pieces.h"
#include "simulation/stepping.h"

namespace quorvane::python {

// Python's stop check of the interruptible stepping (runs::AdvanceInPieces),
// which the caller runs with the GIL released: between two pieces it takes
// the GIL, calls `between` (when given) and lets Python see a signal; a
// signal's exception (KeyboardInterrupt for Ctrl+C) stops the stepping and
// stays set for ThrowIfNotStepped.
runs::Pieces SignalPieces(std::function<void()> between = {});

// After a stepping through SignalPieces, with the GIL held: raises the
// signal's exception when it stopped (nullopt), OverflowError naming the step
// after `steps` (where the run stands) when its arithmetic overflowed there;
// else returns the outcome.
RunOutcome ThrowIfNotStepped(std::optional<RunOutcome> outcome, std::int64_t steps);

}  // namespace quorvane::python
