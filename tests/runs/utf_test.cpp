/*
 * Tests UTF-8 and UTF-16 conversion, the search for the first ill-formed UTF-8 byte, and the
 * quoting of user text for one-line messages. Well-formed cases must report no invalid position
 * and convert both ways unchanged. Ill-formed cases must report the byte offset where the first
 * bad sequence starts and convert with one U+FFFD per maximal ill-formed subpart.
 */
#include "runs/utf.h"

#include <gtest/gtest.h>

#include <string>

namespace quorvane::runs {
namespace {

struct Conversion {
  const char* name;
  std::string utf8;
  std::u16string utf16;
};

class WellFormedUtf8 : public ::testing::TestWithParam<Conversion> {};

// Every width of sequence, supplementary characters as surrogate pairs.
INSTANTIATE_TEST_SUITE_P(
    Texts, WellFormedUtf8,
    ::testing::Values(Conversion{"Empty", "", u""}, Conversion{"Ascii", "-0.5e3", u"-0.5e3"},
                      Conversion{"TwoBytes", "\xC2\xA0", u"\u00A0"},
                      Conversion{"Notice", "数据错误!", u"数据错误!"},
                      Conversion{"ArabicSeparator", "٫", u"\u066B"},
                      Conversion{"LastBeforeSurrogates", "\xED\x9F\xBF", u"\uD7FF"},
                      Conversion{"Supplementary", "\xF0\x9F\x98\x80", u"\U0001F600"},
                      Conversion{"LastCodePoint", "\xF4\x8F\xBF\xBF", u"\U0010FFFF"}),
    [](const auto& info) { return info.param.name; });

// npos from FindInvalidUtf8 means no ill-formed byte was found.
TEST_P(WellFormedUtf8, ConvertsBothWays) {
  EXPECT_EQ(FindInvalidUtf8(GetParam().utf8), std::string::npos);
  EXPECT_EQ(Utf8ToUtf16(GetParam().utf8), GetParam().utf16);
  EXPECT_EQ(Utf16ToUtf8(GetParam().utf16), GetParam().utf8);
}

struct IllFormed {
  const char* name;
  std::string utf8;
  // Byte offset at which the first ill-formed sequence starts.
  std::size_t first_invalid;
  std::u16string utf16;  // one U+FFFD per maximal ill-formed subpart
};

class IllFormedUtf8 : public ::testing::TestWithParam<IllFormed> {};

// Overlong forms, surrogates, values above U+10FFFF, stray and missing
// continuation bytes: each is found and replaced, never passed on.
INSTANTIATE_TEST_SUITE_P(
    Texts, IllFormedUtf8,
    ::testing::Values(IllFormed{"StrayContinuation", "a\x80z", 1, u"a\uFFFDz"},
                      IllFormed{"Latin1Byte", "9\xE9", 1, u"9\uFFFD"},
                      IllFormed{"OverlongSlash", "\xC0\xAF", 0, u"\uFFFD\uFFFD"},
                      IllFormed{"OverlongThreeBytes", "\xE0\x80\xAF", 0, u"\uFFFD\uFFFD\uFFFD"},
                      IllFormed{"Surrogate", "\xED\xA0\x80", 0, u"\uFFFD\uFFFD\uFFFD"},
                      IllFormed{"AboveLastCodePoint", "\xF4\x90\x80\x80", 0,
                                u"\uFFFD\uFFFD\uFFFD\uFFFD"},
                      IllFormed{"TruncatedAtEnd", "5\xE6\x95", 1, u"5\uFFFD"},
                      IllFormed{"TruncatedBeforeAscii", "\xF0\x9F\x98-", 0, u"\uFFFD-"},
                      IllFormed{"NeverUsedByte", "\xFF", 0, u"\uFFFD"}),
    [](const auto& info) { return info.param.name; });

// "5\xE6\x95" gives one U+FFFD because E6 95 is a truncated prefix of one sequence, while
// "\xC0\xAF" gives two because C0 can start no sequence and AF then stands alone.
TEST_P(IllFormedUtf8, IsFoundAndReplaced) {
  EXPECT_EQ(FindInvalidUtf8(GetParam().utf8), GetParam().first_invalid);
  EXPECT_EQ(Utf8ToUtf16(GetParam().utf8), GetParam().utf16);
}

TEST(Utf16ToUtf8, ReplacesLoneSurrogates) {
  // D83D is followed by 'b', not a low surrogate, and DE00 has no high surrogate before it, so
  // each becomes EF BF BD, the UTF-8 form of U+FFFD.
  EXPECT_EQ(Utf16ToUtf8(std::u16string{u'a', char16_t{0xD83D}, u'b', char16_t{0xDE00}}),
            "a\xEF\xBF\xBD"
            "b\xEF\xBF\xBD");
}

// A message line must stay one line of readable text whatever the user typed.
TEST(QuoteForMessage, EscapesWhatCannotBeShown) {
  EXPECT_EQ(QuoteForMessage("9.8"), "'9.8'");
  EXPECT_EQ(QuoteForMessage("天体"), "'天体'");
  EXPECT_EQ(QuoteForMessage("a\tb\nc\r"), "'a\\tb\\nc\\r'");
  // Control characters, including the two-byte C1 control U+0085, are written as lowercase \x
  // escapes of their bytes.
  EXPECT_EQ(QuoteForMessage(std::string("\x01\x7f\xC2\x85", 4)), "'\\x01\\x7f\\xc2\\x85'");
  // The line separator U+2028 is escaped byte by byte as well, keeping the message on one line.
  EXPECT_EQ(QuoteForMessage("\xE2\x80\xA8"), "'\\xe2\\x80\\xa8'");
  // An invalid byte is escaped while the readable characters around it stay as they are.
  EXPECT_EQ(QuoteForMessage("x\xFFy"), "'x\\xffy'");
}

TEST(QuoteForMessage, ShortensByCharactersNotBytes) {
  // The limit counts characters: three Chinese characters, nine bytes, are kept and "..." marks
  // the cut.
  EXPECT_EQ(QuoteForMessage("天体碰撞", 3), "'天体碰...'");
  // Text exactly at the limit gets no ellipsis.
  EXPECT_EQ(QuoteForMessage("abc", 3), "'abc'");
}

}  // namespace
}  // namespace quorvane::runs
