#pragma once

#include <string>

#include "simulation/extended.h"

namespace quorvane::testing {

// The exact value as C99 hex-float text ("%La", e.g. "0x9.ccccccccccccccdp+0").
std::string Hex(Extended value);
// Reads decimal or hex-float text to the nearest extended value; throws
// std::invalid_argument for anything else (infinities and NaN included).
Extended FromHex(const std::string& text);

}  // namespace quorvane::testing
