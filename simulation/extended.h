#pragma once

#include <algorithm>
#include <bit>
#include <cmath>
#include <cstdint>
#include <cstring>
#include <limits>
#include <utility>

#if defined(QUORVANE_PORTABLE_EXTENDED)
#include <mpfr.h>
#endif

namespace quorvane {

// The real type of every simulation value: IEEE 754 extended precision with a
// 64-bit significand (explicit integer bit), a 15-bit exponent, subnormals
// and rounding to nearest, ties to even, after every operation.
//
// Two backends give the same bits for every operation:
//  - by default `long double`, evaluated by the x87 unit (x86 with GCC or
//    Clang, where it is this format);
//  - with QUORVANE_PORTABLE_EXTENDED defined (the CMake option of the same
//    name), a value class that stores the 80-bit format's fields and
//    computes on integers (MPFR for the rare and edge cases), for machines
//    whose `long double` is another format.
// The core names the type and its constants, classification and conversions
// only through this header, so that it compiles unchanged for both.

// The stored fields of an extended value as the 80-bit format holds them:
// the 64-bit significand with its explicit integer bit (0 for zero, top bit
// clear for subnormals), the biased 15-bit exponent (0 for zeros and
// subnormals, 0x7FFF for infinities and NaN) and the sign.
struct ExtendedFields {
  std::uint64_t significand = 0;
  int biased_exponent = 0;
  bool negative = false;
};

inline constexpr int kExtendedExponentBias = 16383;

#if !defined(QUORVANE_PORTABLE_EXTENDED)

using Extended = long double;

static_assert(std::numeric_limits<Extended>::digits == 64,
              "the hardware backend needs the 80-bit extended format (x86 long double); "
              "configure with -DQUORVANE_PORTABLE_EXTENDED=ON elsewhere");
static_assert(std::numeric_limits<Extended>::max_exponent == 16384,
              "the hardware backend needs the 15-bit extended exponent");

// Constants that are compile-time values with this backend.
#define QUORVANE_EXTENDED_CONSTEXPR constexpr

// significand * 2^exponent, for results in the normal range (exact there).
constexpr Extended MakeExtended(std::uint64_t significand, int exponent) {
  Extended value = static_cast<Extended>(significand);
  for (; exponent > 0; --exponent) {
    value *= 2;
  }
  for (; exponent < 0; ++exponent) {
    value /= 2;
  }
  return value;
}

inline Extended Abs(Extended v) { return std::fabs(v); }
inline bool SignBit(Extended v) { return std::signbit(v); }
inline bool IsFinite(Extended v) { return std::isfinite(v); }
inline bool IsNan(Extended v) { return std::isnan(v); }
inline bool IsInf(Extended v) { return std::isinf(v); }
// The binary exponent of a finite nonzero value: floor(log2 |v|).
inline int Ilogb(Extended v) { return std::ilogb(v); }
// `v` rounded to an integer, ties to even, as an unsigned 64-bit integer
// (v must round to 0..2^64-1).
inline std::uint64_t RoundToUint64(Extended v) {
  return static_cast<std::uint64_t>(std::nearbyint(v));
}
constexpr Extended ExtendedInfinity() { return std::numeric_limits<Extended>::infinity(); }
// The smallest positive normal value, 2^-16382.
constexpr Extended ExtendedMinNormal() { return std::numeric_limits<Extended>::min(); }
inline double ToDouble(Extended v) { return static_cast<double>(v); }
// The square root, rounded once.
inline Extended Sqrt(Extended v) { return std::sqrt(v); }
// v * 2^exponent, rounded once (exact unless the result is subnormal).
inline Extended Ldexp(Extended v, int exponent) { return std::ldexp(v, exponent); }
// v / 2 rounded once: the product by 0.5 (exact unless the result is subnormal).
inline Extended Halved(Extended v) { return v * 0.5L; }
// The next value after `from` in the direction of `to` (`to` if they are equal).
inline Extended NextAfter(Extended from, Extended to) { return std::nextafter(from, to); }

// Read in place, without a call: writers of many values read every one.
inline ExtendedFields Decompose(Extended v) {
  unsigned char bytes[sizeof(Extended)];
  std::memcpy(bytes, &v, sizeof bytes);
  ExtendedFields fields;
  std::memcpy(&fields.significand, bytes, 8);
  const unsigned sign_exponent = bytes[8] | (static_cast<unsigned>(bytes[9]) << 8U);
  fields.biased_exponent = static_cast<int>(sign_exponent & 0x7FFFU);
  fields.negative = (sign_exponent & 0x8000U) != 0;
  return fields;
}

#else  // QUORVANE_PORTABLE_EXTENDED

#define QUORVANE_EXTENDED_CONSTEXPR constexpr

class Extended;

namespace detail {

// GCC and Clang on 64-bit targets; the portable arithmetic needs one of them.
__extension__ using Uint128 = unsigned __int128;

inline constexpr std::uint16_t kSignMask = 0x8000;
inline constexpr int kExponentMask = 0x7FFF;
inline constexpr int kMaxNormalExponent = 0x7FFE;
inline constexpr std::uint64_t kIntegerBit = std::uint64_t{1} << 63U;
inline constexpr std::uint64_t kQuietBit = std::uint64_t{1} << 62U;

enum class Operation { kAdd, kSubtract, kMultiply, kDivide };

// The operations that the inline arithmetic below leaves to MPFR: those with
// an operand or a result outside the normal range (subnormals, infinities,
// NaN, overflow). A function of its operands alone (MPFR's state is set the
// same way for every call), declared so that the compiler may compute a
// repeated operation once and move it out of loops; out of line and cold, so
// that the common path keeps its values in registers.
[[gnu::cold, gnu::const]] Extended SlowOperation(Operation operation, Extended a, Extended b);
Extended SlowMakeExtended(std::uint64_t significand, int exponent);

// MPFR keeps its exponent range per thread: every thread that computes sets
// it once, to the extended format's (emin for the smallest subnormal 2^-16445,
// emax for values below 2^16384), before its first rounding.
void SetExtendedRange();
inline void EnsureExtendedRange() {
  static thread_local bool ready = false;
  if (!ready) [[unlikely]] {
    SetExtendedRange();
    ready = true;
  }
}

}  // namespace detail

// An extended value stored as the 80-bit format stores it: the 64-bit
// significand with its explicit integer bit, and a 16-bit word of the sign
// (top bit) and the biased 15-bit exponent. Only canonical encodings occur:
// the integer bit is set exactly for normal values, infinities and NaN.
//
// Addition, subtraction, multiplication and division of normal values with a
// normal result are computed here on 128-bit integers, rounded once to
// nearest, ties to even; every other case (and the square root, the text
// conversions and the rarer helpers) goes through MPFR at 64 bits with the
// format's exponent range and subnormals. NaN results carry the bits the x87
// unit gives: an operand's NaN made quiet (of two, the one with the larger
// significand, else the positive one; a quiet one before a signaling one),
// or the default NaN (negative, significand 0xC000000000000000) for an
// invalid operation.
class Extended {
 public:
  constexpr Extended() = default;
  constexpr Extended(int v) : Extended(static_cast<long long>(v)) {}
  constexpr Extended(long v) : Extended(static_cast<long long>(v)) {}
  constexpr Extended(long long v)
      : Extended(FromInteger(
            v < 0 ? 0 - static_cast<unsigned long long>(v) : static_cast<unsigned long long>(v),
            v < 0)) {}
  constexpr Extended(unsigned v) : Extended(static_cast<unsigned long long>(v)) {}
  constexpr Extended(unsigned long v) : Extended(static_cast<unsigned long long>(v)) {}
  constexpr Extended(unsigned long long v) : Extended(FromInteger(v, false)) {}

