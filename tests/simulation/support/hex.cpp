/*
 * Converts extended values to and from exact hex-float text, and flattens a body system into the
 * hex texts of its positions and speeds, so tests compare results bit for bit.
 */
#include "tests/simulation/support/hex.h"

#include <optional>
#include <stdexcept>

#include "simulation/real_text.h"

namespace quorvane::testing {

std::string Hex(Extended value) { return HexText(value); }

Extended FromHex(const std::string& text) {
  const std::optional<Extended> value = ParseRealText(text);
  if (!value) {
    // An empty result from ParseRealText becomes an exception, so a bad literal in a test fails
    // loudly.
    throw std::invalid_argument("not a finite number: " + text);
  }
  return *value;
}

std::vector<std::string> HexOf(const BodySystem& system) {
  std::vector<std::string> values;
  for (const BodyState& b : system.bodies) {
    // Each body adds six texts in this order, so entry 6*i+k is component k of body i.
    for (const Extended& v : {b.x, b.y, b.z, b.vx, b.vy, b.vz}) {
      values.push_back(Hex(v));
    }
  }
  return values;
}

}  // namespace quorvane::testing
