#include "runs/constant_text.h"

#include <gtest/gtest.h>

#include <ostream>
#include <string>
#include <variant>

#include "simulation/real_text.h"
#include "simulation/start_run.h"

namespace quorvane::runs {
namespace {

struct Refused {
  const char* name;
  std::string text;
  std::string message;
};
void PrintTo(const Refused& r, std::ostream* os) { *os << r.name; }

class ConstantRefusal : public ::testing::TestWithParam<Refused> {};

// Each reason, and texts that a one-line message must not print as they are:
// control characters, bytes that are not UTF-8 and texts too long to show.
INSTANTIATE_TEST_SUITE_P(
    Texts, ConstantRefusal,
    ::testing::Values(
        Refused{"AboveTwenty", "21", "constant '21' refused: above 20 (数据错误!)"},
        Refused{"Infinite", "1e5000", "constant '1e5000' refused: above 20 (数据错误!)"},
        Refused{"BelowZero", "-0.001", "constant '-0.001' refused: below 0 (数据错误!)"},
        Refused{"Comma", "9,8", "constant '9,8' refused: not a number (数据错误!)"},
        Refused{"Empty", "", "constant '' refused: not a number (数据错误!)"},
        Refused{"Control", "9.8\n", "constant '9.8\\n' refused: not a number (数据错误!)"},
        Refused{"NotUtf8", "9\xFF", "constant '9\\xff' refused: not a number (数据错误!)"},
        Refused{"Long", std::string(50, '1'),
                "constant '" + std::string(40, '1') + "...' refused: above 20 (数据错误!)"},
        // Hex-float text has the same range, and after 0x only that grammar.
        Refused{"HexAboveTwenty", "0x1.40000001p+4",
                "constant '0x1.40000001p+4' refused: above 20 (数据错误!)"},
        Refused{"HexBelowZero", "-0x8p-13", "constant '-0x8p-13' refused: below 0 (数据错误!)"},
        Refused{"HexWithoutDigits", "0x", "constant '0x' refused: not a number (数据错误!)"},
        Refused{"HexWithoutExponent", "0x9p", "constant '0x9p' refused: not a number (数据错误!)"},
        Refused{"HexDigitsAfterP", "0x1p+a", "constant '0x1p+a' refused: not a number (数据错误!)"},
        Refused{"HexWithABlank", "0x9.8p+0 ",
                "constant '0x9.8p+0 ' refused: not a number (数据错误!)"},
        Refused{"HexInfinite", "0x1p+99999",
                "constant '0x1p+99999' refused: not a number (数据错误!)"}),
    [](const auto& info) { return info.param.name; });

TEST_P(ConstantRefusal, NamesTheTextAndTheReason) {
  const std::variant<Extended, std::string> admitted = AdmitConstantText(GetParam().text);
  ASSERT_TRUE(std::holds_alternative<std::string>(admitted));
  EXPECT_EQ(std::get<std::string>(admitted), GetParam().message);
}

struct Admitted {
  const char* name;
  std::string text;
  std::string hex;  // the value, exactly
};
void PrintTo(const Admitted& a, std::ostream* os) { *os << a.name; }

class HexFloatConstant : public ::testing::TestWithParam<Admitted> {};

// A hex-float constant is the value it writes, every bit of it, at both ends
// of the range and between the values that decimal texts give (the window's
// reading of "9.8" is 0x9.ccccccccccccccdp+0; its neighbours below and above
// are exact too); a value between two of the format's rounds to nearest,
// ties to even, as a state file's hex-float does.
INSTANTIATE_TEST_SUITE_P(
    Texts, HexFloatConstant,
    ::testing::Values(
        Admitted{"NinePointEight", "0x9.ccccccccccccccdp+0", "0x9.ccccccccccccccdp+0"},
        Admitted{"BelowNinePointEight", "0x9.cccccccccccccccp+0", "0x9.cccccccccccccccp+0"},
        Admitted{"AboveNinePointEight", "0x1.399999999999999cp+3", "0x9.ccccccccccccccep+0"},
        Admitted{"Twenty", "+0X1.4P+4", "0xap+1"}, Admitted{"NegativeZero", "-0x0p+0", "-0x0p+0"},
        Admitted{"Subnormal", "0x0.000000000000001p-16385", "0x0.000000000000001p-16385"},
        Admitted{"TieToEven", "0x1.0000000000000003p+0", "0x8.000000000000002p-3"}),
    [](const auto& info) { return info.param.name; });

TEST_P(HexFloatConstant, IsItsValue) {
  const std::variant<Extended, std::string> admitted = AdmitConstantText(GetParam().text);
  ASSERT_TRUE(std::holds_alternative<Extended>(admitted)) << std::get<std::string>(admitted);
  EXPECT_EQ(HexText(std::get<Extended>(admitted)), GetParam().hex);
}

// Decimal text keeps the window's reading.
TEST(ConstantText, ReadsDecimalTextAsTheWindowDoes) {
  for (const char16_t* text : {u"9.8", u"0.1", u"20", u"12345678901234567890123e-22"}) {
    const std::u16string wide(text);
    const std::variant<Extended, ::quorvane::ConstantRefusal> read =
        ReadConstantText(std::string(wide.begin(), wide.end()));
    ASSERT_TRUE(std::holds_alternative<Extended>(read));
    EXPECT_EQ(HexText(std::get<Extended>(read)), HexText(*AdmitConstant(text)));
  }
}

}  // namespace
}  // namespace quorvane::runs
