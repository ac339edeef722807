#include "simulation/real_text.h"

#include <charconv>
#include <cmath>
#include <cstdint>
#include <cstring>
#include <limits>
#include <string>

namespace quorvane {
namespace {

// GCC and Clang on 64-bit targets; the extended format needs one of them.
__extension__ using Uint128 = unsigned __int128;

// The stored fields of an extended value: the 64-bit significand with its
// explicit integer bit, the biased 15-bit exponent and the sign.
struct StoredFields {
  std::uint64_t significand;
  int biased_exponent;
  bool negative;
};

StoredFields Fields(Extended value) {
  unsigned char bytes[sizeof(Extended)];
  std::memcpy(bytes, &value, sizeof bytes);
  StoredFields fields{};
  std::memcpy(&fields.significand, bytes, 8);
  const unsigned sign_exponent = bytes[8] | (static_cast<unsigned>(bytes[9]) << 8U);
  fields.biased_exponent = static_cast<int>(sign_exponent & 0x7FFFU);
  fields.negative = (sign_exponent & 0x8000U) != 0;
  return fields;
}

constexpr int kExponentBias = 16383;
// The weight of the lowest significand bit: 2^(biased - bias - 63), and for
// biased exponent 0 (subnormals) that of the smallest normal binade.
int LowestBitExponent(int biased_exponent) {
  return (biased_exponent == 0 ? 1 : biased_exponent) - kExponentBias - 63;
}

const char* NonFiniteText(Extended value) {
  if (std::isnan(value)) {
    return "nan";
  }
  return std::signbit(value) ? "-inf" : "inf";
}

char* AppendExponent(char* out, int exponent) {
  *out++ = exponent < 0 ? '-' : '+';
  return std::to_chars(out, out + 8, exponent < 0 ? -exponent : exponent).ptr;
}

// x = (4m + delta) * 5^q, at most 2^66 * 2^126, as four 64-bit limbs.
struct Wide {
  std::uint64_t limb[4];
};

Wide Multiply(Uint128 a, Uint128 b) {
  const std::uint64_t a_limbs[2] = {static_cast<std::uint64_t>(a),
                                    static_cast<std::uint64_t>(a >> 64U)};
  const std::uint64_t b_limbs[2] = {static_cast<std::uint64_t>(b),
                                    static_cast<std::uint64_t>(b >> 64U)};
  Wide out{{0, 0, 0, 0}};
  for (int i = 0; i < 2; ++i) {
    Uint128 carry = 0;
    for (int j = 0; j < 2; ++j) {
      const Uint128 t = static_cast<Uint128>(a_limbs[i]) * b_limbs[j] + out.limb[i + j] + carry;
      out.limb[i + j] = static_cast<std::uint64_t>(t);
      carry = t >> 64U;
    }
    out.limb[i + 2] = static_cast<std::uint64_t>(carry);
  }
  return out;
}

Wide Add(Wide x, Uint128 y) {
  Uint128 carry = y;
  for (std::uint64_t& limb : x.limb) {
    const Uint128 t = static_cast<Uint128>(limb) + static_cast<std::uint64_t>(carry);
    limb = static_cast<std::uint64_t>(t);
    carry = (carry >> 64U) + (t >> 64U);
  }
  return x;
}

Wide Subtract(Wide x, Uint128 y) {  // x >= y
  std::uint64_t borrow = 0;
  for (int i = 0; i < 4; ++i) {
    const std::uint64_t part = i < 2 ? static_cast<std::uint64_t>(y >> (64U * i)) : 0;
    const std::uint64_t before = x.limb[i];
    x.limb[i] = before - part - borrow;
    borrow = (before < part || (before == part && borrow != 0)) ? 1 : 0;
  }
  return x;
}

// x * 2^-shift as its integer part (which fits 128 bits here), whether the
// fraction is at least a half, and whether anything lies below the half bit.
struct Shifted {
  Uint128 integer;
  bool half;
  bool beyond_half;
  bool Exact() const { return !half && !beyond_half; }
};

std::uint64_t LimbsAt(const Wide& x, int bit) {  // 64 bits of x from `bit` up
  const int index = bit / 64;
  const int offset = bit % 64;
  const std::uint64_t low = index < 4 ? x.limb[index] : 0;
  const std::uint64_t high = index + 1 < 4 ? x.limb[index + 1] : 0;
  return offset == 0 ? low : (low >> offset) | (high << (64 - offset));
}

Shifted ShiftRight(const Wide& x, int shift) {
  if (shift <= 0) {
    const Uint128 low = (static_cast<Uint128>(x.limb[1]) << 64U) | x.limb[0];
    return {low << static_cast<unsigned>(-shift), false, false};
  }
  Shifted out{};
  out.integer = (static_cast<Uint128>(LimbsAt(x, shift + 64)) << 64U) | LimbsAt(x, shift);
  const int half_bit = shift - 1;
  out.half = ((x.limb[half_bit / 64] >> (half_bit % 64)) & 1U) != 0;
  for (int i = 0; i * 64 < half_bit; ++i) {
    const int bits = half_bit - i * 64;
    const std::uint64_t mask = bits >= 64 ? ~std::uint64_t{0} : ((std::uint64_t{1} << bits) - 1);
    out.beyond_half = out.beyond_half || (x.limb[i] & mask) != 0;
  }
  return out;
}

constexpr int kMaxScale = 54;  // 5^54 < 2^126
constexpr std::uint64_t kTenToNineteen = 10'000'000'000'000'000'000ULL;

constexpr Uint128 PowerOfFive(int exponent) {
  Uint128 p = 1;
  for (int i = 0; i < exponent; ++i) {
    p *= 5;
  }
  return p;
}

struct PowersOfFive {
  Uint128 value[kMaxScale + 1];
  constexpr PowersOfFive() : value() {
    for (int i = 0; i <= kMaxScale; ++i) {
      value[i] = PowerOfFive(i);
    }
  }
};
constexpr PowersOfFive kPowersOfFive;

constexpr std::uint64_t kPowersOfTen[20] = {1,
                                            10,
                                            100,
                                            1000,
                                            10000,
                                            100000,
                                            1000000,
                                            10000000,
                                            100000000,
                                            1000000000,
                                            10000000000,
                                            100000000000,
                                            1000000000000,
                                            10000000000000,
                                            100000000000000,
                                            1000000000000000,
                                            10000000000000000,
                                            100000000000000000,
                                            1000000000000000000,
                                            10000000000000000000ULL};

Uint128 TenTo(int p) {
  return p < 20 ? kPowersOfTen[p] : static_cast<Uint128>(kPowersOfTen[p - 19]) * kTenToNineteen;
}

// n mod 10^19 for n below 2^75, by one 64-bit division: n / 2^19 fits 64
// bits, and nested floors give floor(n / 10^19).
std::uint64_t LowNineteenDigits(Uint128 n) {
  constexpr std::uint64_t kFiveToNineteen = 19073486328125ULL;
  const std::uint64_t quotient = static_cast<std::uint64_t>(n >> 19U) / kFiveToNineteen;
  return static_cast<std::uint64_t>(n - static_cast<Uint128>(quotient) * kTenToNineteen);
}

// x mod 10^p for p = 1..4, by constant divisors the compiler turns into products.
std::uint64_t ModuloSmallPowerOfTen(std::uint64_t x, int p) {
  switch (p) {
    case 1:
      return x % 10;
    case 2:
      return x % 100;
    case 3:
      return x % 1000;
    default:
      return x % 10000;
  }
}

// The decimal digits of n (below 10^38) into out; returns the end.
char* WriteDigits(char* out, Uint128 n) {
  if (n < kTenToNineteen) {
    return std::to_chars(out, out + 20, static_cast<std::uint64_t>(n)).ptr;
  }
  const auto high = static_cast<std::uint64_t>(n / kTenToNineteen);
  const auto low = static_cast<std::uint64_t>(n % kTenToNineteen);
  char* p = std::to_chars(out, out + 20, high).ptr;
  char* low_start = p;
  p = std::to_chars(p, p + 19, low).ptr;
  const auto written = static_cast<std::size_t>(p - low_start);
  if (written < 19) {  // pad the low part to 19 digits
    std::memmove(low_start + (19 - written), low_start, written);
    std::memset(low_start, '0', 19 - written);
    p = low_start + 19;
  }
  return p;
}

// Lays out digits[0..count) * 10^exponent10 at out; returns the end.
char* Layout(char* out, bool negative, const char* digits, int count, int exponent10) {
  if (negative) {
    *out++ = '-';
  }
  const int leading_place = exponent10 + count - 1;
  if (leading_place >= -5 && leading_place < 21) {
    if (exponent10 >= 0) {
      out = std::copy(digits, digits + count, out);
      out = std::fill_n(out, exponent10, '0');
    } else if (leading_place >= 0) {
      out = std::copy(digits, digits + leading_place + 1, out);
      *out++ = '.';
      out = std::copy(digits + leading_place + 1, digits + count, out);
    } else {
      *out++ = '0';
      *out++ = '.';
      out = std::fill_n(out, -leading_place - 1, '0');
      out = std::copy(digits, digits + count, out);
    }
  } else {
    *out++ = digits[0];
    if (count > 1) {
      *out++ = '.';
      out = std::copy(digits + 1, digits + count, out);
    }
    *out++ = 'e';
    out = AppendExponent(out, leading_place);
  }
  return out;
}

char* FallbackShortest(char* out, Extended value) {
  return std::to_chars(out, out + kMaxRealTextSize, value).ptr;
}

char* CopyText(char* out, const char* text) {
  while (*text != '\0') {
    *out++ = *text++;
  }
  return out;
}

// round(X) with ties to even, X = x.integer + the fraction its flags give.
Uint128 RoundHalfEven(const Shifted& x) {
  const bool up = x.half && (x.beyond_half || (x.integer & 1U) != 0);
  return x.integer + (up ? 1 : 0);
}

// The sign of (2r - 2f) - step, where f is the fraction of x given by its
// flags: the comparison of the distance r - f with half a step.
int CompareTwiceOffset(std::int64_t r, std::int64_t step, const Shifted& x) {
  const std::int64_t base = 2 * r - step;
  if (!x.half && !x.beyond_half) {  // f = 0
    return base > 0 ? 1 : base < 0 ? -1 : 0;
  }
  if (!x.half) {  // 0 < 2f < 1
    return base >= 1 ? 1 : -1;
  }
  if (!x.beyond_half) {  // 2f = 1
    return base > 1 ? 1 : base < 1 ? -1 : 0;
  }
  return base >= 2 ? 1 : -1;  // 1 < 2f < 2
}

}  // namespace

char* WriteHexText(Extended value, char* out) {
  if (!std::isfinite(value)) {
    return CopyText(out, NonFiniteText(value));
  }
  const StoredFields f = Fields(value);
  if (f.negative) {
    *out++ = '-';
  }
  *out++ = '0';
  *out++ = 'x';
  if (f.significand == 0) {
    *out++ = '0';
    *out++ = 'p';
    *out++ = '+';
    *out++ = '0';
    return out;
  }
  // The first hex digit holds the significand's top four bits, as the
  // extended format's %La prints it: 8..f for normal values, 0 for
  // subnormals, which keep the exponent of the smallest normal binade.
  constexpr char kHexDigits[] = "0123456789abcdef";
  std::uint64_t bits = f.significand;
  *out++ = kHexDigits[bits >> 60U];
  bits <<= 4U;
  if (bits != 0) {
    *out++ = '.';
    while (bits != 0) {
      *out++ = kHexDigits[bits >> 60U];
      bits <<= 4U;
    }
  }
  *out++ = 'p';
  return AppendExponent(out, LowestBitExponent(f.biased_exponent) + 60);
}

char* WriteShortestText(Extended value, char* out) {
  if (!std::isfinite(value)) {
    return CopyText(out, NonFiniteText(value));
  }
  const StoredFields f = Fields(value);
  if (f.significand == 0) {
    return CopyText(out, f.negative ? "-0" : "0");
  }
  if (f.biased_exponent == 0) {
    return FallbackShortest(out, value);  // subnormal
  }
  // v = m * 2^e with 2^63 <= m < 2^64.
  const std::uint64_t m = f.significand;
  const int e = LowestBitExponent(f.biased_exponent);
  // floor(b * log10(2)) for 2^b <= v, or one less: X = v * 10^q then lies in
  // [10^20, 10^22), where the 21 digits that tell any two extended values
  // apart are integer digits.
  const int b = e + 63;
  const int q = 20 - ((b * 78913) >> 18);
  if (q < 0 || q > kMaxScale) {
    return FallbackShortest(out, value);
  }

  // In units of 2^(e-2) * 10^-q: v is 4m, the points halfway to the
  // neighbours are 4m - 2 and 4m + 2, or 4m - 1 below a power of two, whose
  // lower neighbour is nearer.
  const Uint128 four_m = static_cast<Uint128>(m) << 2U;
  const bool power_of_two = m == (std::uint64_t{1} << 63U) && f.biased_exponent > 1;
  const Uint128 five_q = kPowersOfFive.value[q];
  const int shift = -(q + e - 2);
  const Wide centre = Multiply(four_m, five_q);
  const Shifted low = ShiftRight(Subtract(centre, power_of_two ? five_q : five_q << 1U), shift);
  const Shifted mid = ShiftRight(centre, shift);
  const Shifted high = ShiftRight(Add(centre, five_q << 1U), shift);

  // The integers of X's rounding interval; halfway points read back to the
  // even significand, so they belong to it only when m is even.
  const bool inclusive = (m & 1U) == 0;
  const Uint128 lowest = low.integer + ((low.Exact() && inclusive) ? 0 : 1);
  const Uint128 highest = high.integer - ((high.Exact() && !inclusive) ? 1 : 0);
  const auto width = static_cast<std::uint64_t>(highest - lowest);  // a few thousand at most

  // The largest p for which a multiple of 10^p lies in [lowest, highest]:
  // highest mod 10^p <= width.
  const std::uint64_t highest_low19 = LowNineteenDigits(highest);
  int p = 0;
  std::uint64_t remainder = 0;  // highest mod 10^p
  while (p < 22) {
    const int next = p + 1;
    const Uint128 r = next <= 4    ? ModuloSmallPowerOfTen(highest_low19, next)
                      : next <= 19 ? highest_low19 % kPowersOfTen[next]
                                   : highest % TenTo(next);
    if (r > width) {
      break;
    }
    p = next;
    remainder = static_cast<std::uint64_t>(r);
  }

  // Candidates are top, top - 10^p, ... down to lowest; take the one nearest
  // to X, a tie going to the even quotient.
  const Uint128 power = TenTo(p);
  const Uint128 top = highest - remainder;
  Uint128 quotient = top / power;
  if (p == 0) {
    quotient = RoundHalfEven(mid);
    quotient = quotient < lowest ? lowest : quotient > highest ? highest : quotient;
  } else if (top > mid.integer && power <= width) {
    // X lies top - X = delta - fraction below top, delta = s * 10^p + r.
    const auto step = static_cast<std::int64_t>(power);
    const auto delta = static_cast<std::int64_t>(top - mid.integer);
    const std::int64_t max_steps = static_cast<std::int64_t>(top - lowest) / step;
    std::int64_t steps = delta / step;
    const int c = CompareTwiceOffset(delta % step, step, mid);
    const bool even_at_steps = ((quotient - static_cast<Uint128>(steps)) & 1U) == 0;
    steps += (c > 0 || (c == 0 && !even_at_steps)) ? 1 : 0;
    steps = steps > max_steps ? max_steps : steps;
    quotient -= static_cast<Uint128>(steps);
  }

  char digits[48];
  const char* end = WriteDigits(digits, quotient);
  int count = static_cast<int>(end - digits);
  int exponent10 = p - q;
  while (count > 1 && digits[count - 1] == '0') {
    --count;
    ++exponent10;
  }
  return Layout(out, f.negative, digits, count, exponent10);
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
