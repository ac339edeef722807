#pragma once

#include <cstdint>

#include "simulation/body_system.h"
#include "simulation/stepping.h"

namespace quorvane::baseline {

// The stepping rule written as the plainest loop over the axes, every
// operation as the rule states it (the products and quotients by the masses
// and the division by 2 included). The benchmark's baseline, and the
// reference that AdvanceUntil must match bit for bit.
RunOutcome StraightforwardAdvance(BodySystem& system, Extended g, std::int32_t end_time,
                                  RunTrace& trace);

}  // namespace quorvane::baseline
