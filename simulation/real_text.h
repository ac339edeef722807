#pragma once

#include <optional>
#include <string>
#include <string_view>

#include "simulation/extended.h"

namespace quorvane {

// The exact value as C99 hex-float text, the form printf's "%La" gives for
// the extended format: "0x9.ccccccccccccccdp+0", "-0x8p-3", "0x0p+0",
// subnormals as "0x0.000000000000001p-16385", "inf", "-inf", "nan".
std::string HexText(Extended value);

// Room for any text of HexText or ShortestText.
inline constexpr int kMaxRealTextSize = 48;

// HexText and ShortestText written at `out`, which has kMaxRealTextSize
// bytes; return the end of the text (no terminating NUL). They allocate
// nothing, for writers of many values.
char* WriteHexText(Extended value, char* out);
char* WriteShortestText(Extended value, char* out);

// The shortest decimal text that reads back (rounding to nearest, ties to
// even) to exactly `value`; among texts of that length, the one nearest to
// the value. "." is the decimal point whatever the locale. Plain notation
// ("-65534", "0.001", "148773.1467") while the leading digit's place lies
// from 10^-5 to 10^20, otherwise "d.ddde-15" scientific notation. Zero is
// "0" or "-0"; infinities and NaN as in HexText.
std::string ShortestText(Extended value);

// Whether `text` is exactly one number of the grammar that ParseRealText
// reads, whatever its magnitude.
bool IsRealText(std::string_view text);

// Reads decimal text ([+-] digits [. digits] [e|E [+-] digits]) or C99
// hex-float text ([+-] 0x hexdigits [. hexdigits] [p|P [+-] digits]), with
// at least one mantissa digit, to the nearest extended value (ties to even);
// "." is the decimal point whatever the locale. A value too small for the
// format becomes the nearest subnormal or zero (keeping its sign). Anything
// else (blanks, "inf", "nan", other text) and values that overflow the
// format give nullopt. Reads back every text HexText and ShortestText write
// for finite values.
std::optional<Extended> ParseRealText(std::string_view text);

}  // namespace quorvane