  // The value of these stored fields, which must be a canonical encoding.
  static constexpr Extended FromBits(std::uint64_t significand, std::uint16_t sign_exponent) {
    Extended r;
    r.significand_ = significand;
    r.sign_exponent_ = sign_exponent;
    return r;
  }
  constexpr std::uint64_t significand() const { return significand_; }
  constexpr std::uint16_t sign_exponent() const { return sign_exponent_; }
  constexpr int biased_exponent() const { return sign_exponent_ & detail::kExponentMask; }
  constexpr bool negative() const { return (sign_exponent_ & detail::kSignMask) != 0; }

  [[gnu::always_inline]] friend Extended operator+(Extended a, Extended b) {
    return Add(a, b, false);
  }
  [[gnu::always_inline]] friend Extended operator-(Extended a, Extended b) {
    return Add(a, b, true);
  }
  friend inline Extended operator*(Extended a, Extended b);
  friend inline Extended operator/(Extended a, Extended b);
  Extended& operator+=(Extended b) { return *this = *this + b; }
  Extended& operator-=(Extended b) { return *this = *this - b; }
  Extended& operator*=(Extended b) { return *this = *this * b; }
  Extended& operator/=(Extended b) { return *this = *this / b; }
  friend constexpr Extended operator-(Extended a) {
    return FromBits(a.significand_,
                    static_cast<std::uint16_t>(a.sign_exponent_ ^ detail::kSignMask));
  }
  friend constexpr Extended operator+(Extended a) { return a; }

