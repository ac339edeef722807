// The portable backend's operations that are out of line: the slow path of
// the arithmetic (on MPFR where the result needs it) and the rarer helpers.
#include <bit>
#include <cstdint>
#include <limits>

#include "simulation/extended.h"
#include "simulation/mpfr_value.h"

namespace quorvane {
namespace detail {
namespace {

bool IsSignalingNan(Extended v) { return IsNan(v) && (v.significand() & kQuietBit) == 0; }
constexpr Extended Quieted(Extended v) {
  return Extended::FromBits(v.significand() | kQuietBit, v.sign_exponent());
}

// The NaN an operation with a NaN operand gives: a quiet operand before a
// signaling one, else the larger significand, else the positive one.
Extended PropagatedNan(Extended a, Extended b) {
  if (!IsNan(b)) {
    return Quieted(a);
  }
  if (!IsNan(a)) {
    return Quieted(b);
  }
  if (IsSignalingNan(a) != IsSignalingNan(b)) {
    return IsSignalingNan(a) ? b : a;
  }
  if (a.significand() != b.significand()) {
    return Quieted(a.significand() > b.significand() ? a : b);
  }
  return Quieted(a.negative() ? b : a);
}

}  // namespace

// The results of the slow path that need no MPFR and occur in runs: zeros
// (a zero operand, an exact cancellation) with the signs that rounding to
// nearest gives. False for every other case.
bool ZeroCase(Operation operation, Extended a, Extended b, Extended& out) {
  if (!IsFinite(a) || !IsFinite(b)) {
    return false;
  }
  const bool subtract = operation == Operation::kSubtract;
  const bool addend_negative = b.negative() != subtract;
  switch (operation) {
    case Operation::kAdd:
    case Operation::kSubtract:
      if (a.IsZero() && b.IsZero()) {
        // -0 only when both are negative.
        out = Extended::FromBits(0, a.negative() && addend_negative ? kSignMask : 0);
        return true;
      }
      if (b.IsZero()) {
        out = a;
        return true;
      }
      if (a.IsZero()) {
        out = subtract ? -b : b;
        return true;
      }
      if (a.significand() == b.significand() && a.biased_exponent() == b.biased_exponent() &&
          a.negative() != addend_negative) {
        out = Extended();
        return true;
      }
      return false;
    case Operation::kMultiply:
      if (a.IsZero() || b.IsZero()) {
        out = Extended::FromBits(0, a.negative() != b.negative() ? kSignMask : 0);
        return true;
      }
      return false;
    case Operation::kDivide:
      if (a.IsZero() && !b.IsZero()) {
        out = Extended::FromBits(0, a.negative() != b.negative() ? kSignMask : 0);
        return true;
      }
      return false;
  }
  return false;
}

Extended SlowOperation(Operation operation, Extended a, Extended b) {
  if (IsNan(a) || IsNan(b)) {
    return PropagatedNan(a, b);
  }
  Extended zero;
  if (ZeroCase(operation, a, b, zero)) {
    return zero;
  }
  const MpfrValue x(a);
  const MpfrValue y(b);
  MpfrValue r;
  int ternary = 0;
  switch (operation) {
    case Operation::kAdd:
      ternary = mpfr_add(r.get(), x.get(), y.get(), MPFR_RNDN);
      break;
    case Operation::kSubtract:
      ternary = mpfr_sub(r.get(), x.get(), y.get(), MPFR_RNDN);
      break;
    case Operation::kMultiply:
      ternary = mpfr_mul(r.get(), x.get(), y.get(), MPFR_RNDN);
      break;
    case Operation::kDivide:
      ternary = mpfr_div(r.get(), x.get(), y.get(), MPFR_RNDN);
      break;
  }
  return r.Rounded(ternary);
}

Extended SlowMakeExtended(std::uint64_t significand, int exponent) {
  MpfrValue r;
  return r.Rounded(mpfr_set_uj_2exp(r.get(), significand, exponent, MPFR_RNDN));
}

}  // namespace detail

std::uint64_t RoundToUint64(Extended v) {
  const int biased = v.biased_exponent();
  if (v.negative() || biased == detail::kExponentMask) {
    const detail::MpfrValue x(v);
    return mpfr_get_uj(x.get(), MPFR_RNDN);
  }
  // v = significand * 2^-shift.
  const int shift = -LowestBitExponent(biased);
  if (shift <= 0) {
    return shift == 0 ? v.significand() : ~std::uint64_t{0};
  }
  if (shift > 64) {
    return 0;  // below one half
  }
  const std::uint64_t integer = shift == 64 ? 0 : v.significand() >> shift;
  const std::uint64_t rest =
      shift == 64 ? v.significand() : v.significand() & ((std::uint64_t{1} << shift) - 1);
  const std::uint64_t half = std::uint64_t{1} << (shift - 1);
  return rest > half || (rest == half && (integer & 1U) != 0) ? integer + 1 : integer;
}

double ToDouble(Extended v) {
  const int biased = v.biased_exponent();
  const std::uint64_t sign = v.negative() ? std::uint64_t{1} << 63U : 0;
  if (IsNan(v)) {
    // As the x87 unit stores it: quiet, the significand's top bits kept.
    return std::bit_cast<double>(sign | 0x7FF8000000000000ULL |
                                 ((v.significand() >> 11U) & 0x000FFFFFFFFFFFFFULL));
  }
  // Normal doubles: the 64-bit significand rounded to 53 bits.
  const int exponent = biased - kExtendedExponentBias;
  if (biased != 0 && exponent >= -1022 && exponent <= 1023) {
    std::uint64_t m = v.significand() >> 11U;
    const std::uint64_t rest = v.significand() & 0x7FFU;
    int e = exponent;
    if (rest > 0x400U || (rest == 0x400U && (m & 1U) != 0)) {
      if (++m == std::uint64_t{1} << 53U) {
        m >>= 1U;
        ++e;
      }
    }
    if (e <= 1023) {
      return std::bit_cast<double>(sign | (static_cast<std::uint64_t>(e + 1023) << 52U) |
                                   (m & 0x000FFFFFFFFFFFFFULL));
    }
  }
  const detail::MpfrValue x(v);
  return mpfr_get_d(x.get(), MPFR_RNDN);
}

Extended Sqrt(Extended v) {
  if (IsNan(v)) {
    return detail::Quieted(v);
  }
  const detail::MpfrValue x(v);
  detail::MpfrValue r;
  return r.Rounded(mpfr_sqrt(r.get(), x.get(), MPFR_RNDN));
}

Extended Ldexp(Extended v, int exponent) {
  if (IsNan(v)) {
    return detail::Quieted(v);
  }
  const detail::MpfrValue x(v);
  detail::MpfrValue r;
  return r.Rounded(mpfr_mul_2si(r.get(), x.get(), exponent, MPFR_RNDN));
}

Extended NextAfter(Extended from, Extended to) {
  if (IsNan(from) || IsNan(to)) {
    return from + to;
  }
  if (from == to) {
    return to;
  }
  if (from.IsZero()) {
    const Extended smallest = Extended::FromBits(1, 0);
    return to > from ? smallest : -smallest;
  }
  // One unit of the last place away from zero or toward it, on the stored
  // fields: a carry or borrow out of the significand moves to the next
  // binade, and subnormals share the smallest normal binade's scale.
  const ExtendedFields f = Decompose(from);
  if (f.biased_exponent == kExtendedMaxBiasedExponent) {
    return SignBit(from) ? std::numeric_limits<Extended>::lowest()
                         : std::numeric_limits<Extended>::max();
  }
  const bool away = (to > from) != f.negative;
  std::uint64_t significand = f.significand;
  int scale = LowestBitExponent(f.biased_exponent);
  using detail::kIntegerBit;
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

}  // namespace quorvane
