#include "runs/run_start.h"

#include <gtest/gtest.h>

#include <optional>
#include <string>
#include <variant>

#include "simulation/real_text.h"
#include "tests/simulation/support/hex.h"

namespace quorvane::runs {
namespace {

using quorvane::testing::Hex;

constexpr ArgumentNames kOptions{"--end-time", "--constant", "steps"};
constexpr ArgumentNames kParameters{"end_time", "constant", "steps"};

const std::string kBodies = "1 2 3 0 0 0\n4 5 6 0 0 0\n7 8 9 0 0 0\n";

RunState Parsed(const std::string& text) {
  RunStateResult result = ParseRunState(text);
  if (const StateFileError* error = std::get_if<StateFileError>(&result)) {
    ADD_FAILURE() << error->line << ": " << error->message;
    return {};
  }
  return std::get<RunState>(result);
}

// A checkpoint at `steps`, with the clock of that step.
RunState Checkpoint(std::int64_t steps, const std::string& more = "") {
  return Parsed("clock " + Hex(ClockAtStep(steps)) + "\nstep " + std::to_string(steps) + "\n" +
                more + kBodies);
}

struct StartCase {
  const char* name;
  RunState state;
  std::int32_t end_time;
  std::optional<std::string> constant;
  StandingCheckpoint standing;
  std::string option_message;     // worded for the command line, the state named "at.txt"
  std::string parameter_message;  // worded for Python, the state named "state"
};
void PrintTo(const StartCase& c, std::ostream* os) { *os << c.name; }

class RefusedStart : public ::testing::TestWithParam<StartCase> {};

// Each rule of a run's start, with the numbers of the case, in both front
// ends' words.
TEST_P(RefusedStart, SaysWhichRuleWithItsNumbers) {
  const StartCase& c = GetParam();
  std::variant<RunStart, StartError> start =
      StartFromState(c.state, c.end_time, c.constant, c.standing);
  ASSERT_TRUE(std::holds_alternative<StartError>(start));
  const StartError& error = std::get<StartError>(start);
  EXPECT_EQ(StartErrorText(error, kOptions, "at.txt"), c.option_message);
  EXPECT_EQ(StartErrorText(error, kParameters, "state"), c.parameter_message);
}

INSTANTIATE_TEST_SUITE_P(
    Rules, RefusedStart,
    ::testing::Values(
        // One constant rule: a checkpoint goes on with its own.
        StartCase{"AnotherConstant", Checkpoint(1000, "constant 9.8\n"), 2, "5",
                  StandingCheckpoint::kRefused,
                  "--constant '5': the run in at.txt went with the constant '9.8'; leave "
                  "--constant out to go on with it",
                  "constant '5': the run in state went with the constant '9.8'; leave constant "
                  "out to go on with it"},
        // A batch delivers what cannot go on, but not with another constant.
        StartCase{"AnotherConstantInABatch", Checkpoint(3000, "constant 2.5\n"), 2, "0",
                  StandingCheckpoint::kDelivered,
                  "--constant '0': the run in at.txt went with the constant '2.5'; leave "
                  "--constant out to go on with it",
                  "constant '0': the run in state went with the constant '2.5'; leave constant "
                  "out to go on with it"},
        StartCase{"RefusedConstant", Parsed(kBodies), 1, "21", StandingCheckpoint::kRefused,
                  "constant '21' refused: above 20 (数据错误!)",
                  "constant '21' refused: above 20 (数据错误!)"},
        StartCase{"RefusedSavedConstant", Checkpoint(5, "constant -1\n"), 2, std::nullopt,
                  StandingCheckpoint::kRefused,
                  "at.txt: constant '-1' refused: below 0 (数据错误!)",
                  "state: constant '-1' refused: below 0 (数据错误!)"},
        StartCase{"Collided", Checkpoint(251, "collision y 1 2\n"), 2, std::nullopt,
                  StandingCheckpoint::kRefused,
                  "at.txt: the run collided in step 251 (y axis, bodies 1 and 2); it cannot go on",
                  "state: the run collided in step 251 (y axis, bodies 1 and 2); it cannot go on"},
        // The end time against the state: an initial state keeps the
        // window's; a checkpoint goes on beyond its clock only.
        StartCase{"InitialStateBeyondTen", Parsed(kBodies), 11, std::nullopt,
                  StandingCheckpoint::kDelivered,
                  "--end-time: '11' is not a whole number from 1 to 10 (at.txt is an initial "
                  "state; only a checkpoint goes on beyond 10)",
                  "end_time: '11' is not a whole number from 1 to 10 (state is an initial "
                  "state; only a checkpoint goes on beyond 10)"},
        StartCase{"EndTimeReached", Checkpoint(1000), 1, std::nullopt, StandingCheckpoint::kRefused,
                  "--end-time 1: the run in at.txt stands at clock 1.000000000000000008 (step "
                  "1000) already",
                  "end_time 1: the run in state stands at clock 1.000000000000000008 (step "
                  "1000) already"},
        StartCase{"EndTimePassed", Checkpoint(2000), 1, std::nullopt, StandingCheckpoint::kRefused,
                  "--end-time 1: the run in at.txt stands at clock 2.0000000000000000288 (step "
                  "2000) already",
                  "end_time 1: the run in state stands at clock 2.0000000000000000288 (step "
                  "2000) already"},
        // The last step a count can hold, with its own clock: no end time
        // lies beyond it, so no run from it overflows the count.
        StartCase{"TheLastStep", Checkpoint(INT64_MAX), 2147483647, std::nullopt,
                  StandingCheckpoint::kRefused,
                  "--end-time 2147483647: the run in at.txt stands at clock " +
                      ShortestText(ClockAtStep(INT64_MAX)) + " (step 9223372036854775807) already",
                  "end_time 2147483647: the run in state stands at clock " +
                      ShortestText(ClockAtStep(INT64_MAX)) +
                      " (step 9223372036854775807) already"}),
    [](const auto& info) { return info.param.name; });

struct ConstantCase {
  const char* name;
  std::optional<std::string> given;
  std::string state;  // "" for a run drawn from a seed
  std::string text;   // the run's constant
};
void PrintTo(const ConstantCase& c, std::ostream* os) { *os << c.name; }

class ChosenConstant : public ::testing::TestWithParam<ConstantCase> {};

// The constant given, else the checkpoint's, else the default; the same value
// in another text keeps the text given.
TEST_P(ChosenConstant, IsTheRunsConstant) {
  const ConstantCase& c = GetParam();
  const RunState state = c.state.empty() ? RunState{} : Parsed(c.state);
  std::variant<RunConstant, StartError> constant =
      ChooseConstant(c.given, c.state.empty() ? nullptr : &state);
  ASSERT_TRUE(std::holds_alternative<RunConstant>(constant));
  EXPECT_EQ(std::get<RunConstant>(constant).text, c.text);
}

INSTANTIATE_TEST_SUITE_P(
    Constants, ChosenConstant,
    ::testing::Values(
        ConstantCase{"Default", std::nullopt, "", "9.8"}, ConstantCase{"Given", "2.5", "", "2.5"},
        ConstantCase{"GivenForAnInitialState", "2.5", kBodies, "2.5"},
        ConstantCase{"CheckpointsOwn", std::nullopt,
                     "clock 0x8.3126e978d4fdf3bp-13\nstep 1\nconstant 2.5\n" + kBodies, "2.5"},
        ConstantCase{"CheckpointWithoutOne", std::nullopt,
                     "clock 0x8.3126e978d4fdf3bp-13\nstep 1\n" + kBodies, "9.8"},
        ConstantCase{"SameValueOtherText", "25e-1",
                     "clock 0x8.3126e978d4fdf3bp-13\nstep 1\nconstant 2.5\n" + kBodies, "25e-1"},
        // The hex-float text of a value is that value, in a checkpoint or given.
        ConstantCase{"SameValueAsHexFloat", "0x9.ccccccccccccccdp+0",
                     "clock 0x8.3126e978d4fdf3bp-13\nstep 1\nconstant 9.8\n" + kBodies,
                     "0x9.ccccccccccccccdp+0"},
        ConstantCase{
            "CheckpointsOwnHexFloat", "9.8",
            "clock 0x8.3126e978d4fdf3bp-13\nstep 1\nconstant 0x9.ccccccccccccccdp+0\n" + kBodies,
            "9.8"}),
    [](const auto& info) { return info.param.name; });

// A batch delivers a checkpoint that cannot go on as it stands.
TEST(StartFromState, ABatchDeliversWhatCannotGoOn) {
  for (const RunState& state : {Checkpoint(2000), Checkpoint(251, "collision y 1 2\n")}) {
    std::variant<RunStart, StartError> start =
        StartFromState(state, 2, std::nullopt, StandingCheckpoint::kDelivered);
    ASSERT_TRUE(std::holds_alternative<RunStart>(start));
    EXPECT_EQ(std::get<RunStart>(start).start.steps, state.trace.steps);
  }
}

// A run under way advances to an end time it has not passed; standing at the
// end time's own step it takes no step, which is no error.
TEST(CheckAdvanceTo, RefusesOnlyAnEndTimeThatTheRunPassed) {
  EXPECT_FALSE(CheckAdvanceTo(RunTrace{}, 1));
  EXPECT_FALSE(CheckAdvanceTo(Checkpoint(1000).trace, 1));
  EXPECT_FALSE(CheckAdvanceTo(Checkpoint(1000).trace, 2));
  const std::optional<StartError> passed = CheckAdvanceTo(Checkpoint(2000).trace, 1);
  ASSERT_TRUE(passed);
  EXPECT_EQ(StartErrorText(*passed, kParameters, ""),
            "end_time 1: the run stands at clock 2.0000000000000000288 (step 2000) already");
  ASSERT_TRUE(CheckAdvanceTo(Checkpoint(5, "collision x 3 1\n").trace, 9));
}

// An end clock between two steps' clocks: the later step is its own (the
// first whose clock reached it), the run stands there without a step; a run
// a step further passed it, and the message names the clock as given.
TEST(CheckAdvanceTo, TakesEndClocksBetweenSteps) {
  const Extended between = *ParseRealText("1.9995");
  EXPECT_FALSE(CheckAdvanceTo(Checkpoint(1999).trace, between));
  EXPECT_FALSE(CheckAdvanceTo(Checkpoint(2000).trace, between));
  const std::optional<StartError> passed = CheckAdvanceTo(Checkpoint(2001).trace, between);
  ASSERT_TRUE(passed);
  EXPECT_EQ(StartErrorText(*passed, kParameters, ""),
            "end_time 1.9995: the run stands at clock 2.0010000000000000289 (step 2001) already");
}

// The step count never passes the largest int64.
TEST(CheckAdvance, RefusesStepsBeyondTheCount) {
  const RunTrace near_the_end = Checkpoint(INT64_MAX - 7).trace;
  EXPECT_FALSE(CheckAdvance(near_the_end, 7));
  const std::optional<StartError> beyond = CheckAdvance(near_the_end, 8);
  ASSERT_TRUE(beyond);
  EXPECT_EQ(StartErrorText(*beyond, kParameters, ""),
            "steps 8: the run stands at step 9223372036854775800; 8 more steps would pass step "
            "9223372036854775807");
  EXPECT_TRUE(CheckAdvance(Checkpoint(5, "collision x 3 1\n").trace, 0));
}

}  // namespace
}  // namespace quorvane::runs
