#pragma once

#include <optional>
#include <string_view>

#include "simulation/extended.h"

namespace quorvane {

// Reads the gravitational-constant text as an extended value.
//
// Grammar (the whole text must match, nothing is trimmed at the end):
//   blank*  sign?  digit* ( "." digit* )?  ( ("E"|"e") sign? digit+ )?
// where blank is U+0020 only, sign is "+" or "-" and digit is ASCII 0-9. At
// least one character must follow the blanks and the sign: "", "   ", "+"
// and "-" fail, while "." and "e5" read as zero. The decimal point is always
// "." whatever the locale; any other character (a tab, a comma, a full-width
// digit, a trailing blank) makes the text fail.
//
// Value: the mantissa digits are accumulated as v = v * 10 + digit in
// extended arithmetic, k is the exponent minus the number of fraction digits.
// k >= 5120 gives infinity and k <= -5120 gives zero; otherwise v is
// multiplied (k > 0) or divided (k < 0) by PowerOfTen(n mod 32), then by
// PowerOfTen(32 * ((n / 32) mod 16)) and by PowerOfTen(512 * (n / 512)),
// n = |k|, skipping the steps whose factor would be 10^0, each step rounded.
// The sign is applied last, so "-0" and "-." give negative zero. Exponents of
// any length are read without overflow. Returns nullopt when the text fails.
std::optional<Extended> ParseConstant(std::u16string_view text);

// A parsed constant is admitted when 0 <= g <= 20 on the extended value;
// negative zero is admitted, infinities are not.
bool IsAdmittedConstant(Extended g);

}  // namespace quorvane
