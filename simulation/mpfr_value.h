#pragma once

// The portable backend's MPFR glue: included by the portable backend's own
// sources only, so that no includer of extended.h sees MPFR.

#include <cstdint>

#include "simulation/extended.h"

// With its functions of intmax_t and uintmax_t (mpfr_set_uj_2exp, mpfr_get_uj).
#define MPFR_USE_INTMAX_T
#include <mpfr.h>

namespace quorvane::detail {

// An MPFR number of the format's precision in storage of its own, for the
// routines that compute on MPFR: the slow path of the arithmetic and the
// reading and writing of text. It sets the calling thread's exponent range
// to the format's (MPFR keeps one per thread) before its first rounding.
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

}  // namespace quorvane::detail
