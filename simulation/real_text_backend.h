#pragma once

// The hooks of the real-text reader and writer that each backend gives,
// private to them: the portable backend's in real_text_portable.cpp; the
// hardware backend's in real_text_x87.cpp, save ReadNearestExtended, the C
// library's strtold as each system has it (real_text_x87_posix.cpp,
// real_text_x87_windows.cpp, which CMake chooses).

#include <string>

#include "simulation/extended.h"

namespace quorvane::detail {

// The extended value nearest to `text` (ties to even), which IsRealText
// accepts: the nearest subnormal or zero (keeping the sign) below the
// format's range, infinity above it. "." is the decimal point whatever the
// locale.
Extended ReadNearestExtended(const std::string& text);

// The shortest decimal digits that read back (ParseRealText) to
// `magnitude`, a positive finite value, and among those of that length the
// nearest to it: at `digits` (kMaxRealTextSize bytes), the leading digit
// first, perhaps with trailing zeros; `exponent` becomes the power of ten of
// the leading digit. Returns the number of digits.
int ShortestDigits(Extended magnitude, char* digits, int& exponent);

inline char LowerAscii(char c) {
  return c >= 'A' && c <= 'Z' ? static_cast<char>(c - 'A' + 'a') : c;
}

}  // namespace quorvane::detail
