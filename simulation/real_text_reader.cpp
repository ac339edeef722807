// The reader of real text.
#include <cstddef>
#include <optional>
#include <string>
#include <string_view>

#include "simulation/real_text.h"
#include "simulation/real_text_backend.h"

namespace quorvane {
namespace {

bool IsDigit(char c) { return c >= '0' && c <= '9'; }
bool IsHexDigit(char c) { return IsDigit(c) || (c >= 'a' && c <= 'f') || (c >= 'A' && c <= 'F'); }

}  // namespace

// The scan reads through `at`, which gives '\0' past the end, so no step reads beyond the text;
// digits before and after the point both count, so ".5" and "5." pass but "." alone fails.
bool IsRealText(std::string_view text) {
  std::size_t i = 0;
  const auto at = [&text](std::size_t k) { return k < text.size() ? text[k] : '\0'; };
  if (at(i) == '+' || at(i) == '-') {
    ++i;
  }
  const bool hex = at(i) == '0' && detail::LowerAscii(at(i + 1)) == 'x';
  if (hex) {
    i += 2;
  }
  const auto is_mantissa_digit = hex ? IsHexDigit : IsDigit;
  std::size_t digits = 0;
  for (; is_mantissa_digit(at(i)); ++i) {
    ++digits;
  }
  if (at(i) == '.') {
    for (++i; is_mantissa_digit(at(i)); ++i) {
      ++digits;
    }
  }
  if (digits == 0) {
    return false;
  }
  // The exponent letter must match the base: 'p' for hex and 'e' for decimal, since in hex text
  // 'e' is a mantissa digit.
  if (detail::LowerAscii(at(i)) == (hex ? 'p' : 'e')) {
    ++i;
    if (at(i) == '+' || at(i) == '-') {
      ++i;
    }
    if (!IsDigit(at(i))) {
      return false;
    }
    while (IsDigit(at(i))) {
      ++i;
    }
  }
  // Any leftover character, such as a blank, rejects the text.
  return i == text.size();
}

std::optional<Extended> ParseRealText(std::string_view text) {
  if (!IsRealText(text)) {
    return std::nullopt;
  }
  // On overflow the backend gives infinity, which the check below turns into nullopt; underflow
  // stays a subnormal or signed zero.
  const Extended value = detail::ReadNearestExtended(std::string(text));
  if (!IsFinite(value)) {
    return std::nullopt;
  }
  return value;
}

}  // namespace quorvane
