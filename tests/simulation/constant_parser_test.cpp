#include "simulation/constant_parser.h"

#include <gtest/gtest.h>

#include <cmath>
#include <optional>
#include <string>

#include "tests/simulation/support/hex.h"
#include "tests/simulation/support/recording_pane.h"

namespace quorvane {
namespace {

using testing::Hex;
using testing::Utf8;

struct AdmittedCase {
  std::u16string text;
  std::string hex;  // the exact extended value expected
};

void PrintTo(const AdmittedCase& c, std::ostream* os) { *os << '"' << Utf8(c.text) << '"'; }

class AdmittedConstant : public ::testing::TestWithParam<AdmittedCase> {};

TEST_P(AdmittedConstant, ReadsTheExactValue) {
  const std::optional<Extended> value = ParseConstant(GetParam().text);
  ASSERT_TRUE(value.has_value());
  EXPECT_EQ(Hex(*value), GetParam().hex);
  EXPECT_TRUE(IsAdmittedConstant(*value));
}

// Every spelling of the admitted forms: blanks before the sign only, lone
// points, bare exponents, the sign applied last.
INSTANTIATE_TEST_SUITE_P(
    Spellings, AdmittedConstant,
    ::testing::Values(AdmittedCase{u"9.8", "0x9.ccccccccccccccdp+0"}, AdmittedCase{u"20", "0xap+1"},
                      AdmittedCase{u"20.0", "0xap+1"}, AdmittedCase{u"20.00", "0xap+1"},
                      AdmittedCase{u"2e1", "0xap+1"}, AdmittedCase{u"2E+1", "0xap+1"},
                      AdmittedCase{u"1e1", "0xap+0"}, AdmittedCase{u"+5", "0xap-1"},
                      AdmittedCase{u"5.", "0xap-1"}, AdmittedCase{u" 5", "0xap-1"},
                      AdmittedCase{u"   5", "0xap-1"}, AdmittedCase{u".5", "0x8p-4"},
                      AdmittedCase{u"0", "0x0p+0"}, AdmittedCase{u"0.0", "0x0p+0"},
                      AdmittedCase{u".", "0x0p+0"}, AdmittedCase{u"e5", "0x0p+0"},
                      AdmittedCase{u".e1", "0x0p+0"}, AdmittedCase{u"e4999", "0x0p+0"},
                      AdmittedCase{u"-0", "-0x0p+0"}, AdmittedCase{u"-.", "-0x0p+0"},
                      // 1e-99: one division by P(3), one by P(96).
                      AdmittedCase{u"1e-99", "0x8.bfbea76c619ef36p-332"},
                      // 19 digits accumulate exactly, then one rounded division.
                      AdmittedCase{u"1.999999999999999999", "0xf.ffffffffffffff7p-3"},
                      // A 20th digit is lost in the accumulation.
                      AdmittedCase{u"20.000000000000000001", "0xap+1"},
                      // The three scaling steps by 10^(n mod 32), 10^(32 m), 10^(512 m).
                      AdmittedCase{u"0.0000000000000000000000000000000001",
                                   "0x8.4ec3c97da624ab4p-116"},
                      // Exponents of any length saturate instead of overflowing.
                      AdmittedCase{u"1e-99999999999999999999999999999999999999", "0x0p+0"},
                      AdmittedCase{u"5e-5119", "0x0p+0"}, AdmittedCase{u"1e-5120", "0x0p+0"}));

class RefusedConstant : public ::testing::TestWithParam<std::u16string> {};

TEST_P(RefusedConstant, IsNotAdmitted) {
  const std::optional<Extended> value = ParseConstant(GetParam());
  EXPECT_FALSE(value.has_value() && IsAdmittedConstant(*value))
      << '"' << Utf8(GetParam()) << "\" read as " << (value ? Hex(*value) : "nothing");
}

// Texts outside the grammar: no trimming at the end, no blank after the sign,
// "." as the only decimal point, ASCII digits only, no other number syntax.
INSTANTIATE_TEST_SUITE_P(NotANumber, RefusedConstant,
                         ::testing::Values(u"", u" ", u"   ", u"+", u"-", u" -", u"5 ", u"- 5",
                                           u"+ 5", u"9,8", u"1e", u"e", u"1e+", u"1e-", u"1.2.3",
                                           u"0x10", u"$5", u"inf", u"nan", u"\x0035\xFF10",
                                           u"\xFF15", u"\t5", u"5\t", u"\x00a0\x0035", u"1_0",
                                           u"1e1.5", u"++5", u"5e+-1", std::u16string(u"5\0", 2)));

// Values outside 0..20, infinities included.
INSTANTIATE_TEST_SUITE_P(OutOfRange, RefusedConstant,
                         ::testing::Values(u"20.1", u"21", u"1e2", u"e9999", u"-1", u"-0.1",
                                           u"-e9999", u"1e99999999999999999999999999999999999999",
                                           u"9e4940"));

// A text whose k reaches 5120 reads as infinity, whatever its digits, and is
// then refused like any value above 20.
TEST(ConstantParser, ReadsInfinityWhateverTheDigits) {
  for (const std::u16string text :
       {u"e9999", u"0e5120", u"1e5120", u"0e99999999999999999999999999999999999999"}) {
    const std::optional<Extended> value = ParseConstant(text);
    ASSERT_TRUE(value.has_value()) << Utf8(text);
    EXPECT_TRUE(IsInf(*value)) << Utf8(text);
  }
}

TEST(ConstantParser, KeepsTheFractionDigitCountOfLongTexts) {
  // 6000 fraction digits and an exponent of 6000 bring k back to 0.
  const std::u16string text = u"0." + std::u16string(5999, u'0') + u"5e6000";
  const std::optional<Extended> value = ParseConstant(text);
  ASSERT_TRUE(value.has_value());
  EXPECT_EQ(Hex(*value), "0xap-1");
}

}  // namespace
}  // namespace quorvane
