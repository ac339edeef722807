#include "tests/simulation/support/hex.h"

#include <cstdio>
#include <cstdlib>
#include <stdexcept>

namespace quorvane::testing {

std::string Hex(Extended value) {
  char buffer[64];
  std::snprintf(buffer, sizeof buffer, "%La", value);
  return buffer;
}

Extended FromHex(const std::string& text) {
  char* end = nullptr;
  const Extended value = std::strtold(text.c_str(), &end);
  if (end == text.c_str() || *end != '\0') {
    throw std::invalid_argument("not a number: " + text);
  }
  return value;
}

}  // namespace quorvane::testing