  // IEEE comparisons: false whenever a NaN takes part, except !=; the two
  // zeros are equal.
  friend constexpr bool operator==(Extended a, Extended b) {
    if (a.IsNan() || b.IsNan()) {
      return false;
    }
    return (a.significand_ == b.significand_ && a.sign_exponent_ == b.sign_exponent_) ||
           (a.IsZero() && b.IsZero());
  }
  friend constexpr bool operator!=(Extended a, Extended b) { return !(a == b); }
  friend constexpr bool operator<(Extended a, Extended b) {
    if (a.IsNan() || b.IsNan()) {
      return false;
    }
    if (a.negative() != b.negative()) {
      return a.negative() && !(a.IsZero() && b.IsZero());
    }
    return a.negative() ? MagnitudeLess(b, a) : MagnitudeLess(a, b);
  }
  friend constexpr bool operator>(Extended a, Extended b) { return b < a; }
  friend constexpr bool operator<=(Extended a, Extended b) {
    return !a.IsNan() && !b.IsNan() && !(b < a);
  }
  friend constexpr bool operator>=(Extended a, Extended b) { return b <= a; }

  // The nearest double (ties to even), for plotting and summaries.
  explicit operator double() const;

  constexpr bool IsNan() const {
    return biased_exponent() == detail::kExponentMask && significand_ != detail::kIntegerBit;
  }
  constexpr bool IsZero() const { return biased_exponent() == 0 && significand_ == 0; }
  friend constexpr bool IsFiniteEncoding(Extended v) {
    return v.biased_exponent() != detail::kExponentMask;
  }

 private:
  static constexpr Extended FromInteger(unsigned long long magnitude, bool negative) {
    Extended r;
    if (magnitude != 0) {
      const int shift = std::countl_zero(static_cast<std::uint64_t>(magnitude));
      r.significand_ = static_cast<std::uint64_t>(magnitude) << shift;
      r.sign_exponent_ = static_cast<std::uint16_t>((negative ? detail::kSignMask : 0) |
                                                    (kExtendedExponentBias + 63 - shift));
    }
    return r;
  }

  static constexpr bool MagnitudeLess(Extended a, Extended b) {
    return a.biased_exponent() < b.biased_exponent() ||
           (a.biased_exponent() == b.biased_exponent() && a.significand_ < b.significand_);
  }

  [[gnu::always_inline]] static Extended Add(Extended a, Extended b, bool subtract);

