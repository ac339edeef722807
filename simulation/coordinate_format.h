#pragma once

#include <string>

#include "simulation/extended.h"

namespace quorvane {

// Formats a coordinate with the pattern "0.00000": an optional "-", the
// integer digits without grouping (at least one), the decimal separator and
// exactly five fraction digits.
//
// The value is first brought to an 18-significant-digit decimal in extended
// arithmetic: with b the binary exponent of |v| and E = floor(b * 19728 /
// 65536) + 1, s = round(|v| * 10^(18 - E)) with each product rounded and the
// integer rounding ties to even; when s >= 10^18 it is divided by 10 and
// rounded to an integer again (a second rounding, which decides the fifth
// decimal of a few values above 10^9) and E grows by one. The 18 digits are
// then rounded half away from zero at the fifth decimal place, so a value a
// few units of the 18th digit below a half still rounds up. Zero of either
// sign, subnormals and every value that rounds to zero print as "0" sep
// "00000" without a minus sign.
//
// `decimal_separator` is any one UTF-16 code unit ('.', ',', U+066B ...).
// A run's values stay far below 10^18; larger finite values print their 18
// leading digits followed by zeros, and infinities and NaN print as "inf",
// "-inf" and "nan".
std::u16string FormatCoordinate(Extended value, char16_t decimal_separator);

// Whether FormatCoordinate prints `value` to its fifth decimal, as a run from
// an initial state always gives: finite and of magnitude below 10^18. A run
// that goes on from a checkpoint far beyond the window's end times may reach
// values that the report can only print approximately.
bool FitsTheReport(Extended value);

}  // namespace quorvane
