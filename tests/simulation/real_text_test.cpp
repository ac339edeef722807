#include "simulation/real_text.h"

#include <gtest/gtest.h>

#include <charconv>
#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <limits>
#include <random>
#include <string>
#include <utility>

#include "tests/simulation/support/hex.h"

namespace quorvane {
namespace {

using testing::FromHex;

[[maybe_unused]] std::size_t SignificantDigits(const std::string& text) {
  std::size_t count = 0;
  bool leading = true;
  for (const char c : text) {
    if (c == 'e' || c == 'E') {
      break;
    }
    if (c >= '0' && c <= '9') {
      if (c != '0') {
        leading = false;
      }
      if (!leading) {
        ++count;
      }
    }
  }
  // Trailing zeros of an integer are placeholders, not significant digits.
  std::string mantissa = text.substr(0, text.find_first_of("eE"));
  if (mantissa.find('.') == std::string::npos) {
    std::size_t zeros = 0;
    for (auto it = mantissa.rbegin(); it != mantissa.rend() && *it == '0'; ++it) {
      ++zeros;
    }
    count -= std::min(count, zeros);
  }
  return count == 0 ? 1 : count;
}

// Values of every kind: random bits at every magnitude a run can produce,
// far beyond it, halfway cases, powers of two and ten, subnormals.
std::vector<Extended> SampleValues() {
  std::mt19937_64 bits(20261215);
  std::vector<Extended> values = {1,
                                  -1,
                                  FromHex("0.001"),
                                  FromHex("9.8"),
                                  65534,
                                  -65534,
                                  MakeExtended(0x1, 63),
                                  MakeExtended(0x1, 64),
                                  MakeExtended(0x1, -1),
                                  FromHex("1e20"),
                                  FromHex("1e21"),
                                  FromHex("1e-5"),
                                  FromHex("1e-6"),
                                  MakeExtended(0x1, -16382),
                                  MakeExtended(0x1, -16445),
                                  3 * MakeExtended(0x1, -16445),
                                  std::numeric_limits<Extended>::max(),
                                  std::numeric_limits<Extended>::min(),
                                  FromHex("0.1"),
                                  Extended{1} / 3};
  for (int i = 0; i < 200000; ++i) {
    const std::uint64_t significand = bits() | (std::uint64_t{1} << 63);
    const int exponent = static_cast<int>(bits() % 160) - 120;  // 2^-120 .. 2^40
    Extended v = Ldexp(static_cast<Extended>(significand), exponent - 63);
    if (i % 7 == 0) {
      v = Ldexp(static_cast<Extended>(significand), static_cast<int>(bits() % 32000) - 16000);
    }
    values.push_back((bits() & 1U) != 0 ? -v : v);
  }
  for (int i = 1; i < 30; ++i) {
    values.push_back(FromHex("1e" + std::to_string(i)));
    values.push_back(Ldexp(Extended{1}, -i * 7));
  }
  // Few significant bits: exact decimals whose digits end in 5, where two
  // candidates of the same length can lie equally near.
  for (int i = 0; i < 100000; ++i) {
    const std::uint64_t odd = (bits() >> (bits() % 60)) | 1U;
    values.push_back(Ldexp(static_cast<Extended>(odd), -static_cast<int>(bits() % 90)));
  }
  // Both sides of powers of two and ten, where the gap to the lower
  // neighbour halves or the digits roll over.
  for (int i = -120; i < 70; ++i) {
    const Extended power_of_two = Ldexp(Extended{1}, i);
    const Extended power_of_ten = FromHex("1e" + std::to_string(i / 3));
    for (const Extended& v : {power_of_two, power_of_ten}) {
      values.push_back(NextAfter(v, Extended{0}));
      values.push_back(NextAfter(v, 2 * v));
    }
  }
  return values;
}

#if !defined(QUORVANE_PORTABLE_EXTENDED)

// printf reads the hardware long double; the portable backend's texts are
// compared with the hardware build's by scripts/test-portable.
std::string PrintfHex(Extended value) {
  char buffer[64];
  std::snprintf(buffer, sizeof buffer, "%La", value);
  return buffer;
}

TEST(HexText, MatchesPrintf) {
  for (const Extended& v : SampleValues()) {
    ASSERT_EQ(HexText(v), PrintfHex(v));
  }
  for (const Extended& v : {Extended{0}, -Extended{0}, std::numeric_limits<Extended>::infinity(),
                            -std::numeric_limits<Extended>::infinity()}) {
    EXPECT_EQ(HexText(v), PrintfHex(v));
  }
}

#endif  // QUORVANE_PORTABLE_EXTENDED

// The shortest text reads back to the same bits and is no longer than the
// standard library's shortest form.
TEST(ShortestText, RoundTripsWithTheFewestDigits) {
  for (const Extended& v : SampleValues()) {
    const std::string text = ShortestText(v);
    // The whole text is read, subnormals included.
    const Extended back = FromHex(text);
    ASSERT_EQ(HexText(back), HexText(v)) << text;
#if !defined(QUORVANE_PORTABLE_EXTENDED)
    char reference[64];
    const auto ref = std::to_chars(reference, reference + sizeof reference, v);
    // The library prints large integers with all their digits; ours may end
    // in placeholder zeros, so it is never longer but may be shorter there.
    ASSERT_LE(SignificantDigits(text), SignificantDigits(std::string(reference, ref.ptr)))
        << text << " vs " << std::string(reference, ref.ptr);
#endif
  }
}

// The digits and exponent of a text in scientific notation ("1.25e-3" gives
// "125" and -3), trailing zeros of the digits dropped.
[[maybe_unused]] std::pair<std::string, int> DigitsAndExponent(const std::string& text) {
  std::string digits;
  int exponent = 0;
  int point = -1;  // digits before the decimal point
  bool leading = true;
  int leading_zeros_after_point = 0;
  std::size_t i = 0;
  for (; i < text.size() && text[i] != 'e'; ++i) {
    const char c = text[i];
    if (c == '.') {
      point = static_cast<int>(digits.size());
    } else if (c >= '0' && c <= '9') {
      if (leading && c == '0') {
        if (point >= 0) {
          ++leading_zeros_after_point;
        }
        continue;
      }
      leading = false;
      digits += c;
    }
  }
  if (point < 0) {
    point = static_cast<int>(digits.size());
  }
  if (i < text.size()) {
    exponent = std::stoi(text.substr(i + 1));
  }
  const int leading_place = exponent + point - 1 - leading_zeros_after_point;
  while (digits.size() > 1 && digits.back() == '0') {
    digits.pop_back();
  }
  return {digits, leading_place};
}

#if !defined(QUORVANE_PORTABLE_EXTENDED)
// Where the standard library gives the shortest digits in scientific form,
// they are the same digits: the same length and, among texts of that length,
// the one nearest to the value (ties to the even last digit).
TEST(ShortestText, HasTheStandardLibrarysDigits) {
  for (const Extended& v : SampleValues()) {
    char reference[64];
    const auto ref = std::to_chars(reference, reference + sizeof reference, Abs(v),
                                   std::chars_format::scientific);
    const std::string text = ShortestText(Abs(v));
    ASSERT_EQ(DigitsAndExponent(text), DigitsAndExponent(std::string(reference, ref.ptr)))
        << text << " vs " << std::string(reference, ref.ptr);
  }
}
#endif  // QUORVANE_PORTABLE_EXTENDED

struct ShortestCase {
  Extended value;
  const char* text;
};

class ShortestLayout : public ::testing::TestWithParam<ShortestCase> {};

TEST_P(ShortestLayout, IsPlainInTheUsualRange) {
  EXPECT_EQ(ShortestText(GetParam().value), GetParam().text);
}

// Plain notation from 1e-5 to 1e20, scientific outside; signed zeros.
INSTANTIATE_TEST_SUITE_P(
    Values, ShortestLayout,
    ::testing::Values(ShortestCase{0, "0"}, ShortestCase{-Extended{0}, "-0"},
                      ShortestCase{-65534, "-65534"}, ShortestCase{FromHex("0.001"), "0.001"},
                      ShortestCase{FromHex("9.8"), "9.8"}, ShortestCase{FromHex("1e-5"), "0.00001"},
                      ShortestCase{FromHex("1.5e-6"), "1.5e-6"},
                      ShortestCase{FromHex("1e20"), "100000000000000000000"},
                      ShortestCase{FromHex("1e21"), "1e+21"},
                      ShortestCase{FromHex("0x8.3126e978d4fdf3bp-13"), "0.001"}));

class NearestShortest : public ::testing::TestWithParam<ShortestCase> {};

TEST_P(NearestShortest, TakesTheNearestTextOfTheShortestLength) {
  EXPECT_EQ(ShortestText(GetParam().value), GetParam().text);
}

// Values near 1e23 with two 21- or 20-digit texts that read back, 440 and
// 560 (of an 8192 unit) from the value: the nearer one ends in 5. The
// standard library's shortest form takes the other one.
INSTANTIATE_TEST_SUITE_P(
    Values, NearestShortest,
    ::testing::Values(ShortestCase{FromHex("0xf.febd69b1ac715fp+73"), "1.51069237746533643715e+23"},
                      ShortestCase{FromHex("0xd.fc1247a6dfb521dp+72"), "6.6040660988775970755e+22"},
                      ShortestCase{FromHex("-0x8.578c72b5fc86ebep+73"),
                                   "-7.8787837897557495235e+22"}));

}  // namespace
}  // namespace quorvane
