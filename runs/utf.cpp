/*
 * Decodes UTF-8 one sequence at a time through DecodeAt, which gives either a code point and its
 * byte length or the length of the maximal ill-formed subpart. FindInvalidUtf8, Utf8ToUtf16 and
 * QuoteForMessage all walk the text by advancing that length. Utf16ToUtf8 encodes the other way
 * through AppendUtf8. No state is kept between calls.
 */
#include "runs/utf.h"

namespace quorvane::runs {
namespace {

constexpr char32_t kReplacement = 0xFFFD;

struct Decoded {
  char32_t code_point;
  std::size_t length;  // bytes taken: the sequence, or the maximal ill-formed subpart
  bool valid;
};

// Decodes the sequence at `pos` following the table of well-formed byte
// sequences in the Unicode standard (chapter 3, table 3-7).
Decoded DecodeAt(std::string_view text, std::size_t pos) {
  const auto byte = [&text](std::size_t i) { return static_cast<unsigned char>(text[i]); };
  const unsigned char lead = byte(pos);
  if (lead < 0x80) {
    return {lead, 1, true};
  }
  std::size_t trailing = 0;
  char32_t code_point = 0;
  // Allowed range for the first trailing byte. Leads E0, ED, F0 and F4 narrow it, and the loop
  // resets it to 80..BF after that byte.
  unsigned char low = 0x80;
  unsigned char high = 0xBF;
  if (lead >= 0xC2 && lead <= 0xDF) {
    trailing = 1;
    code_point = lead & 0x1Fu;
  } else if (lead >= 0xE0 && lead <= 0xEF) {
    trailing = 2;
    code_point = lead & 0x0Fu;
    if (lead == 0xE0) low = 0xA0;   // overlong
    if (lead == 0xED) high = 0x9F;  // surrogates
  } else if (lead >= 0xF0 && lead <= 0xF4) {
    trailing = 3;
    code_point = lead & 0x07u;
    if (lead == 0xF0) low = 0x90;   // overlong
    if (lead == 0xF4) high = 0x8F;  // above U+10FFFF
  } else {
    // Leads 80..C1 (continuation bytes and overlong two-byte leads) and F5..FF never start a
    // sequence, so each one is a subpart of one byte.
    return {kReplacement, 1, false};
  }
  std::size_t length = 1;
  for (std::size_t k = 0; k < trailing; ++k, ++length) {
    // Truncated at the end: length counts the lead plus the trailing bytes already accepted, so E2
    // 82 at the end gives length 2.
    if (pos + length >= text.size()) {
      return {kReplacement, length, false};
    }
    const unsigned char next = byte(pos + length);
    // The offending byte is not consumed, so it can start the next sequence. For example, E0 80
    // gives length 1, and the 80 is decoded next on its own.
    if (next < low || next > high) {
      return {kReplacement, length, false};
    }
    // For example, E2 82 AC: 0x2, then (0x2 << 6) | 0x02 = 0x82, then (0x82 << 6) | 0x2C = U+20AC.
    code_point = (code_point << 6) | (next & 0x3Fu);
    low = 0x80;
    high = 0xBF;
  }
  return {code_point, length, true};
}

// Precondition: c is at most U+10FFFF, as both DecodeAt results and surrogate-pair sums are.
void AppendUtf8(std::string& out, char32_t c) {
  if (c < 0x80) {
    out += static_cast<char>(c);
  } else if (c < 0x800) {
    out += static_cast<char>(0xC0 | (c >> 6));
    out += static_cast<char>(0x80 | (c & 0x3F));
  } else if (c < 0x10000) {
    out += static_cast<char>(0xE0 | (c >> 12));
    out += static_cast<char>(0x80 | ((c >> 6) & 0x3F));
    out += static_cast<char>(0x80 | (c & 0x3F));
  } else {
    out += static_cast<char>(0xF0 | (c >> 18));
    out += static_cast<char>(0x80 | ((c >> 12) & 0x3F));
    out += static_cast<char>(0x80 | ((c >> 6) & 0x3F));
    out += static_cast<char>(0x80 | (c & 0x3F));
  }
}

void AppendEscapedByte(std::string& out, unsigned char byte) {
  constexpr char kHexDigits[] = "0123456789abcdef";
  out += "\\x";
  out += kHexDigits[byte >> 4];
  out += kHexDigits[byte & 0xF];
}

}  // namespace

std::size_t FindInvalidUtf8(std::string_view text) {
  for (std::size_t pos = 0; pos < text.size();) {
    const Decoded decoded = DecodeAt(text, pos);
    if (!decoded.valid) {
      return pos;
    }
    pos += decoded.length;
  }
  return std::string_view::npos;
}

std::u16string Utf8ToUtf16(std::string_view text) {
  std::u16string out;
  out.reserve(text.size());
  for (std::size_t pos = 0; pos < text.size();) {
    const Decoded decoded = DecodeAt(text, pos);
    pos += decoded.length;
    const char32_t c = decoded.code_point;
    if (c < 0x10000) {
      out += static_cast<char16_t>(c);
    } else {
      // For example, U+1F600: c - 0x10000 = 0xF600, which gives D83D and then DE00.
      out += static_cast<char16_t>(0xD800 + ((c - 0x10000) >> 10));
      out += static_cast<char16_t>(0xDC00 + ((c - 0x10000) & 0x3FF));
    }
  }
  return out;
}

std::string Utf16ToUtf8(std::u16string_view text) {
  std::string out;
  out.reserve(text.size() * 3);
  for (std::size_t i = 0; i < text.size(); ++i) {
    const char16_t unit = text[i];
    if (unit >= 0xD800 && unit <= 0xDBFF && i + 1 < text.size() && text[i + 1] >= 0xDC00 &&
        text[i + 1] <= 0xDFFF) {
      AppendUtf8(out, 0x10000 + ((char32_t{unit} - 0xD800) << 10) + (text[i + 1] - 0xDC00));
      ++i;
    } else if (unit >= 0xD800 && unit <= 0xDFFF) {
      AppendUtf8(out, kReplacement);
    } else {
      AppendUtf8(out, unit);
    }
  }
  return out;
}

bool IsControlOrLineBreak(char32_t c) {
  return c < 0x20 || (c >= 0x7F && c < 0xA0) || c == 0x2028 || c == 0x2029;
}

std::string QuoteForMessage(std::string_view text, std::size_t max_characters) {
  std::string out = "'";
  std::size_t characters = 0;
  // Escaped bytes and shown code points both count as characters, so a two-byte ill-formed subpart
  // uses up two of max_characters.
  for (std::size_t pos = 0; pos < text.size(); ++characters) {
    if (characters == max_characters) {
      out += "...";
      break;
    }
    const Decoded decoded = DecodeAt(text, pos);
    const char32_t c = decoded.code_point;
    if (!decoded.valid) {
      // Only the first byte is escaped and skipped. The rest of an ill-formed subpart are
      // continuation bytes, which decode as invalid one at a time and are escaped byte by byte
      // too.
      AppendEscapedByte(out, static_cast<unsigned char>(text[pos]));
      ++pos;
      continue;
    }
    if (c == U'\t') {
      out += "\\t";
    } else if (c == U'\n') {
      out += "\\n";
    } else if (c == U'\r') {
      out += "\\r";
    } else if (IsControlOrLineBreak(c)) {
      // Every byte of the sequence is escaped, so U+2028 prints as \xe2\x80\xa8.
      for (std::size_t k = 0; k < decoded.length; ++k) {
        AppendEscapedByte(out, static_cast<unsigned char>(text[pos + k]));
      }
    } else {
      out.append(text.substr(pos, decoded.length));
    }
    pos += decoded.length;
  }
  out += "'";
  return out;
}

}  // namespace quorvane::runs
