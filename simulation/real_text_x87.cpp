// The hardware backend's hook of the real-text writer: the standard
// library's shortest digits. Its reader, the C library's, is the system's
// (real_text_x87_posix.cpp, real_text_x87_windows.cpp).
#include <charconv>
#include <cstdio>
#include <cstdlib>
#include <optional>
#include <string>
#include <string_view>

#include "simulation/real_text.h"
#include "simulation/real_text_backend.h"

namespace quorvane::detail {
namespace {

// The significant digits of `magnitude` in the standard library's
// scientific form "d.ddde+x", the shortest that read back (precision < 0)
// or correctly rounded to precision + 1 digits; `exponent` is that of the
// first digit.
int ScientificDigits(Extended magnitude, int precision, char* digits, int& exponent) {
  char text[kMaxRealTextSize];
  const char* const end =
      precision < 0
          ? std::to_chars(text, text + sizeof text, magnitude, std::chars_format::scientific).ptr
          : std::to_chars(text, text + sizeof text, magnitude, std::chars_format::scientific,
                          precision)
                .ptr;
  int count = 0;
  const char* p = text;
  for (; p != end && *p != 'e'; ++p) {
    if (*p != '.') {
      digits[count++] = *p;
    }
  }
  std::from_chars(p + 1 + (p[1] == '+' ? 1 : 0), end, exponent);
  return count;
}

bool ReadsBack(const char* digits, int count, int exponent, Extended magnitude) {
  char text[kMaxRealTextSize + 16];
  const int size =
      std::snprintf(text, sizeof text, "%.*se%d", count, digits, exponent - (count - 1));
  const std::optional<Extended> back =
      ParseRealText(std::string_view(text, static_cast<std::size_t>(size)));
  return back && *back == magnitude;
}

}  // namespace

// The standard library gives the shortest length but not always the nearest
// text of that length, so the digits are the correctly rounded ones of that
// length, or, where those do not read back (below a power of two, whose
// lower neighbour is nearer), the next ones up.
int ShortestDigits(Extended magnitude, char* digits, int& exponent) {
  const int shortest = ScientificDigits(magnitude, -1, digits, exponent);
  const int count = ScientificDigits(magnitude, shortest - 1, digits, exponent);
  if (!ReadsBack(digits, count, exponent, magnitude)) {
    int last = count - 1;
    for (; last >= 0 && digits[last] == '9'; --last) {
      digits[last] = '0';
    }
    if (last >= 0) {
      ++digits[last];
    } else {
      digits[0] = '1';
      ++exponent;
    }
  }
  return count;
}

}  // namespace quorvane::detail
