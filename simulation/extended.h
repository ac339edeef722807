#pragma once

#include <cstdint>
#include <limits>
#include <type_traits>

namespace quorvane {

// The real type of every simulation value, `Extended`: IEEE 754 extended
// precision with a 64-bit significand (explicit integer bit), a 15-bit
// exponent, subnormals and rounding to nearest, ties to even, after every
// operation.
//
// Two backends give the same bits for every operation; the build includes
// one of them below:
//  - by default `long double`, evaluated by the x87 unit (x86 with GCC or
//    Clang, where it is this format): extended_x87.inc;
//  - with QUORVANE_PORTABLE_EXTENDED defined (the CMake option of the same
//    name), a value class that stores the 80-bit format's fields and
//    computes on 128-bit integers, with MPFR for the rare cases, for
//    machines whose `long double` is another format: extended_portable.inc.
// The core names the type and its constants, classification and conversions
// only through this header, so that it compiles unchanged for both. The
// interface both backends give is declared after the backend's header. The
// stepping has backends of its own, chosen by the same switch
// (simulation/stepping_x87.inc and stepping_portable.inc).

// The stored fields of an extended value as the 80-bit format holds them:
// the 64-bit significand with its explicit integer bit (0 for zero, top bit
// clear for subnormals), the biased 15-bit exponent (0 for zeros and
// subnormals, kExtendedMaxBiasedExponent for infinities and NaN) and the
// sign.
struct ExtendedFields {
  std::uint64_t significand = 0;
  int biased_exponent = 0;
  bool negative = false;
};

inline constexpr int kExtendedExponentBias = 16383;
// The biased exponent of infinities and NaN.
inline constexpr int kExtendedMaxBiasedExponent = 0x7FFF;

// The weight of the lowest significand bit of a finite value with this
// biased exponent, as a power of two: biased - bias - 63, and for the biased
// exponent 0 (zeros and subnormals) that of the smallest normal binade.
constexpr int LowestBitExponent(int biased_exponent) {
  return (biased_exponent == 0 ? 1 : biased_exponent) - kExtendedExponentBias - 63;
}

namespace detail {

// GCC and Clang on 64-bit targets; the text writers and the portable
// arithmetic need one of them.
__extension__ using Uint128 = unsigned __int128;

}  // namespace detail
}  // namespace quorvane

#if defined(QUORVANE_PORTABLE_EXTENDED)
#include "simulation/extended_portable.inc"
#else
#include "simulation/extended_x87.inc"
#endif

namespace quorvane {

// The interface of both backends, which define everything declared here.
//
// Extended is a trivially copyable value, zero when value-initialized,
// constructible from every integer type (exactly up to 64 bits). The
// operations +, -, *, / and their compound assignments are each rounded
// once; unary minus is exact. Comparisons follow IEEE 754: false whenever a
// NaN takes part, except !=, and the two zeros are equal. An explicit
// conversion to double rounds to nearest, ties to even.
// std::numeric_limits<Extended> describes the 80-bit format.
static_assert(std::is_trivially_copyable_v<Extended>);
static_assert(std::numeric_limits<Extended>::is_specialized &&
              std::numeric_limits<Extended>::radix == 2 &&
              std::numeric_limits<Extended>::digits == 64 &&
              std::numeric_limits<Extended>::min_exponent == -16381 &&
              std::numeric_limits<Extended>::max_exponent == 16384 &&
              std::numeric_limits<Extended>::has_infinity &&
              std::numeric_limits<Extended>::has_quiet_NaN);

// significand * 2^exponent, for results in the normal range (exact there).
constexpr Extended MakeExtended(std::uint64_t significand, int exponent);
// +infinity.
constexpr Extended ExtendedInfinity();
// The smallest positive normal value, 2^-16382.
constexpr Extended ExtendedMinNormal();

// |v|, exact (a NaN keeps its payload).
Extended Abs(Extended v);
// Whether the sign bit is set: true for -0 and for negative NaNs too.
bool SignBit(Extended v);
bool IsFinite(Extended v);
bool IsNan(Extended v);
bool IsInf(Extended v);
// As std::ilogb: floor(log2 |v|) for a finite nonzero value, subnormals
// included; FP_ILOGB0 for zero, FP_ILOGBNAN for NaN, INT_MAX for infinities.
int Ilogb(Extended v);
// `v` rounded to an integer, ties to even, as an unsigned 64-bit integer
// (v must round to 0..2^64-1).
std::uint64_t RoundToUint64(Extended v);
// The nearest double (ties to even), for plotting and summaries.
double ToDouble(Extended v);
// The square root, rounded once.
Extended Sqrt(Extended v);
// v * 2^exponent, rounded once (exact unless the result is subnormal).
Extended Ldexp(Extended v, int exponent);
// v / 2 rounded once: the bits of the product v * 0.5 (exact unless the
// result is subnormal).
Extended Halved(Extended v);
// The next value after `from` in the direction of `to` (`to` if they are
// equal).
Extended NextAfter(Extended from, Extended to);
// The stored fields of `v`. Read in place, without a call: writers of many
// values read every one.
ExtendedFields Decompose(Extended v);

}  // namespace quorvane
