#include "simulation/start_run.h"

#include <gtest/gtest.h>

#include <optional>
#include <ostream>
#include <string>
#include <variant>
#include <vector>

#include "tests/simulation/support/hex.h"
#include "tests/simulation/support/recording_pane.h"

namespace quorvane {
namespace {

using testing::Hex;
using testing::RecordingPane;
using testing::Utf8;

const std::vector<std::u16string> kPreviousReport = {u"  earlier", u"  lines"};

// Bodies far apart at rest: a run of any constant finishes.
BodySystem Apart() {
  BodySystem s;
  s.bodies[0] = {-1000, 2000, 30, 0, 0, 0};
  s.bodies[1] = {0, -2000, -30, 0, 0, 0};
  s.bodies[2] = {1000, 0, 0, 0, 0, 0};
  return s;
}

// Bodies 1 and 2 share y: the first step collides.
BodySystem Touching() {
  BodySystem s = Apart();
  s.bodies[1].y = s.bodies[0].y;
  return s;
}

struct TestRun {
  RecordingPane pane;
  int initial_state_calls = 0;

  std::optional<RunRecord> Start(std::u16string_view text, BodySystem system,
                                 char16_t separator = u'.') {
    pane.lines = kPreviousReport;
    const RunEnvironment environment{pane, pane, separator, [this, system] {
                                       ++initial_state_calls;
                                       return system;
                                     }};
    return StartRun(text, 1, environment);
  }
};

TEST(StartRun, FinishedRunWritesThirtyThreeLines) {
  TestRun run;
  ASSERT_TRUE(run.Start(u"9.8", Apart()).has_value());
  const std::vector<std::u16string>& l = run.pane.lines;
  ASSERT_EQ(l.size(), 33U);
  const std::vector<std::u16string> initial_head = {
      u"  初始位置：", u"  ",         u"  天体1：", u"  -1000.00000",
      u"  2000.00000", u"  30.00000", u"  ",        u"  天体2："};
  EXPECT_EQ(std::vector<std::u16string>(l.begin(), l.begin() + 8), initial_head);
  EXPECT_EQ(l[12], u"  天体3：");
  EXPECT_EQ(l[15], u"  0.00000");
  const std::vector<std::u16string> final_head = {u"  ", u"  最终位置：", u"  ", u"  天体1："};
  EXPECT_EQ(std::vector<std::u16string>(l.begin() + 16, l.begin() + 20), final_head);
  EXPECT_EQ(l[23], u"  ");
  EXPECT_EQ(l[24], u"  天体2：");
  EXPECT_EQ(l[28], u"  ");
  EXPECT_EQ(l[29], u"  天体3：");
  EXPECT_TRUE(run.pane.notices.empty());
}

TEST(StartRun, CollidedRunKeepsTheInitialReportAndNotifies) {
  TestRun run;
  const std::optional<RunRecord> record = run.Start(u"1", Touching());
  ASSERT_TRUE(record.has_value());
  EXPECT_EQ(record->outcome, RunOutcome::Collided);
  EXPECT_EQ(run.pane.lines.size(), 16U);
  EXPECT_EQ(run.pane.lines[0], u"  初始位置：");
  EXPECT_EQ(run.pane.notices, std::vector<std::u16string>{u"天体碰撞!"});
}

// A refused constant shows one notice and changes nothing else: the pane
// keeps the previous report and no initial state is drawn.
class RefusedRun : public ::testing::TestWithParam<std::u16string> {};

TEST_P(RefusedRun, LeavesPaneAndSourceUntouched) {
  TestRun run;
  EXPECT_FALSE(run.Start(GetParam(), Apart()).has_value());
  EXPECT_EQ(run.pane.lines, kPreviousReport);
  EXPECT_EQ(run.pane.notices, std::vector<std::u16string>{u"数据错误!"});
  EXPECT_EQ(run.initial_state_calls, 0);
}

INSTANTIATE_TEST_SUITE_P(Texts, RefusedRun,
                         ::testing::Values(u"", u"9,8", u"20.1", u"-1", u"e9999", u"abc"));

TEST(StartRun, ReportUsesTheDecimalSeparator) {
  TestRun run;
  run.Start(u"9.8", Apart(), u',');
  EXPECT_EQ(run.pane.lines[3], u"  -1000,00000");
}

// The admission step: a text gives its value when the run may start with it,
// at the ends of 0..20 too; a text that does not parse and a value outside
// the range give nothing.
struct Admission {
  const char* name;
  std::u16string text;
  std::optional<std::string> value;  // hex text
};

void PrintTo(const Admission& admission, std::ostream* os) { *os << admission.name; }

class AdmitConstantTest : public ::testing::TestWithParam<Admission> {};

TEST_P(AdmitConstantTest, GivesTheValueOfAnAdmittedTextOnly) {
  const std::optional<Extended> value = AdmitConstant(GetParam().text);
  ASSERT_EQ(value.has_value(), GetParam().value.has_value()) << Utf8(GetParam().text);
  if (value) {
    EXPECT_EQ(Hex(*value), *GetParam().value);
  }
}

INSTANTIATE_TEST_SUITE_P(
    Texts, AdmitConstantTest,
    ::testing::Values(Admission{"NinePointEight", u"9.8", "0x9.ccccccccccccccdp+0"},
                      Admission{"NegativeZero", u"-0", "-0x0p+0"},
                      Admission{"Twenty", u"20", "0xap+1"},
                      Admission{"AboveTwenty", u"20.1", std::nullopt},
                      Admission{"Comma", u"9,8", std::nullopt}),
    [](const ::testing::TestParamInfo<Admission>& info) { return std::string(info.param.name); });

// Why a text is refused: the reason follows from the parse and the range.
struct Refusal {
  const char* name;
  std::u16string text;
  std::string_view reason;
};
void PrintTo(const Refusal& refusal, std::ostream* os) { *os << refusal.name; }

class ReadConstantTest : public ::testing::TestWithParam<Refusal> {};

TEST_P(ReadConstantTest, SaysWhyATextIsRefused) {
  const std::variant<Extended, ConstantRefusal> read = ReadConstant(GetParam().text);
  ASSERT_TRUE(std::holds_alternative<ConstantRefusal>(read));
  EXPECT_EQ(RefusalReason(std::get<ConstantRefusal>(read)), GetParam().reason);
  EXPECT_FALSE(AdmitConstant(GetParam().text).has_value());
}

INSTANTIATE_TEST_SUITE_P(Texts, ReadConstantTest,
                         ::testing::Values(Refusal{"Empty", u"", "not a number"},
                                           Refusal{"Comma", u"9,8", "not a number"},
                                           Refusal{"TrailingBlank", u"5 ", "not a number"},
                                           Refusal{"JustAboveTwenty", u"20.1", "above 20"},
                                           Refusal{"Infinite", u"e9999", "above 20"},
                                           Refusal{"Negative", u"-0.1", "below 0"},
                                           Refusal{"NegativeInfinite", u"-e9999", "below 0"}),
                         [](const ::testing::TestParamInfo<Refusal>& info) {
                           return std::string(info.param.name);
                         });

TEST(ReadConstant, GivesTheAdmittedValue) {
  EXPECT_EQ(Hex(std::get<Extended>(ReadConstant(u"-0"))), "-0x0p+0");
  EXPECT_EQ(Hex(std::get<Extended>(ReadConstant(u"20"))), "0xap+1");
}

// The run step leaves the initial system as it was and records where the
// run stopped: bodies 1 and 2 share y, so the first step stops at the y test
// of pair (1, 2), after x has been updated.
TEST(RecordRun, KeepsTheInitialSystemAndRecordsTheCollision) {
  const BodySystem initial = Touching();
  const RunRecord record = RecordRun(1, initial, 1);
  EXPECT_EQ(Hex(record.constant), "0x8p-3");
  EXPECT_EQ(Hex(record.initial.bodies[0].x), Hex(initial.bodies[0].x));
  EXPECT_EQ(Hex(record.initial.bodies[0].vx), Hex(initial.bodies[0].vx));
  EXPECT_EQ(record.outcome, RunOutcome::Collided);
  EXPECT_EQ(record.trace.steps, 1);
  ASSERT_TRUE(record.trace.collision.has_value());
  EXPECT_EQ(record.trace.collision->axis, 1);
  EXPECT_EQ(record.trace.collision->pair, 0);
  EXPECT_NE(Hex(record.final.bodies[1].vx), Hex(initial.bodies[1].vx));
  EXPECT_EQ(Hex(record.final.bodies[0].vy), Hex(initial.bodies[0].vy));
}

// The report step replaces what the pane held: the initial and the final
// system for a finished run, the initial one alone for a collided run.
TEST(WriteReport, ReplacesThePaneWithTheRecordsReport) {
  RecordingPane pane;
  pane.lines = kPreviousReport;
  RunRecord record = RecordRun(1, Apart(), 1);
  ASSERT_EQ(record.outcome, RunOutcome::Finished);
  WriteReport(pane, record, u',');
  ASSERT_EQ(pane.lines.size(), 33U);
  EXPECT_EQ(pane.lines[0], u"  初始位置：");
  EXPECT_EQ(pane.lines[3], u"  -1000,00000");
  EXPECT_EQ(pane.lines[17], u"  最终位置：");

  record.outcome = RunOutcome::Collided;
  WriteReport(pane, record, u'.');
  ASSERT_EQ(pane.lines.size(), 16U);
  EXPECT_EQ(pane.lines[3], u"  -1000.00000");
  EXPECT_TRUE(pane.notices.empty());
}

TEST(StartRun, WindowFormReseedsFromTheClockOnlyForAdmittedRuns) {
  RecordingPane pane;
  RandomSource random(12345);
  StartRun(u"21", 1, pane, pane, random, u'.');
  EXPECT_EQ(random.state(), 12345U);
  EXPECT_TRUE(pane.lines.empty());

  StartRun(u"0", 1, pane, pane, random, u'.');
  EXPECT_NE(random.state(), 12345U);
  EXPECT_EQ(pane.lines.size(), 33U);
}

}  // namespace
}  // namespace quorvane
