#pragma once

#include <limits>

namespace quorvane {

// The real type of every simulation value: IEEE 754 extended precision with a
// 64-bit significand (explicit integer bit), a 15-bit exponent and rounding to
// nearest, ties to even, after every operation. On x86 with GCC or Clang this
// is `long double`, evaluated by the x87 unit. The core names the type only
// through this alias, so that another backend can take its place.
using Extended = long double;

static_assert(std::numeric_limits<Extended>::digits == 64,
              "Quorvane's arithmetic needs the 80-bit extended format (x86 long double)");
static_assert(std::numeric_limits<Extended>::max_exponent == 16384,
              "Quorvane's arithmetic needs the 15-bit extended exponent");

}  // namespace quorvane