  std::uint64_t significand_ = 0;
  std::uint16_t sign_exponent_ = 0;
};

namespace detail {

constexpr bool IsNormalExponent(int biased_exponent) {
  return static_cast<unsigned>(biased_exponent - 1) < static_cast<unsigned>(kMaxNormalExponent);
}

// The bits of a result the inline arithmetic computed, and whether they are
// the result: false when the rounded value is not normal (then the checked
// operations compute it again on the slow path). Bits above the 16 of the
// format's sign and exponent word are clear.
struct InlineResult {
  std::uint64_t significand;
  std::uint32_t sign_exponent;
  bool normal;
};

// Rounds high * 2^64 + rest, where the top bit of `high` is set, to `high`
// or the next value up (to nearest, ties to even) as the significand of
// biased exponent `biased_exponent`; or, where `zero` holds, gives the zero
// of sign `sign` (then `high` and the exponent do not matter). Free of
// branches that depend on the data's common variety, as are the operations
// below on their common path: the rounding direction, the operands' order
// and signs and exact zeros come close to at random in a run.
[[gnu::always_inline]] inline InlineResult RoundToNormal(std::uint64_t high, std::uint64_t rest,
                                                         int biased_exponent, std::uint32_t sign,
                                                         bool zero) {
  // Up when rest + 2^63 - 1 + (high & 1) carries: above half, or at half
  // with `high` odd.
  std::uint64_t unused = 0;
  const std::uint64_t up = __builtin_add_overflow(rest, kIntegerBit - 1 + (high & 1U), &unused);
  std::uint64_t significand = 0;
  // A carry out of the significand: 2^64, which is 2^63 one binade up.
  const std::uint64_t carry = __builtin_add_overflow(high, up, &significand);
  significand |= carry << 63U;
  biased_exponent += static_cast<int>(carry);
  const std::uint64_t keep = static_cast<std::uint64_t>(zero) - 1;
  return {significand & keep,
          static_cast<std::uint16_t>(sign | (static_cast<unsigned>(biased_exponent) & keep)),
          IsNormalExponent(biased_exponent) || zero};
}

// The operands the fast paths take: normal values, and zeros, the only
// values whose significand is 0.
inline bool IsNormalOrZero(Extended v) {
  return IsNormalExponent(v.biased_exponent()) | (v.significand() == 0);
}

// floor((2^128 - 1) / divisor) - 2^64 for a divisor with its top bit set:
// a table of 2^19 / d9 for the divisor's top 9 bits d9 and Newton steps on
// 64-bit words (Moeller and Granlund, "Improved division by invariant
// integers", IEEE Trans. Computers 60(2), 2011, algorithm 2).
inline constexpr auto kReciprocalTable = [] {
  struct Table {
    std::uint16_t entries[256];
  } table{};
  for (unsigned i = 0; i < 256; ++i) {
    table.entries[i] = static_cast<std::uint16_t>(0x7FD00U / (256U + i));
  }
  return table;
}();

[[gnu::always_inline]] inline std::uint64_t Reciprocal(std::uint64_t divisor) {
  const std::uint64_t v0 = kReciprocalTable.entries[(divisor >> 55U) - 256U];
  const std::uint64_t d40 = (divisor >> 24U) + 1;
  const std::uint64_t v1 = (v0 << 11U) - ((v0 * v0 * d40) >> 40U) - 1;
  const std::uint64_t v2 = (v1 << 13U) + ((v1 * ((std::uint64_t{1} << 60U) - v1 * d40)) >> 47U);
  const std::uint64_t d0 = divisor & 1U;
  const std::uint64_t d63 = (divisor >> 1U) + d0;  // ceil(divisor / 2)
  const std::uint64_t e = ((v2 >> 1U) & (0 - d0)) - v2 * d63;
  const std::uint64_t v3 =
      static_cast<std::uint64_t>((static_cast<Uint128>(v2) * e) >> 65U) + (v2 << 31U);
  const Uint128 product = static_cast<Uint128>(v3) * divisor + divisor;
  return v3 - static_cast<std::uint64_t>(product >> 64U) - divisor;
}

// (high * 2^64 + low) / divisor and its remainder, for a divisor with its
// top bit set and high < divisor: the quotient estimated from the
// reciprocal, corrected once (computed) or twice (rare), as in algorithm 4
// of the paper above. No hardware division: it is slow on many CPUs.
[[gnu::always_inline]] inline std::uint64_t DivideWide(std::uint64_t high, std::uint64_t low,
                                                       std::uint64_t divisor,
                                                       std::uint64_t& remainder) {
  const Uint128 estimate = static_cast<Uint128>(Reciprocal(divisor)) * high +
                           ((static_cast<Uint128>(high) << 64U) | low);
  std::uint64_t quotient = static_cast<std::uint64_t>(estimate >> 64U) + 1;
  std::uint64_t r = low - quotient * divisor;
  const bool over = r > static_cast<std::uint64_t>(estimate);
  quotient -= static_cast<std::uint64_t>(over);
  r += divisor & (0 - static_cast<std::uint64_t>(over));
  if (r >= divisor) [[unlikely]] {
    ++quotient;
    r -= divisor;
  }
  remainder = r;
  return quotient;
}

// The inline arithmetic on normal values and zeros, given as their
// significands and sign and exponent words (bits above the word's 16 are
// ignored). Any bits give some result without undefined behaviour, so that
// unchecked values (below) may compute on whatever a failed operation left.

// The larger magnitude is placed with its integer bit at bit 126 of a
// 128-bit word and the smaller one below it, shifted right by the exponent
// difference; the bits it loses are kept as one sticky bit at bit 0, far
// below the rounding place (differences of 0 and 1, where a subtraction can
// cancel, lose none). A subtraction of magnitudes adds the two's complement.
// A zero operand takes the same path and leaves the other operand
// unchanged; an exact zero sum is replaced by a zero at the end.
[[gnu::always_inline]] inline InlineResult AddInline(std::uint64_t significand_a,
                                                     std::uint32_t sign_exponent_a,
                                                     std::uint64_t significand_b,
                                                     std::uint32_t sign_exponent_b) {
  const auto exponent_a = static_cast<int>(sign_exponent_a & kExponentMask);
  const auto exponent_b = static_cast<int>(sign_exponent_b & kExponentMask);
  const Uint128 key_a = (static_cast<Uint128>(exponent_a) << 64U) | significand_a;
  const Uint128 key_b = (static_cast<Uint128>(exponent_b) << 64U) | significand_b;
  // The operands ordered by magnitude, selected through masks.
  const std::uint64_t b_larger = std::uint64_t{0} - (key_b > key_a ? 1U : 0U);
  const std::uint64_t large = (significand_b & b_larger) | (significand_a & ~b_larger);
  const std::uint64_t small = (significand_a & b_larger) | (significand_b & ~b_larger);
  const auto exponent_mask = static_cast<int>(b_larger);
  const int exponent = (exponent_b & exponent_mask) | (exponent_a & ~exponent_mask);
  const int difference = exponent - ((exponent_a & exponent_mask) | (exponent_b & ~exponent_mask));
  const int shift = std::min(difference, 127);
  // Bits are lost beyond a difference of 63: the low shift - 63 bits.
  const bool lost = (shift > 63) & ((small << ((127 - shift) & 63)) != 0);
  const Uint128 aligned =
      ((static_cast<Uint128>(small) << 63U) >> shift) | static_cast<Uint128>(lost);
  // All ones when the magnitudes are subtracted.
  const std::uint64_t negate =
      std::uint64_t{0} - (((sign_exponent_a ^ sign_exponent_b) & kSignMask) >> 15U);
  const Uint128 complement =
      (static_cast<Uint128>(static_cast<std::uint64_t>(aligned >> 64U) ^ negate) << 64U) |
      (static_cast<std::uint64_t>(aligned) ^ negate);
  Uint128 sum = (static_cast<Uint128>(large) << 63U) + complement + (negate & 1U);
  const bool cancelled = sum == 0;
  // Cancellation leaves the leading one anywhere, in the low word too. The
  // word searched for it is the low one where the high one is zero
  // (selected through a mask: a cancellation comes at random), with bit 0
  // set so that an exact zero, whose result is replaced, has one too.
  const auto high = static_cast<std::uint64_t>(sum >> 64U);
  const std::uint64_t high_zero = std::uint64_t{0} - static_cast<std::uint64_t>(high == 0);
  const int leading_zeros =
      __builtin_clzll(high | (static_cast<std::uint64_t>(sum) & high_zero) | 1U) +
      static_cast<int>(high_zero & 64U);
  sum <<= leading_zeros;
  // The sign of the larger operand; for an exact zero sum, -0 only when
  // both terms are negative (zeros), else +0 (rounding to nearest).
  const std::uint32_t cancelled_mask = 0U - static_cast<std::uint32_t>(cancelled);
  const std::uint32_t sign =
      ((((sign_exponent_b & b_larger) | (sign_exponent_a & ~b_larger)) & ~cancelled_mask) |
       (sign_exponent_a & sign_exponent_b & cancelled_mask)) &
      kSignMask;
  return RoundToNormal(static_cast<std::uint64_t>(sum >> 64U), static_cast<std::uint64_t>(sum),
                       exponent + 1 - leading_zeros, sign, cancelled);
}

// A zero operand gives a zero product, which takes the same path and is
// replaced by a zero of the product's sign at the end.
[[gnu::always_inline]] inline InlineResult MultiplyInline(std::uint64_t significand_a,
                                                          std::uint32_t sign_exponent_a,
                                                          std::uint64_t significand_b,
                                                          std::uint32_t sign_exponent_b) {
  const Uint128 product = static_cast<Uint128>(significand_a) * significand_b;
  // The product of two significands in [2^63, 2^64) lies in [2^126, 2^128):
  // one place left when it lies below 2^127.
  const auto high = static_cast<std::uint64_t>(product >> 64U);
  const std::uint64_t below = 1U - (high >> 63U);
  const int exponent = static_cast<int>(sign_exponent_a & kExponentMask) +
                       static_cast<int>(sign_exponent_b & kExponentMask) - kExtendedExponentBias +
                       1 - static_cast<int>(below);
  const Uint128 normalized = product << below;
  return RoundToNormal(static_cast<std::uint64_t>(normalized >> 64U),
                       static_cast<std::uint64_t>(normalized), exponent,
                       (sign_exponent_a ^ sign_exponent_b) & kSignMask, high == 0);
}

// The 64-bit quotient of the significands and one more comparison of the
// remainder with half the divisor give the rounding: below, at or above half
// a unit, or exact. A zero dividend gives a zero quotient; the divisor must
// be normal (its integer bit is taken as set).
[[gnu::always_inline]] inline InlineResult DivideInline(std::uint64_t dividend,
                                                        std::uint32_t sign_exponent_a,
                                                        std::uint64_t divisor,
                                                        std::uint32_t sign_exponent_b) {
  divisor |= kIntegerBit;
  // A quotient in [2^63, 2^64): the dividend scaled by 2^63, or by 2^64
  // when it is the smaller significand.
  const bool smaller = dividend < divisor;
  const int exponent = static_cast<int>(sign_exponent_a & kExponentMask) -
                       static_cast<int>(sign_exponent_b & kExponentMask) + kExtendedExponentBias -
                       static_cast<int>(smaller);
  std::uint64_t remainder = 0;
  const std::uint64_t quotient =
      DivideWide(dividend >> (smaller ? 0U : 1U),
                 (dividend << 63U) & (static_cast<std::uint64_t>(smaller) - 1), divisor, remainder);
  const std::uint64_t to_next = divisor - remainder;
  const bool inexact = remainder != 0;
  const std::uint64_t rest = (static_cast<std::uint64_t>(inexact & (remainder >= to_next)) << 63U) |
                             static_cast<std::uint64_t>(inexact & (remainder != to_next));
  return RoundToNormal(quotient, rest, exponent, (sign_exponent_a ^ sign_exponent_b) & kSignMask,
                       dividend == 0);
}

}  // namespace detail

inline Extended Extended::Add(Extended a, Extended b, bool subtract) {
  if (detail::IsNormalOrZero(a) & detail::IsNormalOrZero(b)) [[likely]] {
    const detail::InlineResult r =
        detail::AddInline(a.significand_, a.sign_exponent_, b.significand_,
                          b.sign_exponent_ ^ (subtract ? detail::kSignMask : 0U));
    if (r.normal) [[likely]] {
      return FromBits(r.significand, static_cast<std::uint16_t>(r.sign_exponent));
    }
  }
  return detail::SlowOperation(subtract ? detail::Operation::kSubtract : detail::Operation::kAdd, a,
                               b);
}

inline Extended operator*(Extended a, Extended b) {
  if (detail::IsNormalOrZero(a) & detail::IsNormalOrZero(b)) [[likely]] {
    const detail::InlineResult r = detail::MultiplyInline(a.significand(), a.sign_exponent(),
                                                          b.significand(), b.sign_exponent());
    if (r.normal) [[likely]] {
      return Extended::FromBits(r.significand, static_cast<std::uint16_t>(r.sign_exponent));
    }
  }
  return detail::SlowOperation(detail::Operation::kMultiply, a, b);
}

[[gnu::always_inline]] inline Extended operator/(Extended a, Extended b) {
  if (detail::IsNormalOrZero(a) & detail::IsNormalExponent(b.biased_exponent())) [[likely]] {
    const detail::InlineResult r = detail::DivideInline(a.significand(), a.sign_exponent(),
                                                        b.significand(), b.sign_exponent());
    if (r.normal) [[likely]] {
      return Extended::FromBits(r.significand, static_cast<std::uint16_t>(r.sign_exponent));
    }
  }
  return detail::SlowOperation(detail::Operation::kDivide, a, b);
}

// significand * 2^exponent, rounded once to the format.
constexpr Extended MakeExtended(std::uint64_t significand, int exponent) {
  if (significand == 0) {
    return Extended();
  }
  if (exponent > -20000 && exponent < 20000) {
    const int shift = std::countl_zero(significand);
    const int biased = exponent + 63 - shift + kExtendedExponentBias;
    if (detail::IsNormalExponent(biased)) {
      return Extended::FromBits(significand << shift, static_cast<std::uint16_t>(biased));
    }
  }
  return detail::SlowMakeExtended(significand, exponent);
}

constexpr Extended Abs(Extended v) {
  return Extended::FromBits(v.significand(),
                            static_cast<std::uint16_t>(v.sign_exponent() & ~detail::kSignMask));
}
constexpr bool SignBit(Extended v) { return v.negative(); }
constexpr bool IsFinite(Extended v) { return v.biased_exponent() != detail::kExponentMask; }
constexpr bool IsNan(Extended v) { return v.IsNan(); }
constexpr bool IsInf(Extended v) {
  return v.biased_exponent() == detail::kExponentMask && v.significand() == detail::kIntegerBit;
}
// As std::ilogb: FP_ILOGB0 for zero, FP_ILOGBNAN for NaN, INT_MAX for infinities.
constexpr int Ilogb(Extended v) {
  if (v.IsZero()) {
    return FP_ILOGB0;
  }
  if (!IsFinite(v)) {
    return IsNan(v) ? FP_ILOGBNAN : std::numeric_limits<int>::max();
  }
  // Subnormals have the smallest normal binade's scale, 2^(1 - bias).
  const int biased = v.biased_exponent() == 0 ? 1 : v.biased_exponent();
  return biased - kExtendedExponentBias - std::countl_zero(v.significand());
}
std::uint64_t RoundToUint64(Extended v);
constexpr Extended ExtendedInfinity() {
  return Extended::FromBits(detail::kIntegerBit, detail::kExponentMask);
}
// The smallest positive normal value, 2^-16382.
constexpr Extended ExtendedMinNormal() { return Extended::FromBits(detail::kIntegerBit, 1); }
double ToDouble(Extended v);
inline Extended::operator double() const { return ToDouble(*this); }
Extended Sqrt(Extended v);
Extended Ldexp(Extended v, int exponent);
// v / 2 rounded once, the bits of v * 0.5: a normal value that stays normal
// moves one binade down and a zero stays as it is, without a product; the
// rest (results below the normal range, infinities, NaN) go through it.
inline Extended Halved(Extended v) {
  const int exponent = v.biased_exponent();
  const bool down =
      static_cast<unsigned>(exponent - 2) < static_cast<unsigned>(detail::kMaxNormalExponent - 1);
  if (down | (v.significand() == 0)) [[likely]] {
    return Extended::FromBits(v.significand(),
                              static_cast<std::uint16_t>(v.sign_exponent() - (down ? 1 : 0)));
  }
  return v * Extended::FromBits(detail::kIntegerBit, kExtendedExponentBias - 1);
}
Extended NextAfter(Extended from, Extended to);

constexpr ExtendedFields Decompose(Extended v) {
  return {v.significand(), v.biased_exponent(), v.negative()};
}

namespace detail {
// Whether an unchecked operation of the thread's current sequence failed.
inline thread_local bool unchecked_sequence_failed = false;
}  // namespace detail

// An extended value for a sequence of operations on the inline path alone,
// for a computation that can run again on Extended when the sequence fails
// (the stepping does so for an axis of a step). The operations take no
// branch to the slow path and keep no operand for it: a failure is only
// recorded, in one flag of the calling thread. An operation fails when an
// operand was not normal or zero as it was made from an Extended, when its
// result is not normal or zero, or when it divides by zero. Until the first
// failure every value holds exactly the bits that Extended's operations
// give; after it, the values of the sequence are meaningless, but
// computing on them is harmless.
class UncheckedExtended {
 public:
  explicit UncheckedExtended(Extended v)
      : significand_(v.significand()), sign_exponent_(v.sign_exponent()) {
    detail::unchecked_sequence_failed |= !detail::IsNormalOrZero(v);
  }

