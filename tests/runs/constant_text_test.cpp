#include "runs/constant_text.h"

#include <gtest/gtest.h>

#include <string>
#include <variant>

namespace quorvane::runs {
namespace {

struct Refused {
  const char* name;
  std::string text;
  std::string message;
};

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
                "constant '" + std::string(40, '1') + "...' refused: above 20 (数据错误!)"}),
    [](const auto& info) { return info.param.name; });

TEST_P(ConstantRefusal, NamesTheTextAndTheReason) {
  const std::variant<Extended, std::string> admitted = AdmitConstantText(GetParam().text);
  ASSERT_TRUE(std::holds_alternative<std::string>(admitted));
  EXPECT_EQ(std::get<std::string>(admitted), GetParam().message);
}

}  // namespace
}  // namespace quorvane::runs
