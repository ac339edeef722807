#pragma once

#include <cmath>
#include <cstdint>
#include <limits>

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
//    name), a value class on MPFR that rounds each operation to 64 bits in
//    the same exponent range, for machines whose `long double` is another
//    format.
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
// The next value after `from` in the direction of `to` (`to` if they are equal).
inline Extended NextAfter(Extended from, Extended to) { return std::nextafter(from, to); }

ExtendedFields Decompose(Extended v);

#else  // QUORVANE_PORTABLE_EXTENDED

#define QUORVANE_EXTENDED_CONSTEXPR const

namespace detail {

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

// An extended value held in MPFR's custom storage inside the object: a
// 64-bit significand, rounded to nearest even and subnormalized after every
// operation. Nothing is allocated; a copy points its struct at its own limbs.
class Extended {
 public:
  Extended() { mpfr_custom_init_set(value_, MPFR_ZERO_KIND, 0, kPrecision, limbs_); }
  Extended(int v) : Extended(static_cast<long long>(v)) {}
  Extended(long v) : Extended(static_cast<long long>(v)) {}
  Extended(long long v) : Extended() { mpfr_set_sj(value_, v, MPFR_RNDN); }
  Extended(unsigned v) : Extended(static_cast<unsigned long long>(v)) {}
  Extended(unsigned long v) : Extended(static_cast<unsigned long long>(v)) {}
  Extended(unsigned long long v) : Extended() { mpfr_set_uj(value_, v, MPFR_RNDN); }
  Extended(const Extended& other) { CopyFrom(other); }
  Extended& operator=(const Extended& other) {
    if (this != &other) {
      CopyFrom(other);
    }
    return *this;
  }

  friend Extended operator+(const Extended& a, const Extended& b) {
    return Rounded(mpfr_add, a, b);
  }
  friend Extended operator-(const Extended& a, const Extended& b) {
    return Rounded(mpfr_sub, a, b);
  }
  friend Extended operator*(const Extended& a, const Extended& b) {
    return Rounded(mpfr_mul, a, b);
  }
  friend Extended operator/(const Extended& a, const Extended& b) {
    return Rounded(mpfr_div, a, b);
  }
  Extended& operator+=(const Extended& b) { return *this = *this + b; }
  Extended& operator-=(const Extended& b) { return *this = *this - b; }
  Extended& operator*=(const Extended& b) { return *this = *this * b; }
  Extended& operator/=(const Extended& b) { return *this = *this / b; }
  friend Extended operator-(const Extended& a) {
    Extended r(a);
    mpfr_neg(r.value_, r.value_, MPFR_RNDN);
    return r;
  }
  friend Extended operator+(const Extended& a) { return a; }

  // IEEE comparisons: false whenever a NaN takes part, except !=.
  friend bool operator==(const Extended& a, const Extended& b) {
    return mpfr_equal_p(a.value_, b.value_) != 0;
  }
  friend bool operator!=(const Extended& a, const Extended& b) { return !(a == b); }
  friend bool operator<(const Extended& a, const Extended& b) {
    return mpfr_less_p(a.value_, b.value_) != 0;
  }
  friend bool operator<=(const Extended& a, const Extended& b) {
    return mpfr_lessequal_p(a.value_, b.value_) != 0;
  }
  friend bool operator>(const Extended& a, const Extended& b) {
    return mpfr_greater_p(a.value_, b.value_) != 0;
  }
  friend bool operator>=(const Extended& a, const Extended& b) {
    return mpfr_greaterequal_p(a.value_, b.value_) != 0;
  }

  // The nearest double (ties to even), for plotting and summaries.
  explicit operator double() const { return mpfr_get_d(value_, MPFR_RNDN); }

  mpfr_srcptr get() const { return value_; }
  // For routines that write the value: call Finish with their ternary result.
  mpfr_ptr get() { return value_; }
  void Finish(int ternary) {
    // Results from the smallest normal value 2^-16382 up are final as
    // rounded; below it (and for zeros, infinities and NaN, whose exponent
    // fields lie lower still, and which it leaves alone) subnormalizing
    // rounds again at the subnormal's place.
    if (mpfr_get_exp(value_) < kLowestExactExponent) [[unlikely]] {
      mpfr_subnormalize(value_, ternary, MPFR_RNDN);
    }
  }

  static constexpr mpfr_prec_t kPrecision = 64;
  // MPFR's exponent of 2^-16382 (0.1b * 2^-16381), the smallest normal value.
  static constexpr mpfr_exp_t kLowestExactExponent = -16381;

 private:
  static constexpr int kLimbs = (kPrecision + GMP_NUMB_BITS - 1) / GMP_NUMB_BITS;

  void CopyFrom(const Extended& other) {
    value_[0] = other.value_[0];
    for (int i = 0; i < kLimbs; ++i) {
      limbs_[i] = other.limbs_[i];
    }
    mpfr_custom_move(value_, limbs_);
  }

  template <class Operation>
  static Extended Rounded(Operation operation, const Extended& a, const Extended& b) {
    detail::EnsureExtendedRange();
    Extended r;
    r.Finish(operation(r.value_, a.value_, b.value_, MPFR_RNDN));
    return r;
  }

  mpfr_t value_;
  mp_limb_t limbs_[kLimbs];
};

// significand * 2^exponent, rounded once to the format.
Extended MakeExtended(std::uint64_t significand, int exponent);

inline Extended Abs(const Extended& v) {
  Extended r(v);
  mpfr_setsign(r.get(), r.get(), 0, MPFR_RNDN);
  return r;
}
inline bool SignBit(const Extended& v) { return mpfr_signbit(v.get()) != 0; }
inline bool IsFinite(const Extended& v) { return mpfr_number_p(v.get()) != 0; }
inline bool IsNan(const Extended& v) { return mpfr_nan_p(v.get()) != 0; }
inline bool IsInf(const Extended& v) { return mpfr_inf_p(v.get()) != 0; }
// As std::ilogb: FP_ILOGB0 for zero, FP_ILOGBNAN for NaN, INT_MAX for infinities.
inline int Ilogb(const Extended& v) {
  if (mpfr_regular_p(v.get()) != 0) {
    return static_cast<int>(mpfr_get_exp(v.get())) - 1;
  }
  if (IsInf(v)) {
    return std::numeric_limits<int>::max();
  }
  return IsNan(v) ? FP_ILOGBNAN : FP_ILOGB0;
}
std::uint64_t RoundToUint64(const Extended& v);
Extended ExtendedInfinity();
Extended ExtendedMinNormal();
inline double ToDouble(const Extended& v) { return static_cast<double>(v); }
Extended Sqrt(const Extended& v);
Extended Ldexp(const Extended& v, int exponent);
Extended NextAfter(const Extended& from, const Extended& to);

ExtendedFields Decompose(const Extended& v);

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
  static quorvane::Extended min() { return quorvane::ExtendedMinNormal(); }
  static quorvane::Extended max() {
    return quorvane::MakeExtended(0xFFFFFFFFFFFFFFFFULL, 16384 - 64);
  }
  static quorvane::Extended lowest() { return -max(); }
  static quorvane::Extended epsilon() { return quorvane::MakeExtended(1, -63); }
  static quorvane::Extended denorm_min() { return quorvane::MakeExtended(1, -16445); }
  static quorvane::Extended infinity() { return quorvane::ExtendedInfinity(); }
  static quorvane::Extended quiet_NaN();
};

#endif  // QUORVANE_PORTABLE_EXTENDED
