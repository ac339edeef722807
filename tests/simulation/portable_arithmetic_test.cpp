// The portable backend's arithmetic against the x87 unit, bit for bit: built
// only with the portable backend on x86, where `long double` is still the
// 80-bit format and serves here as the reference.
#include <gtest/gtest.h>

#include <algorithm>
#include <bit>
#include <cmath>
#include <cstdint>
#include <cstdio>
#include <cstring>
#include <limits>
#include <ostream>
#include <random>
#include <string>
#include <tuple>
#include <utility>
#include <vector>

#include "simulation/extended.h"

static_assert(std::numeric_limits<long double>::digits == 64,
              "the reference needs the x87 extended format");

namespace quorvane {
namespace {

// The 10 significant bytes of a long double (the rest is padding).
struct Bits {
  std::uint64_t significand;
  std::uint16_t sign_exponent;
  bool operator==(const Bits&) const = default;
};

Bits BitsOf(long double v) {
  unsigned char bytes[sizeof v];
  std::memcpy(bytes, &v, sizeof v);
  Bits bits{};
  std::memcpy(&bits.significand, bytes, 8);
  bits.sign_exponent = static_cast<std::uint16_t>(bytes[8] | (bytes[9] << 8U));
  return bits;
}

Bits BitsOf(Extended v) { return {v.significand(), v.sign_exponent()}; }

long double HardwareValue(Bits bits) {
  unsigned char bytes[sizeof(long double)] = {};
  std::memcpy(bytes, &bits.significand, 8);
  bytes[8] = static_cast<unsigned char>(bits.sign_exponent);
  bytes[9] = static_cast<unsigned char>(bits.sign_exponent >> 8U);
  long double v = 0;
  std::memcpy(&v, bytes, sizeof v);
  return v;
}

std::string Text(Bits bits) {
  char text[32];
  std::snprintf(text, sizeof text, "%04x:%016llx", bits.sign_exponent,
                static_cast<unsigned long long>(bits.significand));
  return text;
}

constexpr std::uint64_t kIntegerBit = std::uint64_t{1} << 63U;
constexpr int kBias = 16383;

// Operand pairs of one kind, as stored fields (always canonical encodings).
class OperandSource {
 public:
  explicit OperandSource(std::uint64_t seed) : engine_(seed) {}

  std::uint64_t Next() { return engine_(); }
  int Below(int bound) { return static_cast<int>(engine_() % static_cast<std::uint64_t>(bound)); }
  std::uint16_t Sign() { return (engine_() & 1U) != 0 ? 0x8000 : 0; }

  // A normal significand: random bits, or few significant bits (products
  // and sums of those land exactly on or beside halfway cases), or the
  // integer bit and one more bit anywhere (a halfway case and a sticky bit
  // far below it), or all ones.
  std::uint64_t Significand() {
    switch (Below(5)) {
      case 0: {
        const int width = 1 + Below(40);
        return (Next() | 1U) << (64 - width) | kIntegerBit;
      }
      case 1:
        return kIntegerBit | std::uint64_t{1} << Below(63);
      case 2:
        return ~std::uint64_t{0} << Below(4);
      default:
        return Next() | kIntegerBit;
    }
  }
  Bits Normal(int biased_exponent) {
    return {Significand(), static_cast<std::uint16_t>(Sign() | biased_exponent)};
  }
  Bits Special() {
    const std::uint16_t sign = Sign();
    switch (Below(9)) {
      case 0:
        return {0, sign};
      case 1:
        return {kIntegerBit, static_cast<std::uint16_t>(sign | 0x7FFF)};
      case 2:  // quiet NaN with a payload
        return {kIntegerBit | (std::uint64_t{1} << 62U) | (Next() >> 2U),
                static_cast<std::uint16_t>(sign | 0x7FFF)};
      case 3:  // signaling NaN
        return {kIntegerBit | (Next() >> 2U) | 1U, static_cast<std::uint16_t>(sign | 0x7FFF)};
      case 4:  // subnormal
        return {Next() >> (1 + Below(63)) | 1U, sign};
      case 5:  // the largest subnormal and the smallest normal
        return Below(2) == 0 ? Bits{~kIntegerBit, sign}
                             : Bits{kIntegerBit, static_cast<std::uint16_t>(sign | 1)};
      case 6:  // the largest finite value
        return {~std::uint64_t{0}, static_cast<std::uint16_t>(sign | 0x7FFE)};
      default:
        return Normal(1 + Below(0x7FFE));
    }
  }

