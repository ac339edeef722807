#pragma once

#include <cstddef>
#include <string>
#include <string_view>

namespace quorvane::runs {

// UTF-8 as Unicode defines it: no overlong forms, no surrogates (U+D800 to
// U+DFFF), nothing above U+10FFFF and no truncated sequence. Returns the offset
// of the first byte that does not start a well-formed sequence, or npos when
// the whole text is well-formed.
std::size_t FindInvalidUtf8(std::string_view text);

// Decodes UTF-8 to UTF-16, characters above U+FFFF as surrogate pairs. Each
// maximal ill-formed subpart becomes one U+FFFD, so the result is always
// well-formed and never longer than the input in code units.
std::u16string Utf8ToUtf16(std::string_view text);

// Encodes UTF-16 as UTF-8; a lone surrogate becomes U+FFFD.
std::string Utf16ToUtf8(std::u16string_view text);

// Whether `c` is a C0 or C1 control character (line feed and tab included)
// or the line or paragraph separator U+2028, U+2029.
bool IsControlOrLineBreak(char32_t c);

// User text made safe for a one-line message: in single quotes, with control
// characters and bytes that are not well-formed UTF-8 written as \xNN (\t, \n
// and \r as such), and shortened to its first `max_characters` characters
// followed by "..." when longer.
std::string QuoteForMessage(std::string_view text, std::size_t max_characters = 40);

}  // namespace quorvane::runs
