#pragma once

#include <string>
#include <vector>

#include "simulation/body_system.h"
#include "simulation/extended.h"

namespace quorvane::testing {

// The exact value as C99 hex-float text ("%La", e.g. "0x9.ccccccccccccccdp+0").
std::string Hex(Extended value);
// Reads decimal or hex-float text to the nearest extended value; throws
// std::invalid_argument for anything else (infinities and NaN included).
Extended FromHex(const std::string& text);
// The 18 values of a system, bodies 1 to 3, each x y z vx vy vz, as hex text.
std::vector<std::string> HexOf(const BodySystem& system);

}  // namespace quorvane::testing
