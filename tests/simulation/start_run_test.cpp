#include "simulation/start_run.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "tests/simulation/support/recording_pane.h"

namespace quorvane {
namespace {

using testing::RecordingPane;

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
