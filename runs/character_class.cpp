/*
 * Sorts UTF-16 code units into classes and uses them to admit or refuse a decimal separator.
 * ClassOf applies fixed rules first (signs, exponent letters, White_Space, controls, surrogates,
 * non-characters), so those rules win over the generated range table. SeparatorRefusal maps each
 * class except kOther to a reason. ReadDecimalSeparator requires valid UTF-8 that decodes to
 * exactly one unit and builds the refusal message.
 */
#include "runs/character_class.h"

#include <algorithm>
#include <cstdint>
#include <cstdio>
#include <iterator>

#include "runs/utf.h"

namespace quorvane::runs {
namespace {

// An inclusive range of units sharing one class. The table must be sorted ascending by first,
// because a unit is looked up only in the last range starting at or before it.
struct CharacterRange {
  std::uint16_t first;
  std::uint16_t last;
  CharacterClass character_class;
};

#include "runs/character_class_table.inc"

// The White_Space property, which Unicode keeps stable.
bool IsWhiteSpace(char16_t c) {
  return (c >= 0x09 && c <= 0x0D) || c == 0x20 || c == 0x85 || c == 0xA0 || c == 0x1680 ||
         (c >= 0x2000 && c <= 0x200A) || c == 0x2028 || c == 0x2029 || c == 0x202F || c == 0x205F ||
         c == 0x3000;
}

}  // namespace

CharacterClass ClassOf(char16_t c) {
  // U+2212 is the minus sign, so it is refused like the ASCII signs.
  if (c == u'+' || c == u'-' || c == u'\u2212') {
    return CharacterClass::kSign;
  }
  if (c == u'e' || c == u'E') {
    return CharacterClass::kExponent;
  }
  if (IsWhiteSpace(c)) {
    return CharacterClass::kWhiteSpace;
  }
  // This must follow the white-space test, because tab through CR and U+0085 fall in these control
  // ranges but are classed as white space.
  if (c < 0x20 || (c >= 0x7F && c < 0xA0)) {
    return CharacterClass::kControl;
  }
  if (c >= 0xD800 && c <= 0xDFFF) {
    return CharacterClass::kSurrogate;
  }
  // Covers U+FDD0 to U+FDEF, plus U+FFFE and U+FFFF, the top of what a char16_t holds.
  if ((c >= 0xFDD0 && c <= 0xFDEF) || c >= 0xFFFE) {
    return CharacterClass::kNoncharacter;
  }
  const auto* const end = std::end(kCharacterRanges);
  // upper_bound finds the first range starting above c, so the range before it is the only
  // candidate. For example, with ranges 0x30..0x39 and 0x300..0x36F, c = 0x41 lands on the second,
  // and 0x41 > 0x39 fails the test below.
  const auto* const range =
      std::upper_bound(std::begin(kCharacterRanges), end, c,
                       [](char16_t value, const CharacterRange& r) { return value < r.first; });
  if (range != std::begin(kCharacterRanges) && c <= std::prev(range)->last) {
    return std::prev(range)->character_class;
  }
  // Units in no range, including gaps in the table, are kOther, which SeparatorRefusal accepts.
  return CharacterClass::kOther;
}

const char* CharacterTableUnicodeVersion() { return kUnicodeVersion; }

std::optional<std::string> SeparatorRefusal(char16_t c) {
  switch (ClassOf(c)) {
    case CharacterClass::kOther:
      return std::nullopt;
    case CharacterClass::kDigit:
      return "is a digit, which would read as part of the number";
    case CharacterClass::kSign:
      return "is a sign, which would read as part of the number";
    case CharacterClass::kExponent:
      return "is an exponent letter, which would read as part of the number";
    case CharacterClass::kWhiteSpace:
      return "is white space, which would split the number in two";
    case CharacterClass::kControl:
      return "is a control character";
    case CharacterClass::kFormat:
      return "is an invisible format character";
    case CharacterClass::kCombiningMark:
      return "is a combining mark, which joins the digit before it";
    case CharacterClass::kUnassigned:
      return std::string("is not an assigned character (Unicode ") + kUnicodeVersion + ")";
    case CharacterClass::kNoncharacter:
      return "is a Unicode non-character";
    case CharacterClass::kSurrogate:
      return "is a surrogate code point, not a character";
  }
  // Reached only for a value outside the listed enumerators.
  return std::nullopt;
}

namespace {

// The code point as U+XXXX, after the character itself when it can be seen.
std::string CharacterForMessage(char16_t c, std::string_view text) {
  char code[8];
  // %04X pads to at least four hex digits, for example U+00A0.
  std::snprintf(code, sizeof code, "U+%04X", static_cast<unsigned>(c));
  const CharacterClass character_class = ClassOf(c);
  const bool visible = character_class == CharacterClass::kDigit ||
                       character_class == CharacterClass::kSign ||
                       character_class == CharacterClass::kExponent;
  // Only classes that are plainly visible are shown quoted beside their code. The rest show just
  // the code.
  return visible ? QuoteForMessage(text) + " (" + code + ")" : code;
}

}  // namespace

std::variant<char16_t, std::string> ReadDecimalSeparator(std::string_view text) {
  const std::u16string separator = Utf8ToUtf16(text);
  // Invalid UTF-8 is refused outright. A character above U+FFFF becomes two surrogate units and
  // fails the size test.
  if (FindInvalidUtf8(text) != std::string_view::npos || separator.size() != 1) {
    return QuoteForMessage(text) + " is not one printable character (up to U+FFFF)";
  }
  // The report must read back as numbers: nothing that belongs to a number,
  // splits it, or cannot be seen.
  if (std::optional<std::string> refusal = SeparatorRefusal(separator[0])) {
    return CharacterForMessage(separator[0], text) + " " + *refusal;
  }
  return separator[0];
}

}  // namespace quorvane::runs