  // Starts a sequence on the calling thread: forgets earlier failures.
  static void BeginSequence() { detail::unchecked_sequence_failed = false; }
  // Whether an operation of the calling thread's sequence has failed.
  static bool SequenceFailed() { return detail::unchecked_sequence_failed; }

  Extended value() const {
    return Extended::FromBits(significand_, static_cast<std::uint16_t>(sign_exponent_));
  }

  [[gnu::always_inline]] friend UncheckedExtended operator+(UncheckedExtended a,
                                                            UncheckedExtended b) {
    return Of(
        detail::AddInline(a.significand_, a.sign_exponent_, b.significand_, b.sign_exponent_));
  }
  [[gnu::always_inline]] friend UncheckedExtended operator-(UncheckedExtended a,
                                                            UncheckedExtended b) {
    return Of(detail::AddInline(a.significand_, a.sign_exponent_, b.significand_,
                                b.sign_exponent_ ^ detail::kSignMask));
  }
  [[gnu::always_inline]] friend UncheckedExtended operator*(UncheckedExtended a,
                                                            UncheckedExtended b) {
    return Of(
        detail::MultiplyInline(a.significand_, a.sign_exponent_, b.significand_, b.sign_exponent_));
  }
  [[gnu::always_inline]] friend UncheckedExtended operator/(UncheckedExtended a,
                                                            UncheckedExtended b) {
    detail::unchecked_sequence_failed |= (b.sign_exponent_ & detail::kExponentMask) == 0;
    return Of(
        detail::DivideInline(a.significand_, a.sign_exponent_, b.significand_, b.sign_exponent_));
  }
  friend UncheckedExtended Abs(UncheckedExtended v) {
    v.sign_exponent_ &= ~static_cast<std::uint32_t>(detail::kSignMask);
    return v;
  }
  // v / 2: one binade down; a failure where that leaves the normal range.
  friend UncheckedExtended Halved(UncheckedExtended v) {
    const std::uint32_t exponent = v.sign_exponent_ & detail::kExponentMask;
    detail::unchecked_sequence_failed |= exponent == 1;
    v.sign_exponent_ -= exponent > 1 ? 1U : 0U;
    return v;
  }

