#include "simulation/mpfr_value.h"

#include <cstdint>

namespace quorvane::detail {
namespace {

// Every thread that computes sets the range once: emin for the smallest
// subnormal 2^-16445, emax for values below 2^16384 (MPFR's exponent e reads
// values as 0.1xxx * 2^e).
void EnsureExtendedRange() {
  static thread_local bool ready = false;
  if (!ready) [[unlikely]] {
    mpfr_set_emin(-16444);
    mpfr_set_emax(16384);
    ready = true;
  }
}

}  // namespace

MpfrValue::MpfrValue() {
  EnsureExtendedRange();
  mpfr_custom_init_set(value_, MPFR_ZERO_KIND, 0, 64, limbs_);
}

MpfrValue::MpfrValue(Extended v) : MpfrValue() {
  if (IsNan(v)) {
    mpfr_set_nan(value_);
    return;
  }
  if (IsInf(v)) {
    mpfr_set_inf(value_, v.negative() ? -1 : 1);
    return;
  }
  if (v.IsZero()) {
    mpfr_set_zero(value_, v.negative() ? -1 : 1);
    return;
  }
  // significand * 2^(biased - bias - 63), subnormals at the smallest normal
  // binade's scale: exact at 64 bits.
  mpfr_set_uj_2exp(value_, v.significand(), LowestBitExponent(v.biased_exponent()), MPFR_RNDN);
  if (v.negative()) {
    mpfr_neg(value_, value_, MPFR_RNDN);
  }
}

Extended MpfrValue::Rounded(int ternary) {
  if (mpfr_nan_p(value_) != 0) {
    return DefaultNan();
  }
  const std::uint16_t sign = mpfr_signbit(value_) != 0 ? kSignMask : 0;
  if (mpfr_inf_p(value_) != 0) {
    return Extended::FromBits(kIntegerBit, static_cast<std::uint16_t>(sign | kExponentMask));
  }
  if (mpfr_zero_p(value_) != 0) {
    return Extended::FromBits(0, sign);
  }
  // MPFR's exponent of 2^-16382 (0.1b * 2^-16381), the smallest normal
  // value: below it the 64-bit result is rounded again at the subnormal's
  // place, with the first rounding's direction to avoid rounding twice.
  if (mpfr_get_exp(value_) < -16381) {
    mpfr_subnormalize(value_, ternary, MPFR_RNDN);
  }
  // The value is m * 2^(e - 64) with the 64-bit significand m (top bit set);
  // the format reads it as m * 2^(biased - bias - 63).
  std::uint64_t m = 0;
  for (int i = kLimbs - 1; i >= 0; --i) {
    m = GMP_NUMB_BITS >= 64 ? static_cast<std::uint64_t>(limbs_[i])
                            : (m << (GMP_NUMB_BITS % 64)) | static_cast<std::uint64_t>(limbs_[i]);
  }
  const int biased = static_cast<int>(mpfr_get_exp(value_)) + kExtendedExponentBias - 1;
  if (biased >= 1) {
    return Extended::FromBits(m, static_cast<std::uint16_t>(sign | static_cast<unsigned>(biased)));
  }
  // Subnormal: exponent field 0 and the significand shifted down (exactly,
  // as it was subnormalized).
  return Extended::FromBits(m >> (1 - biased), sign);
}

}  // namespace quorvane::detail
