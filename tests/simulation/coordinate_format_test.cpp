#include "simulation/coordinate_format.h"

#include <gtest/gtest.h>

#include <limits>
#include <string>

#include "tests/simulation/support/hex.h"
#include "tests/simulation/support/recording_pane.h"

namespace quorvane {
namespace {

using testing::FromHex;
using testing::Utf8;

struct FormatCase {
  const char* name;
  std::string value;  // hex-float or decimal text, read to the nearest extended value
  const char* text;   // with "." as the separator
};

void PrintTo(const FormatCase& c, std::ostream* os) { *os << c.name; }

class FormatCoordinateTest : public ::testing::TestWithParam<FormatCase> {};

TEST_P(FormatCoordinateTest, PrintsFiveDecimals) {
  EXPECT_EQ(Utf8(FormatCoordinate(FromHex(GetParam().value), u'.')), GetParam().text);
}

// Plain values and rounding half away from zero at the fifth decimal.
INSTANTIATE_TEST_SUITE_P(
    Plain, FormatCoordinateTest,
    ::testing::Values(FormatCase{"two", "2", "2.00000"},
                      FormatCase{"minus_three", "-3", "-3.00000"},
                      FormatCase{"two_and_a_half", "2.5", "2.50000"},
                      FormatCase{"rounds_down", "0.123456", "0.12346"},
                      FormatCase{"third", "0x0.aaaaaaaaaaaaaaabp-1", "0.33333"},
                      FormatCase{"minus_two_thirds", "-0xa.aaaaaaaaaaaaaabp-4", "-0.66667"},
                      FormatCase{"carry_into_integer", "0.99999995", "1.00000"},
                      FormatCase{"carry_adds_a_digit", "-99999.999995", "-100000.00000"},
                      FormatCase{"largest_initial", "65534", "65534.00000"},
                      FormatCase{"no_grouping", "123456789012.345675", "123456789012.34568"},
                      FormatCase{"all_eighteen_digits", "5e17", "500000000000000000.00000"}));

// The nearest values to x.xxxxx5 lie just below it, yet their 18-digit form
// ends in ...5000 and they round up.
INSTANTIATE_TEST_SUITE_P(
    HalvesJustBelow, FormatCoordinateTest,
    ::testing::Values(FormatCase{"five_millionths", "0xa.7c5ac471b478423p-21", "0.00001"},
                      FormatCase{"four_and_five_millionths", "0x8.0000a7c5ac471b4p-1", "4.00001"},
                      FormatCase{"ten_and_five_millionths", "0xa.000053e2d6238dap+0", "10.00001"},
                      FormatCase{"above_two_to_the_32", "0xf.fff3b59e97bc7f7p+28",
                                 "4294916953.91205"}));

// Where the binary exponent underestimates the decimal one, the digits are
// rounded twice (to 19, then to 18), and that decides the fifth decimal: a
// single rounding to 18 digits would print the last digit one lower.
INSTANTIATE_TEST_SUITE_P(
    SecondRounding, FormatCoordinateTest,
    ::testing::Values(FormatCase{"a", "0xe.43dc8ff6da747a1p+30", "15317017597.71334"},
                      FormatCase{"b", "0xf.31bc51d2e1b474ep+30", "16314733684.72042"},
                      FormatCase{"c", "0xb.843073b1015b53ep+30", "12365602028.25133"}));

// Zero never carries a minus sign, whatever rounded to it.
INSTANTIATE_TEST_SUITE_P(
    Zero, FormatCoordinateTest,
    ::testing::Values(FormatCase{"zero", "0", "0.00000"},
                      FormatCase{"negative_zero", "-0", "0.00000"},
                      FormatCase{"minus_four_millionths", "-0x8.637bd05af6c69b6p-21", "0.00000"},
                      FormatCase{"minus_six_millionths", "-0xc.9539b8887229e9p-21", "-0.00001"},
                      FormatCase{"just_below_half_a_unit", "0.0000049", "0.00000"},
                      FormatCase{"tiny", "1e-300", "0.00000"},
                      FormatCase{"negative_subnormal", "-0x1p-16400", "0.00000"}));

// Far beyond what a run produces, every finite value still prints: its 18
// leading digits, then zeros.
INSTANTIATE_TEST_SUITE_P(
    Huge, FormatCoordinateTest,
    ::testing::Values(FormatCase{"two_to_the_63", "0x8p+60", "9223372036854775810.00000"},
                      FormatCase{"ten_to_the_18", "1e18", "1000000000000000000.00000"}));

TEST(FormatCoordinate, PrintsEveryValue) {
  const std::string largest = Utf8(FormatCoordinate(std::numeric_limits<Extended>::max(), u'.'));
  EXPECT_EQ(largest.size(), 4933U + 6U);
  EXPECT_EQ(largest.substr(0, 16), "1189731495357231");
  EXPECT_EQ(largest.substr(largest.size() - 6), ".00000");
  EXPECT_EQ(FormatCoordinate(-std::numeric_limits<Extended>::infinity(), u'.'), u"-inf");
  EXPECT_EQ(FormatCoordinate(std::numeric_limits<Extended>::quiet_NaN(), u'.'), u"nan");
}

TEST(FormatCoordinate, UsesAnyOneCharacterSeparator) {
  EXPECT_EQ(FormatCoordinate(2, u','), u"2,00000");
  EXPECT_EQ(FormatCoordinate(-FromHex("1.5"), u'\x066B'),
            u"-1\x066B"
            u"50000");
  EXPECT_EQ(FormatCoordinate(-Extended{0}, u'\x066B'),
            u"0\x066B"
            u"00000");
}

}  // namespace
}  // namespace quorvane
