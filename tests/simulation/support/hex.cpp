#include "tests/simulation/support/hex.h"

#include <optional>
#include <stdexcept>

#include "simulation/real_text.h"

namespace quorvane::testing {

std::string Hex(Extended value) { return HexText(value); }

Extended FromHex(const std::string& text) {
  const std::optional<Extended> value = ParseRealText(text);
  if (!value) {
    throw std::invalid_argument("not a finite number: " + text);
  }
  return *value;
}

}  // namespace quorvane::testing
