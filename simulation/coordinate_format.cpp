#include "simulation/coordinate_format.h"

#include <algorithm>
#include <cstdint>
#include <string>

#include "simulation/powers_of_ten.h"

namespace quorvane {
namespace {

constexpr std::uint64_t kEighteenDigits = 1'000'000'000'000'000'000ULL;  // 10^18
constexpr int kFractionDigits = 5;

std::u16string ZeroText(char16_t decimal_separator) {
  std::u16string text = u"0";
  text += decimal_separator;
  text.append(kFractionDigits, u'0');
  return text;
}

// Rounds to an integer, ties to even (the default rounding mode).
std::uint64_t RoundToInteger(Extended v) { return RoundToUint64(v); }

}  // namespace

bool FitsTheReport(Extended value) {
  return IsFinite(value) && Abs(value) < MakeExtended(1'000'000'000'000'000'000, 0);
}

std::u16string FormatCoordinate(Extended value, char16_t decimal_separator) {
  if (!IsFinite(value)) {
    return IsNan(value) ? u"nan" : SignBit(value) ? u"-inf" : u"inf";
  }
  const bool negative = SignBit(value);
  const Extended magnitude = Abs(value);
  if (magnitude < ExtendedMinNormal()) {
    return ZeroText(decimal_separator);  // zero or subnormal
  }

  const int b = Ilogb(magnitude);
  // Arithmetic shift: floor division by 65536 for negative b as well.
  int e = ((b * 19728) >> 16) + 1;
  // E is the decimal exponent or one less; below -6 even the larger reading
  // leaves no digit at the fifth decimal place.
  if (e < -6) {
    return ZeroText(decimal_separator);
  }
  // From 10^18 on, the 18 digits come from a division by 10^(E - 18); a run
  // never gets there, but any finite value prints.
  std::uint64_t s = RoundToInteger(e <= 18 ? magnitude * PowerOfTen(18 - e)
                                           : ScaleByPowerOfTen(magnitude, 18 - e));
  if (s >= kEighteenDigits) {
    s = RoundToInteger(static_cast<Extended>(s) / 10);
    ++e;
    if (s >= kEighteenDigits) {  // 10^19 - 5 and above: 0.1 * 10^(E + 1)
      s = kEighteenDigits / 10;
      ++e;
    }
  }

  // digits[0..17] of s, most significant first.
  char digits[18];
  for (int i = 17; i >= 0; --i) {
    digits[i] = static_cast<char>('0' + s % 10);
    s /= 10;
  }

  const int places = e + kFractionDigits;  // digits down to the fifth decimal
  if (places < 0) {
    return ZeroText(decimal_separator);
  }
  const int kept = std::min(places, 18);
  // `units` is the result in units of 10^-5, as decimal digits.
  std::string units(digits, digits + kept);
  if (kept < 18 && digits[kept] >= '5') {
    int i = kept - 1;
    for (; i >= 0 && units[static_cast<std::size_t>(i)] == '9'; --i) {
      units[static_cast<std::size_t>(i)] = '0';
    }
    if (i >= 0) {
      ++units[static_cast<std::size_t>(i)];
    } else {
      units.insert(units.begin(), '1');
    }
  }
  units.append(static_cast<std::size_t>(places - kept), '0');

  if (units.find_first_not_of('0') == std::string::npos) {
    return ZeroText(decimal_separator);
  }
  if (units.size() < kFractionDigits + 1) {
    units.insert(0, kFractionDigits + 1 - units.size(), '0');
  }
  const std::size_t integer_digits = units.size() - kFractionDigits;
  const std::size_t integer_start = std::min(units.find_first_not_of('0'), integer_digits - 1);

  std::u16string text;
  if (negative) {
    text += u'-';
  }
  for (std::size_t i = integer_start; i < integer_digits; ++i) {
    text += static_cast<char16_t>(units[i]);
  }
  text += decimal_separator;
  for (std::size_t i = integer_digits; i < units.size(); ++i) {
    text += static_cast<char16_t>(units[i]);
  }
  return text;
}

}  // namespace quorvane
