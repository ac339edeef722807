#include "simulation/constant_parser.h"

#include <cstddef>
#include <cstdint>

#include "simulation/powers_of_ten.h"

namespace quorvane {
namespace {

constexpr std::int64_t kInfiniteExponent = 5120;

bool IsDigit(char16_t c) { return c >= u'0' && c <= u'9'; }

}  // namespace

std::optional<Extended> ParseConstant(std::u16string_view text) {
  std::size_t i = 0;
  const std::size_t size = text.size();
  while (i < size && text[i] == u' ') {
    ++i;
  }
  bool negative = false;
  if (i < size && (text[i] == u'+' || text[i] == u'-')) {
    negative = text[i] == u'-';
    ++i;
  }
  if (i == size) {
    return std::nullopt;
  }

  Extended v = 0;
  std::int64_t fraction_digits = 0;
  for (; i < size && IsDigit(text[i]); ++i) {
    v = v * 10 + (text[i] - u'0');
  }
  if (i < size && text[i] == u'.') {
    for (++i; i < size && IsDigit(text[i]); ++i) {
      v = v * 10 + (text[i] - u'0');
      ++fraction_digits;
    }
  }

  // An exponent beyond the text's length plus the limit lands k on the same
  // side of the limits whatever the fraction digits, so reading stops
  // growing it there and no length of digits can overflow it.
  const std::int64_t exponent_cap = static_cast<std::int64_t>(size) + kInfiniteExponent;
  std::int64_t exponent = 0;
  if (i < size && (text[i] == u'E' || text[i] == u'e')) {
    ++i;
    bool exponent_negative = false;
    if (i < size && (text[i] == u'+' || text[i] == u'-')) {
      exponent_negative = text[i] == u'-';
      ++i;
    }
    if (i == size || !IsDigit(text[i])) {
      return std::nullopt;
    }
    for (; i < size && IsDigit(text[i]); ++i) {
      if (exponent < exponent_cap) {
        exponent = exponent * 10 + (text[i] - u'0');
      }
    }
    if (exponent_negative) {
      exponent = -exponent;
    }
  }
  if (i != size) {
    return std::nullopt;
  }

  const std::int64_t k = exponent - fraction_digits;
  if (k >= kInfiniteExponent) {
    v = ExtendedInfinity();
  } else if (k <= -kInfiniteExponent) {
    v = 0;
  } else if (k != 0) {
    v = ScaleByPowerOfTen(v, static_cast<int>(k));
  }
  return negative ? -v : v;
}

bool IsAdmittedConstant(Extended g) { return g >= 0 && g <= 20; }

}  // namespace quorvane