 private:
  UncheckedExtended(std::uint64_t significand, std::uint32_t sign_exponent)
      : significand_(significand), sign_exponent_(sign_exponent) {}

  [[gnu::always_inline]] static UncheckedExtended Of(detail::InlineResult r) {
    detail::unchecked_sequence_failed |= !r.normal;
    return {r.significand, r.sign_exponent};
  }

  std::uint64_t significand_ = 0;
  std::uint32_t sign_exponent_ = 0;
};

namespace detail {

// An MPFR number of the format's precision in storage of its own, for the
// routines that compute on MPFR: the slow path of the arithmetic and the
// reading and writing of text. It sets the thread's exponent range.
class MpfrValue {
 public:
  MpfrValue();
  // Exact; a NaN keeps no sign or payload.
  explicit MpfrValue(Extended v);
  MpfrValue(const MpfrValue&) = delete;
  MpfrValue& operator=(const MpfrValue&) = delete;

  mpfr_ptr get() { return value_; }
  mpfr_srcptr get() const { return value_; }
  // The value as the format holds it, for a value that an MPFR routine
  // wrote rounded to nearest with the result `ternary`: below the normal
  // range it is rounded again at the subnormal's place. MPFR's NaN becomes
  // the default NaN.
  Extended Rounded(int ternary);

