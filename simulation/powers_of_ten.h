#pragma once

#include "simulation/extended.h"

namespace quorvane {

// P(j): the extended value nearest to 10^j (exact for j <= 27). Defined for
// j in 0..31, for the multiples of 32 up to 480 and the multiples of 512 up
// to 4608: the factors in which the constant parser and the coordinate
// formatter scale.
Extended PowerOfTen(int j);

// v * 10^k for |k| < 5120 in up to three rounded steps, with n = |k|: by
// PowerOfTen(n mod 32), then PowerOfTen(32 * ((n / 32) mod 16)), then
// PowerOfTen(512 * (n / 512)), multiplying for k > 0 and dividing for k < 0,
// skipping the steps whose factor would be 10^0.
Extended ScaleByPowerOfTen(Extended v, int k);

}  // namespace quorvane
