// The portable backend's hooks of the real-text reader and writer, on MPFR.
#include <cstdint>
#include <cstdio>
#include <cstring>
#include <optional>
#include <string>
#include <string_view>

#include "simulation/mpfr_value.h"
#include "simulation/real_text.h"
#include "simulation/real_text_backend.h"

namespace quorvane::detail {

// MPFR's correctly rounded digits for 1, 2, ... digits: the nearest, then,
// when the value is a power of two (whose lower neighbour is nearer), the
// ones above.
int ShortestDigits(Extended magnitude, char* digits, int& exponent) {
  const MpfrValue exact(magnitude);
  const bool power_of_two = Decompose(magnitude).significand == (std::uint64_t{1} << 63U);
  int count = 0;
  // The value is 0.ddd * 10^mpfr_exponent.
  mpfr_exp_t mpfr_exponent = 0;
  for (int n = 1; n <= 21 && count == 0; ++n) {
    for (const mpfr_rnd_t rounding : {MPFR_RNDN, MPFR_RNDU}) {
      if (rounding == MPFR_RNDU && !power_of_two) {
        break;
      }
      char candidate[32];
      mpfr_get_str(candidate, &mpfr_exponent, 10, static_cast<std::size_t>(n), exact.get(),
                   rounding);
      char text[48];
      const int size = std::snprintf(text, sizeof text, "%se%ld", candidate,
                                     static_cast<long>(mpfr_exponent) - n);
      const std::optional<Extended> back =
          ParseRealText(std::string_view(text, static_cast<std::size_t>(size)));
      if (back && *back == magnitude) {
        count = n;
        std::memcpy(digits, candidate, static_cast<std::size_t>(n));
        break;
      }
    }
  }
  exponent = static_cast<int>(mpfr_exponent) - 1;
  return count;
}

// MPFR reads the decimal point of the process's locale, so the text is
// rewritten without one: the fraction digits join the integer digits and
// the exponent drops by their count (4 bits per hex digit). A written
// exponent beyond the cap gives zero or infinity whatever the digits, so
// reading stops growing it there.
Extended ReadNearestExtended(const std::string& text) {
  std::string rewritten;
  rewritten.reserve(text.size() + 24);
  std::size_t i = 0;
  if (text[i] == '+' || text[i] == '-') {
    rewritten += text[i++];
  }
  const bool hex = text.size() > i + 1 && text[i] == '0' && LowerAscii(text[i + 1]) == 'x';
  if (hex) {
    rewritten += "0x";
    i += 2;
  }
  std::int64_t fraction_digits = 0;
  bool in_fraction = false;
  for (; i < text.size() && LowerAscii(text[i]) != (hex ? 'p' : 'e'); ++i) {
    if (text[i] == '.') {
      in_fraction = true;
      continue;
    }
    rewritten += text[i];
    fraction_digits += in_fraction ? 1 : 0;
  }
  const std::int64_t cap = static_cast<std::int64_t>(text.size()) * 4 + 100000;
  std::int64_t exponent = 0;
  if (i < text.size()) {
    ++i;
    bool negative = false;
    if (text[i] == '+' || text[i] == '-') {
      negative = text[i] == '-';
      ++i;
    }
    for (; i < text.size(); ++i) {
      if (exponent < cap) {
        exponent = exponent * 10 + (text[i] - '0');
      }
    }
    exponent = negative ? -exponent : exponent;
  }
  exponent -= fraction_digits * (hex ? 4 : 1);
  char suffix[24];
  const int size = std::snprintf(suffix, sizeof suffix, "%c%lld", hex ? 'p' : 'e',
                                 static_cast<long long>(exponent));
  rewritten.append(suffix, static_cast<std::size_t>(size));

  MpfrValue value;
  return value.Rounded(mpfr_strtofr(value.get(), rewritten.c_str(), nullptr, 0, MPFR_RNDN));
}

}  // namespace quorvane::detail