 private:
  static constexpr int kLimbs = (64 + GMP_NUMB_BITS - 1) / GMP_NUMB_BITS;

  mpfr_t value_;
  mp_limb_t limbs_[kLimbs];
};

}  // namespace detail

#endif  // QUORVANE_PORTABLE_EXTENDED

}  // namespace quorvane

#if defined(QUORVANE_PORTABLE_EXTENDED)

// The limits of the portable type are those of the 80-bit format.
template <>
class std::numeric_limits<quorvane::Extended> {
 public:
  static constexpr bool is_specialized = true;
  static constexpr bool is_signed = true;
  static constexpr bool is_integer = false;
  static constexpr bool is_exact = false;
  static constexpr bool has_infinity = true;
  static constexpr bool has_quiet_NaN = true;
  static constexpr bool is_iec559 = true;
  static constexpr int radix = 2;
  static constexpr int digits = 64;
  static constexpr int digits10 = 18;
  static constexpr int max_digits10 = 21;
  static constexpr int min_exponent = -16381;
  static constexpr int max_exponent = 16384;
  static constexpr std::float_round_style round_style = std::round_to_nearest;
  static constexpr quorvane::Extended min() { return quorvane::ExtendedMinNormal(); }
  static constexpr quorvane::Extended max() {
    return quorvane::Extended::FromBits(0xFFFFFFFFFFFFFFFFULL, 0x7FFE);
  }
  static constexpr quorvane::Extended lowest() { return -max(); }
  static constexpr quorvane::Extended epsilon() { return quorvane::MakeExtended(1, -63); }
  static constexpr quorvane::Extended denorm_min() { return quorvane::Extended::FromBits(1, 0); }
  static constexpr quorvane::Extended infinity() { return quorvane::ExtendedInfinity(); }
  // The quiet NaN of the x87 format's constants: positive, significand
  // 0xC000000000000000.
  static constexpr quorvane::Extended quiet_NaN() {
    return quorvane::Extended::FromBits(0xC000000000000000ULL, 0x7FFF);
  }
};

#endif  // QUORVANE_PORTABLE_EXTENDED
