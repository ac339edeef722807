// ParseConstant on any UTF-16 text: no crash and no read outside the text, and its
// verdict agrees with a separate matcher of the constant's grammar.
//
// Input: the first byte chooses how the rest becomes UTF-16. Even: each byte is one
// code unit (U+0000..U+00FF), which keeps the grammar's ASCII characters within easy
// reach. Odd: each pair of bytes is one little-endian code unit, any of the 65536.

#include <cmath>
#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <memory>
#include <optional>
#include <string_view>

#include "fuzz_text.h"
#include "simulation/constant_parser.h"

namespace {

// The grammar  blank* sign? digit* ("." digit*)? ([Ee] sign? digit+)?  with at least
// one character after the blanks and the sign, as a table-driven automaton.
enum State {
  kBlanks,
  kSigned,
  kInteger,
  kFraction,
  kExponentMark,
  kExponentSign,
  kExponent,
  kReject,
  kStates
};
enum Class { kBlank, kSign, kDigit, kPoint, kMark, kOther, kClasses };

Class Classify(char16_t c) {
  if (c == u' ') return kBlank;
  if (c == u'+' || c == u'-') return kSign;
  if (c >= u'0' && c <= u'9') return kDigit;
  if (c == u'.') return kPoint;
  if (c == u'e' || c == u'E') return kMark;
  return kOther;
}

// clang-format off
constexpr State kNext[kStates][kClasses] = {
    //                   blank    sign           digit      point      mark           other
    /* Blanks */        {kBlanks, kSigned,       kInteger,  kFraction, kExponentMark, kReject},
    /* Signed */        {kReject, kReject,       kInteger,  kFraction, kExponentMark, kReject},
    /* Integer */       {kReject, kReject,       kInteger,  kFraction, kExponentMark, kReject},
    /* Fraction */      {kReject, kReject,       kFraction, kReject,   kExponentMark, kReject},
    /* ExponentMark */  {kReject, kExponentSign, kExponent, kReject,   kReject,       kReject},
    /* ExponentSign */  {kReject, kReject,       kExponent, kReject,   kReject,       kReject},
    /* Exponent */      {kReject, kReject,       kExponent, kReject,   kReject,       kReject},
    /* Reject */        {kReject, kReject,       kReject,   kReject,   kReject,       kReject},
};
// clang-format on

bool MatchesGrammar(std::u16string_view text) {
  State state = kBlanks;
  for (const char16_t c : text) {
    state = kNext[state][Classify(c)];
  }
  return state == kInteger || state == kFraction || state == kExponent;
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  const FuzzText input(data, size);
  if (!input.valid()) {
    return 0;
  }
  const std::u16string_view text = input.view();

  const std::optional<quorvane::Extended> value = quorvane::ParseConstant(text);
  if (value.has_value() != MatchesGrammar(text)) {
    std::abort();
  }
  if (!value) {
    return 0;
  }
  // The magnitude is built from non-negative steps and the sign applied last: never
  // NaN, negative exactly when the text's sign is "-".
  if (std::isnan(*value)) {
    std::abort();
  }
  const std::size_t first = text.find_first_not_of(u' ');
  if (std::signbit(*value) != (text[first] == u'-')) {
    std::abort();
  }
  // Mantissa digits that are all zero give zero, or infinity when the exponent
  // reaches the limit of 5120 (which is decided before the digits).
  bool nonzero_digit = false;
  for (const char16_t c : text) {
    if (c == u'e' || c == u'E') {
      break;
    }
    nonzero_digit = nonzero_digit || (c >= u'1' && c <= u'9');
  }
  if (!nonzero_digit && *value != 0 && !std::isinf(*value)) {
    std::abort();
  }
  return 0;
}
