#pragma once

namespace quorvane::testing {

// Makes the floating-point units (the x87 unit and SSE alike) trap on the
// exceptions `excepts` (FE_UNDERFLOW, ...), or stop trapping on them, as
// glibc's feenableexcept and fedisableexcept do, on Windows too. Returns the
// exceptions that trapped before, or -1 on failure.
int EnableTraps(int excepts);
int DisableTraps(int excepts);

}  // namespace quorvane::testing
