// The writers of real text: the exact hex-float text and the shortest
// decimal text that reads back.
#include <algorithm>
#include <bit>
#include <charconv>
#include <cstdint>
#include <cstring>
#include <string>

#include "simulation/real_text.h"
#include "simulation/real_text_backend.h"

namespace quorvane {
namespace {

using detail::Uint128;

const char* NonFiniteText(Extended value) {
  if (IsNan(value)) {
    return "nan";
  }
  return SignBit(value) ? "-inf" : "inf";
}

char* AppendExponent(char* out, int exponent) {
  *out++ = exponent < 0 ? '-' : '+';
  return std::to_chars(out, out + 8, exponent < 0 ? -exponent : exponent).ptr;
}

constexpr std::uint64_t kTenToNineteen = 10'000'000'000'000'000'000ULL;

// 10^n for n up to 21, beyond 64 bits.
struct PowersOfTen {
  Uint128 value[22];
  constexpr PowersOfTen() : value() {
    Uint128 p = 1;
    for (Uint128& v : value) {
      v = p;
      p *= 10;
    }
  }
};
constexpr PowersOfTen kPowersOfTen;

// 5^q for the scales of the exact path; 5^54 < 2^126.
constexpr int kMaxScale = 54;

struct PowersOfFive {
  Uint128 value[kMaxScale + 1];
  constexpr PowersOfFive() : value() {
    Uint128 p = 1;
    for (int i = 0; i <= kMaxScale; ++i) {
      value[i] = p;
      p *= 5;
    }
  }
};
constexpr PowersOfFive kPowersOfFive;

// An unsigned integer below 2^192.
struct Uint192 {
  Uint128 low;
  std::uint64_t high;
};

// a * b for a below 2^64 and b below 2^128.
Uint192 Multiply(std::uint64_t a, Uint128 b) {
  const Uint128 low_part = static_cast<Uint128>(a) * static_cast<std::uint64_t>(b);
  const Uint128 high_part = static_cast<Uint128>(a) * static_cast<std::uint64_t>(b >> 64U);
  const Uint128 low = low_part + (high_part << 64U);
  const std::uint64_t carry = low < low_part ? 1 : 0;
  return {low, static_cast<std::uint64_t>(high_part >> 64U) + carry};
}

Uint192 ShiftLeftTwo(Uint192 x) {
  return {x.low << 2U, (x.high << 2U) | static_cast<std::uint64_t>(x.low >> 126U)};
}

// x / 2^shift for 1 <= shift <= 127 and a quotient below 2^128: its integer
// part and the bits below the point.
struct Shifted {
  Uint128 integer;
  Uint128 fraction;  // below 2^shift
};

Shifted ShiftRight(Uint192 x, int shift) {
  const auto s = static_cast<unsigned>(shift);
  return {(static_cast<Uint128>(x.high) << (128U - s)) | (x.low >> s),
          x.low & ((Uint128{1} << s) - 1)};
}

// x + d / 2^shift, or x - d / 2^shift (no lower than 0), for d below 2^127.
Shifted Offset(const Shifted& x, Uint128 d, int shift, bool subtract = false) {
  const auto s = static_cast<unsigned>(shift);
  const Uint128 mask = (Uint128{1} << s) - 1;
  const Uint128 d_integer = d >> s;
  const Uint128 d_fraction = d & mask;
  if (subtract) {
    Uint128 difference = 0;
    const bool borrow = __builtin_sub_overflow(x.fraction, d_fraction, &difference);
    return {x.integer - d_integer - (borrow ? 1 : 0), difference & mask};
  }
  const Uint128 sum = x.fraction + d_fraction;  // below 2^128 as shift <= 127
  return {x.integer + d_integer + (sum >> s), sum & mask};
}

// n / 10^19 and n mod 10^19 for n below 2^83, by one 64-bit division by a
// constant: n / 2^19 fits 64 bits, and nested floors give floor(n / 10^19).
struct NineteenDigitSplit {
  std::uint64_t high;
  std::uint64_t low;
};

NineteenDigitSplit SplitNineteenDigits(Uint128 n) {
  constexpr std::uint64_t kFiveToNineteen = 19073486328125ULL;
  const std::uint64_t high = static_cast<std::uint64_t>(n >> 19U) / kFiveToNineteen;
  return {high, static_cast<std::uint64_t>(n - static_cast<Uint128>(high) * kTenToNineteen)};
}

constexpr char kDigitPairs[] =
    "00010203040506070809101112131415161718192021222324252627282930313233343536373839"
    "40414243444546474849505152535455565758596061626364656667686970717273747576777879"
    "8081828384858687888990919293949596979899";

// Exactly 8 (or 3) decimal digits of x, with leading zeros, at out.
[[gnu::always_inline]] inline void WriteEightDigits(char* out, std::uint32_t x) {
  const std::uint32_t high = x / 10000;
  const std::uint32_t low = x % 10000;
  std::memcpy(out, kDigitPairs + 2 * (high / 100), 2);
  std::memcpy(out + 2, kDigitPairs + 2 * (high % 100), 2);
  std::memcpy(out + 4, kDigitPairs + 2 * (low / 100), 2);
  std::memcpy(out + 6, kDigitPairs + 2 * (low % 100), 2);
}

void WriteThreeDigits(char* out, std::uint32_t x) {
  out[0] = static_cast<char>('0' + x / 100);
  std::memcpy(out + 1, kDigitPairs + 2 * (x % 100), 2);
}

// The decimal digits of n (below 10^22) with leading zeros, 22 of them, at out.
void WriteTwentyTwoDigits(char* out, Uint128 n) {
  const NineteenDigitSplit split = SplitNineteenDigits(n);
  const std::uint64_t upper = split.low / 100'000'000;
  WriteThreeDigits(out, static_cast<std::uint32_t>(split.high));
  WriteThreeDigits(out + 3, static_cast<std::uint32_t>(upper / 100'000'000));
  WriteEightDigits(out + 6, static_cast<std::uint32_t>(upper % 100'000'000));
  WriteEightDigits(out + 14, static_cast<std::uint32_t>(split.low % 100'000'000));
}

// Digits are moved in blocks of this size, so that the common layouts need no
// copy of variable length: a text holds at most 22 significant digits.
constexpr int kDigitBlock = 24;

// Lays out digits[0..count) * 10^exponent10 at out, which has kMaxRealTextSize
// bytes (and `digits` kDigitBlock readable ones); returns the end.
char* Layout(char* out, bool negative, const char* digits, int count, int exponent10) {
  // The sign is written in any case and kept only when negative: signs come
  // in no order a processor could predict.
  *out = '-';
  out += negative ? 1 : 0;
  const int leading_place = exponent10 + count - 1;
  if (leading_place >= 0 && leading_place < 21) {
    std::memcpy(out, digits, kDigitBlock);
    if (exponent10 >= 0) {  // an integer: its zeros after the digits
      std::memset(out + count, '0', kDigitBlock);
      return out + count + exponent10;
    }
    const int integer_digits = leading_place + 1;
    out[integer_digits] = '.';
    std::memcpy(out + integer_digits + 1, digits + integer_digits, kDigitBlock);
    return out + count + 1;
  }
  if (leading_place < 0 && leading_place >= -5) {
    const int zeros = -leading_place - 1;
    std::memcpy(out, "0.00000", 8);
    std::memcpy(out + 2 + zeros, digits, kDigitBlock);
    return out + 2 + zeros + count;
  }
  *out++ = digits[0];
  if (count > 1) {
    *out++ = '.';
    out = std::copy(digits + 1, digits + count, out);
  }
  *out++ = 'e';
  return AppendExponent(out, leading_place);
}

// The values outside the fast path's range: the backend's shortest digits,
// laid out as the fast path lays out its own.
char* FallbackShortest(char* out, Extended value) {
  char digits[kMaxRealTextSize + kDigitBlock] = {};
  int exponent = 0;
  int count = detail::ShortestDigits(Abs(value), digits, exponent);
  while (count > 1 && digits[count - 1] == '0') {
    --count;
  }
  return Layout(out, SignBit(value), digits, count, exponent - (count - 1));
}

// The 16 hex digits of `bits`, the most significant first, at out: each half
// has its nibbles spread to bytes and turned to ASCII all at once.
void WriteHexDigits(char* out, std::uint64_t bits) {
  const auto eight_digits = [](std::uint32_t half) {
    std::uint64_t v = half;
    v = (v | (v << 16U)) & 0x0000FFFF0000FFFFULL;
    v = (v | (v << 8U)) & 0x00FF00FF00FF00FFULL;
    v = (v | (v << 4U)) & 0x0F0F0F0F0F0F0F0FULL;  // nibble i in byte i
    const std::uint64_t letters = ((v + 0x0606060606060606ULL) >> 4U) & 0x0101010101010101ULL;
    v += 0x3030303030303030ULL + letters * ('a' - '0' - 10);
    if constexpr (std::endian::native == std::endian::little) {
      v = __builtin_bswap64(v);  // the highest nibble at the lowest address
    }
    return v;
  };
  const std::uint64_t high = eight_digits(static_cast<std::uint32_t>(bits >> 32U));
  const std::uint64_t low = eight_digits(static_cast<std::uint32_t>(bits));
  std::memcpy(out, &high, 8);
  std::memcpy(out + 8, &low, 8);
}

char* CopyText(char* out, const char* text) {
  while (*text != '\0') {
    *out++ = *text++;
  }
  return out;
}

// round(X) with ties to even, X = integer + fraction / 2^shift.
Uint128 RoundHalfEven(const Shifted& x, int shift) {
  const Uint128 half = Uint128{1} << static_cast<unsigned>(shift - 1);
  const bool up = x.fraction > half || (x.fraction == half && (x.integer & 1U) != 0);
  return x.integer + (up ? 1 : 0);
}

// The sign of (2r - 2f) - step, where f = fraction / 2^shift is the fraction
// of X: the comparison of the distance r - f with half a step.
int CompareTwiceOffset(std::uint32_t r, std::uint32_t step, const Shifted& x, int shift) {
  const std::int64_t base = 2 * std::int64_t{r} - step;
  const Uint128 half = Uint128{1} << static_cast<unsigned>(shift - 1);
  if (x.fraction == 0) {
    return base > 0 ? 1 : base < 0 ? -1 : 0;
  }
  if (x.fraction < half) {  // 0 < 2f < 1
    return base >= 1 ? 1 : -1;
  }
  if (x.fraction == half) {  // 2f = 1
    return base > 1 ? 1 : base < 1 ? -1 : 0;
  }
  return base >= 2 ? 1 : -1;  // 1 < 2f < 2
}

}  // namespace

char* WriteHexText(Extended value, char* out) {
  const ExtendedFields f = Decompose(value);
  if (f.biased_exponent == kExtendedMaxBiasedExponent) {
    return CopyText(out, NonFiniteText(value));
  }
  if (f.negative) {
    *out++ = '-';
  }
  *out++ = '0';
  *out++ = 'x';
  if (f.significand == 0) {
    std::memcpy(out, "0p+0", 4);
    return out + 4;
  }
  // The first hex digit holds the significand's top four bits, as the
  // extended format's %La prints it: 8..f for normal values, 0 for
  // subnormals, which keep the exponent of the smallest normal binade. The
  // other fifteen follow the point, without trailing zeros.
  const std::uint64_t bits = f.significand;
  char digits[16];
  WriteHexDigits(digits, bits);
  *out++ = digits[0];
  const std::uint64_t fraction = bits << 4U;
  if (fraction != 0) {
    const int kept = 16 - std::countr_zero(fraction) / 4;
    *out++ = '.';
    std::memcpy(out, digits + 1, 15);
    out += kept;
  }
  *out++ = 'p';
  return AppendExponent(out, LowestBitExponent(f.biased_exponent) + 60);
}

char* WriteShortestText(Extended value, char* out) {
  const ExtendedFields f = Decompose(value);
  if (f.biased_exponent == kExtendedMaxBiasedExponent) {
    return CopyText(out, NonFiniteText(value));
  }
  if (f.significand == 0) {
    return CopyText(out, f.negative ? "-0" : "0");
  }
  if (f.biased_exponent == 0) {
    return FallbackShortest(out, value);  // subnormal
  }
  // v = m * 2^e with 2^63 <= m < 2^64, and 2^b <= v < 2^(b+1).
  const std::uint64_t m = f.significand;
  const int e = LowestBitExponent(f.biased_exponent);
  const int b = e + 63;
  // k = floor(b * log10(2)), exact for |b| < 1650. X = v * 10^q then lies in
  // [10^20, 2 * 10^21), where the 21 digits that tell any two extended values
  // apart are integer digits, and the rounding interval of v spans more than
  // two units of X.
  const int k = (b * 78913) >> 18;
  const int q = 20 - k;
  // Exactly, in units of 2^-shift: X is 4m * 5^q.
  const int shift = 2 - q - e;
  if (q < 0 || q > kMaxScale || shift < 1 || shift > 127) {
    return FallbackShortest(out, value);  // beyond 1e-34 .. 1e18
  }

  // The points halfway to the neighbours are 4m - 2 and 4m + 2 in units of
  // 2^(e-2), or 4m - 1 below a power of two, whose lower neighbour is nearer.
  const Uint128 five_q = kPowersOfFive.value[q];
  const bool power_of_two = m == (std::uint64_t{1} << 63U) && f.biased_exponent > 1;
  const Shifted mid = ShiftRight(ShiftLeftTwo(Multiply(m, five_q)), shift);
  const Shifted high = Offset(mid, five_q << 1U, shift);
  const Shifted low = Offset(mid, power_of_two ? five_q : five_q << 1U, shift, true);

  // The integers of X's rounding interval; halfway points read back to the
  // even significand, so they belong to it only when m is even.
  const bool inclusive = (m & 1U) == 0;
  const Uint128 lowest = low.integer + ((low.fraction == 0 && inclusive) ? 0 : 1);
  const Uint128 highest = high.integer - ((high.fraction == 0 && !inclusive) ? 1 : 0);
  const auto width = static_cast<std::uint64_t>(highest - lowest);  // below 220

  // The largest p for which a multiple of 10^p lies in [lowest, highest],
  // that is highest mod 10^p <= width; highest mod 10^p grows with p, so the
  // p that qualify are 0 up to the largest. As the width is below 1000, p
  // goes beyond 3 only through zero digits.
  const NineteenDigitSplit split = SplitNineteenDigits(highest);
  const std::uint64_t below[4] = {0, split.low % 10, split.low % 100, split.low % 1000};
  int p = (below[1] <= width ? 1 : 0) + (below[2] <= width ? 1 : 0) + (below[3] <= width ? 1 : 0);
  const std::uint64_t remainder = below[p];  // highest mod 10^p
  // 10^p, above the width when p is 3.
  const auto place = static_cast<std::uint64_t>(kPowersOfTen.value[p]);
  Uint128 quotient = 0;  // floor(highest / 10^p)
  if (p < 3) [[likely]] {
    const std::uint64_t rest[3] = {split.low, split.low / 10, split.low / 100};
    quotient = split.high * kPowersOfTen.value[19 - p] + rest[p];
  } else {
    std::uint64_t rest = split.low / 1000;
    while (p < 19 && rest % 10 == 0) {
      rest /= 10;
      ++p;
    }
    quotient = split.high * kPowersOfTen.value[19 - p] + rest;
    if (p == 19) {
      for (rest = split.high; rest % 10 == 0; rest /= 10) {
        ++p;
      }
      quotient = rest;
    }
  }

  // Candidates are quotient * 10^p, one power lower, ... down to lowest; take
  // the one nearest to X, a tie going to the even quotient.
  const Uint128 top = highest - remainder;
  if (p == 0) {
    quotient = RoundHalfEven(mid, shift);
    quotient = quotient < lowest ? lowest : quotient > highest ? highest : quotient;
  } else if (top > mid.integer && place <= width) {
    // X lies top - X = delta - fraction below top; the step is 10 or 100,
    // delta and the interval below 220.
    const auto step = static_cast<std::uint32_t>(place);
    const auto delta = static_cast<std::uint32_t>(top - mid.integer);
    const std::uint32_t max_steps = static_cast<std::uint32_t>(top - lowest) / step;
    std::uint32_t steps = delta / step;
    const int c = CompareTwiceOffset(delta - steps * step, step, mid, shift);
    const bool even_at_steps = ((quotient - steps) & 1U) == 0;
    steps += (c > 0 || (c == 0 && !even_at_steps)) ? 1 : 0;
    steps = steps > max_steps ? max_steps : steps;
    quotient -= static_cast<Uint128>(steps);
  }

  // The quotient's significant digits; it never ends in a zero, since a
  // multiple of 10^(p+1) would then lie in the interval.
  char padded[22 + kDigitBlock];
  WriteTwentyTwoDigits(padded, quotient);
  // X lies in [10^20, 2 * 10^21), so the quotient has 21 - p or 22 - p digits.
  const int count = 21 - p + (quotient >= kPowersOfTen.value[21 - p] ? 1 : 0);
  const char* digits = padded + 22 - count;
  return Layout(out, f.negative, digits, count, p - q);
}

std::string HexText(Extended value) {
  char buffer[kMaxRealTextSize];
  return std::string(buffer, WriteHexText(value, buffer));
}

std::string ShortestText(Extended value) {
  char buffer[kMaxRealTextSize];
  return std::string(buffer, WriteShortestText(value, buffer));
}

}  // namespace quorvane
