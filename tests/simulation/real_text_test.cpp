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

namespace quorvane {
namespace {

std::string PrintfHex(Extended value) {
  char buffer[64];
  std::snprintf(buffer, sizeof buffer, "%La", value);
  return buffer;
}

std::size_t SignificantDigits(const std::string& text) {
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
                                  0.001L,
                                  9.8L,
                                  65534,
                                  -65534,
                                  0x1p63L,
                                  0x1p64L,
                                  0x1p-1L,
                                  1e20L,
                                  1e21L,
                                  1e-5L,
                                  1e-6L,
                                  0x1p-16382L,
                                  0x1p-16445L,
                                  3 * 0x1p-16445L,
                                  std::numeric_limits<Extended>::max(),
                                  std::numeric_limits<Extended>::min(),
                                  0.1L,
                                  1.0L / 3};
  for (int i = 0; i < 200000; ++i) {
    const std::uint64_t significand = bits() | (std::uint64_t{1} << 63);
    const int exponent = static_cast<int>(bits() % 160) - 120;  // 2^-120 .. 2^40
    Extended v = std::ldexp(static_cast<Extended>(significand), exponent - 63);
    if (i % 7 == 0) {
      v = std::ldexp(static_cast<Extended>(significand), static_cast<int>(bits() % 32000) - 16000);
    }
    values.push_back((bits() & 1U) != 0 ? -v : v);
  }
  for (int i = 1; i < 30; ++i) {
    values.push_back(std::pow(10.0L, static_cast<Extended>(i)));
    values.push_back(std::ldexp(1.0L, -i * 7));
  }
  // Few significant bits: exact decimals whose digits end in 5, where two
  // candidates of the same length can lie equally near.
  for (int i = 0; i < 100000; ++i) {
    const std::uint64_t odd = (bits() >> (bits() % 60)) | 1U;
    values.push_back(std::ldexp(static_cast<Extended>(odd), -static_cast<int>(bits() % 90)));
  }
  // Both sides of powers of two and ten, where the gap to the lower
  // neighbour halves or the digits roll over.
  for (int i = -120; i < 70; ++i) {
    const Extended power_of_two = std::ldexp(1.0L, i);
    const Extended power_of_ten = std::pow(10.0L, static_cast<Extended>(i / 3));
    for (const Extended v : {power_of_two, power_of_ten}) {
      values.push_back(std::nextafter(v, 0.0L));
      values.push_back(std::nextafter(v, 2 * v));
    }
  }
  return values;
}

TEST(HexText, MatchesPrintf) {
  for (const Extended v : SampleValues()) {
    ASSERT_EQ(HexText(v), PrintfHex(v));
  }
  for (const Extended v : {0.0L, -0.0L, std::numeric_limits<Extended>::infinity(),
                           -std::numeric_limits<Extended>::infinity()}) {
    EXPECT_EQ(HexText(v), PrintfHex(v));
  }
}

// The shortest text reads back to the same bits and is no longer than the
// standard library's shortest form.
TEST(ShortestText, RoundTripsWithTheFewestDigits) {
  for (const Extended v : SampleValues()) {
    const std::string text = ShortestText(v);
    // strtold (the test runs in the C locale) also reads subnormals back.
    char* end = nullptr;
    const Extended back = std::strtold(text.c_str(), &end);
    ASSERT_EQ(*end, '\0') << text;
    ASSERT_EQ(PrintfHex(back), PrintfHex(v)) << text;
    char reference[64];
    const auto ref = std::to_chars(reference, reference + sizeof reference, v);
    // The library prints large integers with all their digits; ours may end
    // in placeholder zeros, so it is never longer but may be shorter there.
    ASSERT_LE(SignificantDigits(text), SignificantDigits(std::string(reference, ref.ptr)))
        << text << " vs " << std::string(reference, ref.ptr);
  }
}

// The digits and exponent of a text in scientific notation ("1.25e-3" gives
// "125" and -3), trailing zeros of the digits dropped.
std::pair<std::string, int> DigitsAndExponent(const std::string& text) {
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

// Where the standard library gives the shortest digits in scientific form,
// they are the same digits: the same length and, among texts of that length,
// the one nearest to the value (ties to the even last digit).
TEST(ShortestText, HasTheStandardLibrarysDigits) {
  for (const Extended v : SampleValues()) {
    char reference[64];
    const auto ref = std::to_chars(reference, reference + sizeof reference, std::fabs(v),
                                   std::chars_format::scientific);
    const std::string text = ShortestText(std::fabs(v));
    ASSERT_EQ(DigitsAndExponent(text), DigitsAndExponent(std::string(reference, ref.ptr)))
        << text << " vs " << std::string(reference, ref.ptr);
  }
}

struct ShortestCase {
  Extended value;
  const char* text;
};

class ShortestLayout : public ::testing::TestWithParam<ShortestCase> {};

TEST_P(ShortestLayout, IsPlainInTheUsualRange) {
  EXPECT_EQ(ShortestText(GetParam().value), GetParam().text);
}

// Plain notation from 1e-5 to 1e20, scientific outside; signed zeros.
INSTANTIATE_TEST_SUITE_P(Values, ShortestLayout,
                         ::testing::Values(ShortestCase{0, "0"}, ShortestCase{-0.0L, "-0"},
                                           ShortestCase{-65534, "-65534"},
                                           ShortestCase{0.001L, "0.001"}, ShortestCase{9.8L, "9.8"},
                                           ShortestCase{1e-5L, "0.00001"},
                                           ShortestCase{1.5e-6L, "1.5e-6"},
                                           ShortestCase{1e20L, "100000000000000000000"},
                                           ShortestCase{1e21L, "1e+21"},
                                           ShortestCase{0x8.3126e978d4fdf3bp-13L, "0.001"}));

}  // namespace
}  // namespace quorvane