 private:
  std::mt19937_64 engine_;
};

struct OperandKind {
  const char* name;
  std::uint64_t seed;
  // Draws one pair.
  void (*draw)(OperandSource& source, Bits& a, Bits& b);
};

const OperandKind kKinds[] = {
    // The magnitudes of a run: positions, velocities, accelerations, clock.
    {"RunSized", 1,
     [](OperandSource& s, Bits& a, Bits& b) {
       a = s.Normal(kBias - 40 + s.Below(60));
       b = s.Normal(kBias - 40 + s.Below(60));
     }},
    // Equal or adjacent exponents and nearly equal significands: sums and
    // differences that cancel to few bits or to zero.
    {"Cancellation", 2,
     [](OperandSource& s, Bits& a, Bits& b) {
       a = s.Normal(kBias - 100 + s.Below(200));
       b = a;
       b.sign_exponent = static_cast<std::uint16_t>(b.sign_exponent ^ (s.Sign()));
       b.significand ^= s.Next() >> s.Below(64);
       b.significand |= kIntegerBit;
       if (s.Below(3) == 0) {
         b.sign_exponent = static_cast<std::uint16_t>(b.sign_exponent + 1 - 2 * s.Below(2));
       }
     }},
    // Exponent differences around the width of the significand, where the
    // smaller operand's bits fall on the rounding place or below it.
    {"ExponentGap", 3,
     [](OperandSource& s, Bits& a, Bits& b) {
       a = s.Normal(kBias - 100 + s.Below(200));
       const int gap = s.Below(4) == 0 ? s.Below(140) : 58 + s.Below(12);
       b = s.Normal((a.sign_exponent & 0x7FFF) - gap);
       if (s.Below(4) == 0) {
         // Exactly half a unit (or a quarter...), or just above it.
         b.significand = kIntegerBit | (s.Below(2) == 0 ? 0 : std::uint64_t{1} << s.Below(8));
       }
       if (s.Below(2) == 0) {
         std::swap(a, b);
       }
     }},
    // Results at the bottom of the normal range and below it: subnormal
    // results, the rounding into and out of the smallest normal binade,
    // underflow to zero.
    {"NearUnderflow", 4,
     [](OperandSource& s, Bits& a, Bits& b) {
       const int target = -16382 - 70 + s.Below(140);
       const int ea = kBias - 8000 + s.Below(16000);
       a = s.Normal(ea);
       // Products: exponents summing to the target; quotients and sums of
       // values near the target.
       switch (s.Below(3)) {
         case 0:
           b = s.Normal(std::max(1, std::min(0x7FFE, target + 2 * kBias - ea)));
           break;
         case 1:
           b = s.Normal(std::max(1, std::min(0x7FFE, ea - target)));
           break;
         default:
           a = s.Normal(std::max(1, target + kBias));
           b = s.Below(2) == 0 ? s.Normal(std::max(1, target + kBias + s.Below(3) - 1))
                               : s.Special();
       }
     }},
    // Results at the top of the range: the largest values and overflow.
    {"NearOverflow", 5,
     [](OperandSource& s, Bits& a, Bits& b) {
       const int ea = kBias + s.Below(16383);
       a = s.Normal(ea);
       if (s.Below(2) == 0) {
         b = s.Normal(std::max(1, std::min(0x7FFE, 0x7FFE - 2 + s.Below(4) + kBias - ea)));
       } else {
         a = s.Normal(0x7FFE - s.Below(3));
         b = s.Normal(0x7FFE - s.Below(70));
       }
     }},
    // Zeros, infinities, NaNs of both kinds, subnormals, the extreme
    // values, against each other and against normal values.
    {"Special", 6,
     [](OperandSource& s, Bits& a, Bits& b) {
       a = s.Special();
       b = s.Below(4) == 0 ? s.Normal(kBias - 20 + s.Below(40)) : s.Special();
       if (s.Below(2) == 0) {
         std::swap(a, b);
       }
     }},
    // Values at the ends of the range the inline arithmetic computes on
    // (magnitudes 2^-8192 and 2^8192), with sums, products and quotients
    // that cross them: the results beyond go to the slow path.
    {"InlineRangeEdges", 7,
     [](OperandSource& s, Bits& a, Bits& b) {
       const int edge = s.Below(2) == 0 ? kBias - 8192 : kBias + 8191;
       a = s.Normal(edge - 2 + s.Below(5));
       b = s.Below(2) == 0 ? s.Normal(kBias - 3 + s.Below(7)) : s.Normal(edge - 2 + s.Below(5));
       if (s.Below(2) == 0) {
         std::swap(a, b);
       }
     }},
};

void PrintTo(const OperandKind& kind, std::ostream* out) { *out << kind.name; }

// A pair of the kind, as stored fields and as portable values.
struct Operands {
  Bits a;
  Bits b;
  Extended u;
  Extended v;
};

Operands DrawOperands(const OperandKind& kind, OperandSource& source) {
  Bits a{};
  Bits b{};
  kind.draw(source, a, b);
  return {a, b, Extended::FromBits(a.significand, a.sign_exponent),
          Extended::FromBits(b.significand, b.sign_exponent)};
}

class PortableArithmetic : public ::testing::TestWithParam<OperandKind> {};

// The four operations, the square root, the halving, the comparisons and the conversions
// to double and to an integer on 400,000 pairs of the kind, compared with the x87
// unit's result to the bit; the first mismatches are printed.
TEST_P(PortableArithmetic, MatchesTheX87Unit) {
  const OperandKind& kind = GetParam();
  OperandSource source(kind.seed);
  int mismatches = 0;
  const auto check = [&](const char* what, Bits a, Bits b, Bits expected, Bits actual) {
    if (expected != actual && ++mismatches <= 10) {
      ADD_FAILURE() << Text(a) << " " << what << " " << Text(b) << ": x87 " << Text(expected)
                    << ", portable " << Text(actual);
    }
  };
  for (int i = 0; i < 400000; ++i) {
    const auto [a, b, u, v] = DrawOperands(kind, source);
    // volatile: the reference operations run on the x87 unit at run time.
    volatile long double x = HardwareValue(a);
    volatile long double y = HardwareValue(b);
    check("+", a, b, BitsOf(x + y), BitsOf(u + v));
    check("-", a, b, BitsOf(x - y), BitsOf(u - v));
    check("*", a, b, BitsOf(x * y), BitsOf(u * v));
    check("/", a, b, BitsOf(x / y), BitsOf(u / v));
    check("sqrt", a, b, BitsOf(std::sqrt(x)), BitsOf(Sqrt(u)));
    check("half", a, b, BitsOf(x * 0.5L), BitsOf(Halved(u)));
    const int expected_order =
        (x < y) | (x <= y) << 1U | (x == y) << 2U | (x != y) << 3U | (x > y) << 4U | (x >= y) << 5U;
    const int order =
        (u < v) | (u <= v) << 1U | (u == v) << 2U | (u != v) << 3U | (u > v) << 4U | (u >= v) << 5U;
    check("compare", a, b, {static_cast<std::uint64_t>(expected_order), 0},
          {static_cast<std::uint64_t>(order), 0});
    const long double magnitude = std::fabs(x);
    if (magnitude < 0x1p64L) {
      check("round", a, b, {static_cast<std::uint64_t>(std::nearbyint(magnitude)), 0},
            {RoundToUint64(Abs(u)), 0});
    }
    const double expected_double = static_cast<double>(x);
    const double actual_double = ToDouble(u);
    check("to double", a, b, {std::bit_cast<std::uint64_t>(expected_double), 0},
          {std::bit_cast<std::uint64_t>(actual_double), 0});
  }
  EXPECT_EQ(mismatches, 0);
}

bool NormalOrZero(Bits bits) {
  const int exponent = bits.sign_exponent & 0x7FFF;
  return (exponent != 0 && exponent != 0x7FFF) || bits.significand == 0;
}

// Whether the unchecked arithmetic computes on the value: zeros, and
// magnitudes within [2^-8192, 2^8192).
bool WithinInlineRange(Bits bits) {
  const int exponent = bits.sign_exponent & 0x7FFF;
  return bits.significand == 0 || (exponent >= kBias - 8192 && exponent < kBias + 8192);
}

// The unchecked operations, each on a fresh object over the same pairs:
// where one does not record a failure its bits are the x87 unit's; it
// records one wherever an operand or the x87 result is not normal or zero,
// and never where both operands and the result lie within its range. The
// products and quotients for nonzero operands are checked where the
// operands are nonzero.
TEST_P(PortableArithmetic, UncheckedMatchesTheX87UnitOrFails) {
  const OperandKind& kind = GetParam();
  OperandSource source(kind.seed + 100);
  int mismatches = 0;
  using Value = UncheckedArithmetic::Value;
  for (int i = 0; i < 200000; ++i) {
    const auto [a, b, u, v] = DrawOperands(kind, source);
    volatile long double x = HardwareValue(a);
    volatile long double y = HardwareValue(b);
    const auto check = [&](const char* what, long double expected_value, auto operation) {
      UncheckedArithmetic arithmetic;
      const Value p = arithmetic.Of(u);
      const Value q = arithmetic.Of(v);
      const Extended actual = UncheckedArithmetic::ToExtended(operation(arithmetic, p, q));
      const bool failed = arithmetic.failed();
      const Bits expected = BitsOf(expected_value);
      const bool must_fail = !NormalOrZero(a) || !NormalOrZero(b) || !NormalOrZero(expected);
      const bool may_fail =
          !WithinInlineRange(a) || !WithinInlineRange(b) || !WithinInlineRange(expected);
      const bool wrong = failed ? !may_fail : must_fail || BitsOf(actual) != expected;
      if (wrong && ++mismatches <= 10) {
        ADD_FAILURE() << Text(a) << " " << what << " " << Text(b) << ": x87 " << Text(expected)
                      << ", unchecked " << Text(BitsOf(actual))
                      << (failed ? " (failed)" : " (not failed)");
      }
    };
    check("+", x + y, [](UncheckedArithmetic& m, Value p, Value q) { return m.Add(p, q); });
    check("-", x - y, [](UncheckedArithmetic& m, Value p, Value q) { return m.Subtract(p, q); });
    check("*", x * y, [](UncheckedArithmetic& m, Value p, Value q) { return m.Multiply(p, q); });
    check("/", x / y, [](UncheckedArithmetic& m, Value p, Value q) { return m.Divide(p, q); });
    if (a.significand != 0 && b.significand != 0) {
      check("* nonzero", x * y,
            [](UncheckedArithmetic& m, Value p, Value q) { return m.MultiplyNonzero(p, q); });
      check("/ nonzero", x / y,
            [](UncheckedArithmetic& m, Value p, Value q) { return m.DivideNonzero(p, q); });
    }
    check("half", x * 0.5L, [](UncheckedArithmetic& m, Value p, Value) { return m.Halved(p); });
    check("abs", std::fabs(x),
          [](UncheckedArithmetic&, Value p, Value) { return UncheckedArithmetic::Abs(p); });
    if (WithinInlineRange(a) && WithinInlineRange(b)) {
      UncheckedArithmetic arithmetic;
      const bool below = UncheckedArithmetic::MagnitudeBelow(arithmetic.Of(u), arithmetic.Of(v));
      if (below != (std::fabs(x) < std::fabs(y)) && ++mismatches <= 10) {
        ADD_FAILURE() << "|" << Text(a) << "| < |" << Text(b) << "|: " << below;
      }
    }
  }
  EXPECT_EQ(mismatches, 0);
}

// A failure stays recorded through the operations after it, and computing
// on the meaningless values it left is harmless (the division's table
// lookup included); a new object starts without one.
TEST(UncheckedArithmetic, FailureStaysRecorded) {
  const Extended huge = Ldexp(1, 8000);
  UncheckedArithmetic arithmetic;
  const UncheckedArithmetic::Value one = arithmetic.Of(1);
  const UncheckedArithmetic::Value overflowed =
      arithmetic.Multiply(arithmetic.Of(huge), arithmetic.Of(huge));
  EXPECT_TRUE(arithmetic.failed());
  const UncheckedArithmetic::Value after = arithmetic.Multiply(
      arithmetic.Divide(arithmetic.Add(one, one), arithmetic.Subtract(overflowed, overflowed)),
      one);
  static_cast<void>(arithmetic.Halved(arithmetic.Divide(after, overflowed)));
  EXPECT_TRUE(arithmetic.failed());

  UncheckedArithmetic fresh;
  const UncheckedArithmetic::Value three =
      fresh.Add(fresh.Of(1), fresh.Multiply(fresh.Of(1), fresh.Of(2)));
  EXPECT_FALSE(fresh.failed());
  EXPECT_EQ(BitsOf(UncheckedArithmetic::ToExtended(three)), BitsOf(Extended(3)));
  static_cast<void>(fresh.Divide(three, fresh.Of(0)));
  EXPECT_TRUE(fresh.failed());
}

INSTANTIATE_TEST_SUITE_P(Kinds, PortableArithmetic, ::testing::ValuesIn(kKinds),
                         [](const ::testing::TestParamInfo<OperandKind>& info) {
                           return std::string(info.param.name);
                         });

// The quotient and remainder of a 128-bit dividend by a 64-bit divisor, as
// the division uses them (high word below the divisor, divisor's top bit
// set): dividends just below a multiple of the divisor, on it, just above
// it and at half a divisor past it (where the rounding of the quotient is
// decided), the largest dividends, and random ones.
TEST(PortableDivision, DivideWideMatchesIntegerDivision) {
  std::mt19937_64 engine(8);
  int mismatches = 0;
  const auto check = [&](std::uint64_t high, std::uint64_t low, std::uint64_t divisor) {
    const detail::Uint128 dividend = (static_cast<detail::Uint128>(high) << 64U) | low;
    const auto quotient = static_cast<std::uint64_t>(dividend / divisor);
    const auto remainder = static_cast<std::uint64_t>(dividend % divisor);
    std::uint64_t actual_remainder = 0;
    const std::uint64_t actual = detail::DivideWide(
        high, low, divisor, detail::DivisorReciprocal(divisor), actual_remainder);
    if ((actual != quotient || actual_remainder != remainder) && ++mismatches <= 10) {
      ADD_FAILURE() << std::hex << high << ":" << low << " / " << divisor << ": " << actual << " r "
                    << actual_remainder << ", expected " << quotient << " r " << remainder;
    }
  };
  for (int i = 0; i < 300000; ++i) {
    const std::uint64_t divisor =
        i % 3 == 0 ? (engine() >> (i % 64)) | kIntegerBit : engine() | kIntegerBit;
    const std::uint64_t quotient = engine() | (i % 2 == 0 ? kIntegerBit : 0);
    // quotient * divisor + offset, kept below divisor * 2^64.
    const detail::Uint128 product = static_cast<detail::Uint128>(quotient) * divisor;
    const std::uint64_t offsets[] = {0, 1, divisor / 2, divisor / 2 + 1, divisor - 1};
    for (const std::uint64_t offset : offsets) {
      const detail::Uint128 dividend = product + offset;
      check(static_cast<std::uint64_t>(dividend >> 64U), static_cast<std::uint64_t>(dividend),
            divisor);
    }
    const detail::Uint128 below = product - 1;
    if (product != 0) {
      check(static_cast<std::uint64_t>(below >> 64U), static_cast<std::uint64_t>(below), divisor);
    }
    check(divisor - 1, ~std::uint64_t{0}, divisor);
    check(engine() % divisor, engine(), divisor);
  }
  EXPECT_EQ(mismatches, 0);
}

// The inverse of `value` modulo the odd `modulus` (Euclid's algorithm).
std::uint64_t InverseModulo(std::uint64_t value, std::uint64_t modulus) {
  __extension__ using Int128 = __int128;
  Int128 r0 = modulus;
  Int128 r1 = value % modulus;
  Int128 t0 = 0;
  Int128 t1 = 1;
  while (r1 != 0) {
    const Int128 q = r0 / r1;
    std::tie(r0, r1) = std::make_pair(r1, r0 - q * r1);
    std::tie(t0, t1) = std::make_pair(t1, t0 - q * t1);
  }
  return static_cast<std::uint64_t>(t0 < 0 ? t0 + modulus : t0);
}

// Quotients of significands whose fractional part lies within a few units
// of 2^-63 of 1/2 (the rounding's edge) or of a whole number (the floor's
// edge), where the division's double estimate cannot decide and the exact
// remainder must: for an odd divisor d, the dividend a with a * 2^64 (or
// 2^63, for a >= d) congruent to the wanted remainder modulo d. Checked and
// unchecked against the x87 unit.
TEST(PortableDivision, QuotientsAtTheEdgesOfRounding) {
  std::mt19937_64 engine(10);
  int mismatches = 0;
  int cases = 0;
  for (int i = 0; i < 100000 && cases < 40000; ++i) {
    const std::uint64_t divisor = engine() | kIntegerBit | 1U;
    const bool smaller = i % 2 == 0;
    // 2^64 mod d = 2^64 - d; 2^63 mod d = 2^63 (d > 2^63).
    const std::uint64_t scale = smaller ? 0 - divisor : kIntegerBit;
    const std::int64_t offset = static_cast<std::int64_t>(engine() % 201) - 100;
    const std::uint64_t wanted = i % 4 < 2
                                     ? divisor / 2 + static_cast<std::uint64_t>(offset)
                                     : (offset < 0 ? divisor - static_cast<std::uint64_t>(-offset)
                                                   : static_cast<std::uint64_t>(offset));
    std::uint64_t dividend = static_cast<std::uint64_t>(static_cast<detail::Uint128>(wanted) *
                                                        InverseModulo(scale, divisor) % divisor);
    if (!smaller) {
      if (dividend > ~divisor) {
        continue;
      }
      dividend += divisor;
    }
    if (dividend < kIntegerBit) {
      continue;
    }
    ++cases;
    const Bits a{dividend,
                 static_cast<std::uint16_t>(kBias + static_cast<int>(engine() % 40) - 20)};
    const Bits b{divisor, static_cast<std::uint16_t>(kBias + static_cast<int>(engine() % 40) - 20)};
    volatile long double x = HardwareValue(a);
    volatile long double y = HardwareValue(b);
    const Bits expected = BitsOf(x / y);
    const Extended u = Extended::FromBits(a.significand, a.sign_exponent);
    const Extended v = Extended::FromBits(b.significand, b.sign_exponent);
    UncheckedArithmetic arithmetic;
    const Extended unchecked = UncheckedArithmetic::ToExtended(
        arithmetic.DivideNonzero(arithmetic.Of(u), arithmetic.Of(v)));
    for (const Bits actual : {BitsOf(u / v), BitsOf(unchecked)}) {
      if (actual != expected && ++mismatches <= 10) {
        ADD_FAILURE() << Text(a) << " / " << Text(b) << ": x87 " << Text(expected) << ", portable "
                      << Text(actual);
      }
    }
    EXPECT_FALSE(arithmetic.failed());
  }
  EXPECT_GT(cases, 30000);
  EXPECT_EQ(mismatches, 0);
}

// The portable type's limits are those of the x87 unit's long double,
// member by member.
using PortableLimits = std::numeric_limits<Extended>;
using HardwareLimits = std::numeric_limits<long double>;
static_assert(PortableLimits::is_specialized == HardwareLimits::is_specialized &&
              PortableLimits::is_signed == HardwareLimits::is_signed &&
              PortableLimits::is_integer == HardwareLimits::is_integer &&
              PortableLimits::is_exact == HardwareLimits::is_exact &&
              PortableLimits::has_infinity == HardwareLimits::has_infinity &&
              PortableLimits::has_quiet_NaN == HardwareLimits::has_quiet_NaN &&
              PortableLimits::has_signaling_NaN == HardwareLimits::has_signaling_NaN &&
              PortableLimits::has_denorm == HardwareLimits::has_denorm &&
              PortableLimits::has_denorm_loss == HardwareLimits::has_denorm_loss &&
              PortableLimits::round_style == HardwareLimits::round_style &&
              PortableLimits::is_iec559 == HardwareLimits::is_iec559 &&
              PortableLimits::is_bounded == HardwareLimits::is_bounded &&
              PortableLimits::is_modulo == HardwareLimits::is_modulo &&
              PortableLimits::digits == HardwareLimits::digits &&
              PortableLimits::digits10 == HardwareLimits::digits10 &&
              PortableLimits::max_digits10 == HardwareLimits::max_digits10 &&
              PortableLimits::radix == HardwareLimits::radix &&
              PortableLimits::min_exponent == HardwareLimits::min_exponent &&
              PortableLimits::min_exponent10 == HardwareLimits::min_exponent10 &&
              PortableLimits::max_exponent == HardwareLimits::max_exponent &&
              PortableLimits::max_exponent10 == HardwareLimits::max_exponent10 &&
              PortableLimits::traps == HardwareLimits::traps &&
              PortableLimits::tinyness_before == HardwareLimits::tinyness_before);

TEST(PortableLimits, ValuesAreTheX87Ones) {
  const struct {
    const char* name;
    Extended portable;
    long double hardware;
  } values[] = {
      {"min", PortableLimits::min(), HardwareLimits::min()},
      {"max", PortableLimits::max(), HardwareLimits::max()},
      {"lowest", PortableLimits::lowest(), HardwareLimits::lowest()},
      {"epsilon", PortableLimits::epsilon(), HardwareLimits::epsilon()},
      {"round_error", PortableLimits::round_error(), HardwareLimits::round_error()},
      {"infinity", PortableLimits::infinity(), HardwareLimits::infinity()},
      {"quiet_NaN", PortableLimits::quiet_NaN(), HardwareLimits::quiet_NaN()},
      {"signaling_NaN", PortableLimits::signaling_NaN(), HardwareLimits::signaling_NaN()},
      {"denorm_min", PortableLimits::denorm_min(), HardwareLimits::denorm_min()},
  };
  for (const auto& value : values) {
    EXPECT_EQ(Text(BitsOf(value.portable)), Text(BitsOf(value.hardware))) << value.name;
  }
}

}  // namespace
}  // namespace quorvane
