/*
 * Passes trap changes straight to glibc's feenableexcept and fedisableexcept, which return the
 * previous traps or -1.
 */
#include <cfenv>

#include "tests/simulation/support/floating_point_traps.h"

namespace quorvane::testing {

int EnableTraps(int excepts) { return feenableexcept(excepts); }
int DisableTraps(int excepts) { return fedisableexcept(excepts); }

}  // namespace quorvane::testing
