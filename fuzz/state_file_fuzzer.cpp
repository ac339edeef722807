// The command line's state-file reader on any bytes: no crash, no read outside the
// input, and what it accepts is a valid state that reads back bit for bit when written
// out again, in hex-float text and in decimal text of 21 significant digits.

#include <algorithm>
#include <cmath>
#include <cstddef>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <memory>
#include <string>
#include <string_view>
#include <variant>

#include "runs/state_file.h"

namespace {

using quorvane::BodySystem;
using quorvane::Extended;

std::string Write(const BodySystem& system, const char* format) {
  std::string text = "# written back\r\n";
  for (const quorvane::BodyState& b : system.bodies) {
    for (const Extended v : {b.x, b.y, b.z, b.vx, b.vy, b.vz}) {
      char buffer[64];
      std::snprintf(buffer, sizeof buffer, format, v);
      text += buffer;
      text += '\t';
    }
    text += "\n\n";
  }
  return text;
}

bool SameBits(const BodySystem& a, const BodySystem& b) {
  for (std::size_t i = 0; i < 3; ++i) {
    const quorvane::BodyState& p = a.bodies[i];
    const quorvane::BodyState& q = b.bodies[i];
    const Extended left[6] = {p.x, p.y, p.z, p.vx, p.vy, p.vz};
    const Extended right[6] = {q.x, q.y, q.z, q.vx, q.vy, q.vz};
    for (int k = 0; k < 6; ++k) {
      // The 80 bits that hold the value; the padding bytes after them are not compared.
      if (std::memcmp(&left[k], &right[k], 10) != 0) {
        return false;
      }
    }
  }
  return true;
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  // Exactly `size` bytes on the heap: a read past the end is caught.
  const std::unique_ptr<char[]> bytes(new char[size]);
  if (size != 0) {
    std::memcpy(bytes.get(), data, size);
  }
  const quorvane::runs::StateFileResult result =
      quorvane::runs::ParseStateFile(std::string_view(bytes.get(), size));

  if (const auto* error = std::get_if<quorvane::runs::StateFileError>(&result)) {
    const auto lines = 1 + std::count(data, data + size, '\n');
    if (error->message.empty() || error->line < 0 || error->line > lines) {
      std::abort();
    }
    return 0;
  }
  const BodySystem& system = std::get<BodySystem>(result);
  for (const quorvane::BodyState& b : system.bodies) {
    for (const Extended v : {b.x, b.y, b.z, b.vx, b.vy, b.vz}) {
      if (!(std::fabs(v) <= quorvane::runs::kMaxStateMagnitude)) {
        std::abort();
      }
    }
  }
  for (const char* format : {"%La", "%.21Lg"}) {
    const quorvane::runs::StateFileResult again =
        quorvane::runs::ParseStateFile(Write(system, format));
    if (!std::holds_alternative<BodySystem>(again) ||
        !SameBits(system, std::get<BodySystem>(again))) {
      std::abort();
    }
  }
  return 0;
}
