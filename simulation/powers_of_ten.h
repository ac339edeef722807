#pragma once

#include "simulation/extended.h"

namespace quorvane {

// P(j): the extended value nearest to 10^j (exact for j <= 27). Defined for
// j in 0..31, for the multiples of 32 up to 480 and the multiples of 512 up
// to 4608: the factors in which the constant parser and the coordinate
// formatter scale.
Extended PowerOfTen(int j);

}  // namespace quorvane
