#include "simulation/extended.h"

#include <cstring>

namespace quorvane {

#if !defined(QUORVANE_PORTABLE_EXTENDED)

ExtendedFields Decompose(Extended v) {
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

namespace detail {

void SetExtendedRange() {
  // MPFR's exponent e reads values as 0.1xxx * 2^e: the smallest subnormal
  // 2^-16445 has e = -16444, and the largest finite value lies below 2^16384.
  mpfr_set_emin(-16444);
  mpfr_set_emax(16384);
}

}  // namespace detail

Extended MakeExtended(std::uint64_t significand, int exponent) {
  detail::EnsureExtendedRange();
  Extended r;
  r.Finish(mpfr_set_uj_2exp(r.get(), significand, exponent, MPFR_RNDN));
  return r;
}

std::uint64_t RoundToUint64(const Extended& v) { return mpfr_get_uj(v.get(), MPFR_RNDN); }

Extended ExtendedInfinity() {
  Extended r;
  mpfr_set_inf(r.get(), 1);
  return r;
}

Extended ExtendedMinNormal() { return MakeExtended(1, -16382); }

Extended Sqrt(const Extended& v) {
  detail::EnsureExtendedRange();
  Extended r;
  r.Finish(mpfr_sqrt(r.get(), v.get(), MPFR_RNDN));
  return r;
}

Extended Ldexp(const Extended& v, int exponent) {
  detail::EnsureExtendedRange();
  Extended r;
  r.Finish(mpfr_mul_2si(r.get(), v.get(), exponent, MPFR_RNDN));
  return r;
}

ExtendedFields Decompose(const Extended& v) {
  ExtendedFields fields;
  fields.negative = SignBit(v);
  if (IsNan(v)) {
    // The quiet NaN x87 arithmetic produces.
    return {0xC000000000000000ULL, 0x7FFF, fields.negative};
  }
  if (IsInf(v)) {
    return {0x8000000000000000ULL, 0x7FFF, fields.negative};
  }
  if (mpfr_zero_p(v.get()) != 0) {
    return fields;
  }
  // The value is m * 2^(e - 64) with the 64-bit significand m (top bit set);
  // the format reads it as m * 2^(biased - bias - 63).
  std::uint64_t m = 0;
  const mp_limb_t* limbs = v.get()->_mpfr_d;
  constexpr int kLimbs = (64 + GMP_NUMB_BITS - 1) / GMP_NUMB_BITS;
  for (int i = kLimbs - 1; i >= 0; --i) {
    m = GMP_NUMB_BITS >= 64 ? static_cast<std::uint64_t>(limbs[i])
                            : (m << (GMP_NUMB_BITS % 64)) | static_cast<std::uint64_t>(limbs[i]);
  }
  const int biased = static_cast<int>(mpfr_get_exp(v.get())) + kExtendedExponentBias - 1;
  if (biased >= 1) {
    fields.significand = m;
    fields.biased_exponent = biased;
  } else {
    // Subnormal: the exponent of the smallest normal binade, the significand
    // shifted down (exactly, as every result is subnormalized).
    fields.significand = m >> (1 - biased);
  }
  return fields;
}

Extended NextAfter(const Extended& from, const Extended& to) {
  if (IsNan(from) || IsNan(to)) {
    return std::numeric_limits<Extended>::quiet_NaN();
  }
  if (from == to) {
    return to;
  }
  if (mpfr_zero_p(from.get()) != 0) {
    const Extended smallest = MakeExtended(1, -16445);
    return to > from ? smallest : -smallest;
  }
  // One unit of the last place away from zero or toward it, on the stored
  // fields: a carry or borrow out of the significand moves to the next
  // binade, and subnormals share the smallest normal binade's scale.
  const ExtendedFields f = Decompose(from);
  if (f.biased_exponent == 0x7FFF) {
    return SignBit(from) ? std::numeric_limits<Extended>::lowest()
                         : std::numeric_limits<Extended>::max();
  }
  const bool away = (to > from) != f.negative;
  std::uint64_t significand = f.significand;
  int scale = (f.biased_exponent == 0 ? 1 : f.biased_exponent) - kExtendedExponentBias - 63;
  constexpr std::uint64_t kIntegerBit = std::uint64_t{1} << 63U;
  if (away) {
    if (significand == ~std::uint64_t{0}) {
      significand = kIntegerBit;
      ++scale;
    } else {
      ++significand;
    }
  } else if (significand == kIntegerBit && f.biased_exponent > 1) {
    significand = ~std::uint64_t{0};
    --scale;
  } else {
    --significand;
  }
  const Extended magnitude = MakeExtended(significand, scale);
  return f.negative ? -magnitude : magnitude;
}

#endif  // QUORVANE_PORTABLE_EXTENDED

}  // namespace quorvane

#if defined(QUORVANE_PORTABLE_EXTENDED)

quorvane::Extended std::numeric_limits<quorvane::Extended>::quiet_NaN() {
  quorvane::Extended r;
  mpfr_set_nan(r.get());
  return r;
}

#endif  // QUORVANE_PORTABLE_EXTENDED
