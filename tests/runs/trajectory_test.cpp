/*
 * Tests the CSV trajectory writer: its header, the text of a single row in shortest-decimal or
 * exact hex-float form, which steps it keeps for a row interval, going on from a checkpoint, and
 * what it does with a failing or abandoned sink. Each run test builds a TrajectoryWriter over an
 * in-memory or failing ByteSink, gives it the start state with Begin, lets AdvanceUntil or
 * RecordRun call it as the run's observer, then calls Finish with the run's record and checks the
 * captured text. StepColumn and Multiples reduce output and expectations to lists of step numbers
 * so that row selection can be compared directly.
 */
#include "runs/trajectory.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "runs/ensemble.h"
#include "simulation/stepping.h"
#include "tests/runs/runs_test_support.h"
#include "tests/simulation/support/hex.h"

namespace quorvane::runs {
namespace {

using quorvane::testing::FromHex;
using testing::GoldenRuns;
using testing::Lines;

// Keeps every byte written so a test can compare the whole file text; it never reports a failure.
class MemorySink final : public ByteSink {
 public:
  std::optional<std::string> Write(std::string_view bytes) override {
    text += bytes;
    return std::nullopt;
  }
  std::string text;
};

// Fails every write with a disk-full message and counts the attempts, so a test can check that the
// writer makes no write after the first failure.
class FailingSink final : public ByteSink {
 public:
  std::optional<std::string> Write(std::string_view /*bytes*/) override {
    ++writes;
    return "No space left on device";
  }
  int writes = 0;
};

// Runs `initial` with the writer as its observer, called after every step or
// (as the command line does) only every `interval` steps.
RunRecord RunWithWriter(TrajectoryWriter& writer, const BodySystem& initial, Extended g,
                        std::int32_t end_time, std::int64_t interval = 1) {
  RunRecord record;
  record.constant = g;
  record.initial = initial;
  // final starts as a copy of initial and AdvanceUntil advances it in place, so initial still
  // holds the start state for the record.
  record.final = initial;
  // Begin gets the start state before any step runs, so the writer has it before the observer sees
  // the first step.
  writer.Begin(initial);
  record.outcome = AdvanceUntil(record.final, g, end_time, record.trace, &writer, interval);
  return record;
}

// Reads the number before the first comma of each data row, skipping the header line;
// "250,0.25,..." yields 250.
std::vector<std::int64_t> StepColumn(const std::string& csv) {
  std::vector<std::int64_t> steps;
  const std::vector<std::string> lines = Lines(csv);
  for (std::size_t i = 1; i < lines.size(); ++i) {
    steps.push_back(std::stoll(lines[i].substr(0, lines[i].find(','))));
  }
  return steps;
}

// Multiples(7, 20) gives 0, 7, 14, 20, and Multiples(5000, 1000) gives 0, 1000.
std::vector<std::int64_t> Multiples(std::int64_t every, std::int64_t last) {
  std::vector<std::int64_t> steps;
  for (std::int64_t step = 0; step <= last; step += every) {
    steps.push_back(step);
  }
  // The last step is always expected, even when it is not a multiple of every.
  if (steps.back() != last) {
    steps.push_back(last);
  }
  return steps;
}

// Rebuilds the bodies of golden run `run` from its stored hex-float strings, six fields per body
// in x, y, z, vx, vy, vz order, so the start values are exact.
BodySystem GoldenInitial(std::size_t run) {
  BodySystem system;
  const auto& bodies = GoldenRuns()[run]["initial"];
  for (std::size_t b = 0; b < 3; ++b) {
    BodyState& body = system.bodies[b];
    Extended* const fields[6] = {&body.x, &body.y, &body.z, &body.vx, &body.vy, &body.vz};
    for (std::size_t i = 0; i < 6; ++i) {
      *fields[i] = FromHex(bodies[b][i].get<std::string>());
    }
  }
  return system;
}

TEST(TrajectoryHeader, NamesTheColumns) {
  // Velocity columns are added only when asked for, after all the positions.
  EXPECT_EQ(TrajectoryHeader(false), "step,t,x1,y1,z1,x2,y2,z2,x3,y3,z3\n");
  EXPECT_EQ(TrajectoryHeader(true),
            "step,t,x1,y1,z1,x2,y2,z2,x3,y3,z3,vx1,vy1,vz1,vx2,vy2,vz2,vx3,vy3,vz3\n");
}

// A row's values: shortest round-trip decimal with '.', or the exact hex-float.
TEST(WriteTrajectoryRow, WritesShortestOrExactText) {
  BodySystem system;
  system.bodies[0] = {FromHex("0.001"), -65534, FromHex("0.5"), 0, FromHex("0x1.00010001p-16"),
                      FromHex("1e-5")};
  system.bodies[1] = {-Extended{0}, FromHex("1e20"), FromHex("1.5e-6"), 0, 0, 0};
  system.bodies[2] = {FromHex("148773.1467"), FromHex("9.8"), Extended{-1} / 3, 0, 0, 0};
  // WriteTrajectoryRow returns the end of what it wrote, so the string spans row up to that
  // pointer, trailing newline included.
  char row[kMaxTrajectoryRowSize];
  const auto text = [&](bool velocities, bool exact) {
    // The t column shows the clock value passed in (kClockStep here), not one derived from the
    // step number 4000.
    return std::string(row, WriteTrajectoryRow(row, 4000, kClockStep, system,
                                               TrajectoryFormat{10, velocities, exact}));
  };
  // Decimal text keeps the sign of -0, writes 1e20 in full without an exponent, and gives -1/3
  // twenty digits.
  EXPECT_EQ(text(false, false),
            "4000,0.001,0.001,-65534,0.5,-0,100000000000000000000,1.5e-6,148773.1467,9.8,"
            "-0.33333333333333333334\n");
  EXPECT_EQ(text(true, false),
            "4000,0.001,0.001,-65534,0.5,-0,100000000000000000000,1.5e-6,148773.1467,9.8,"
            "-0.33333333333333333334,0,0.000015259021896696367548,0.00001,0,0,0,0,0,0\n");
  // Exact text writes every value as a hex float, including -0 as -0x0p+0; the step number stays
  // decimal.
  EXPECT_EQ(text(false, true),
            "4000,0x8.3126e978d4fdf3bp-13,0x8.3126e978d4fdf3bp-13,-0xf.ffep+12,0x8p-4,-0x0p+0,"
            "0xa.d78ebc5ac62p+63,0xc.9539b8887229e9p-23,0x9.1494963886594afp+14,"
            "0x9.ccccccccccccccdp+0,-0xa.aaaaaaaaaaaaaabp-5\n");
}

struct RowSelection {
  const char* name;
  std::int64_t every;
};

class TrajectoryRows : public ::testing::TestWithParam<RowSelection> {};

// Step 0, every Nth step and the last step, each once, whatever N.
INSTANTIATE_TEST_SUITE_P(Every, TrajectoryRows,
                         ::testing::Values(RowSelection{"EveryStep", 1}, RowSelection{"Seven", 7},
                                           RowSelection{"Ten", 10},
                                           RowSelection{"LastStepExactly", 1000},
                                           RowSelection{"BeyondTheRun", 5000},
                                           RowSelection{"Largest", 2147483647}),
                         [](const auto& info) { return info.param.name; });

// Each interval runs twice, with the observer called every step and every N steps, and both files
// must be identical; for N = 7 the rows are 0, 7, …, 994, 1000.
TEST_P(TrajectoryRows, FinishedRunHasEveryNthStepAndTheLast) {
  std::vector<std::string> texts;
  for (const std::int64_t interval : {std::int64_t{1}, GetParam().every}) {
    MemorySink sink;
    TrajectoryWriter writer(sink, TrajectoryFormat{GetParam().every, false, false});
    const RunRecord record =
        RunWithWriter(writer, DrawInitialState(42), FromHex("9.8"), 1, interval);
    // End time 1 gives 1000 steps, so N = 1000 ends on a multiple and checks that the last row is
    // not written twice.
    ASSERT_EQ(record.trace.steps, 1000);
    EXPECT_EQ(writer.Finish(record), std::nullopt);
    EXPECT_EQ(StepColumn(sink.text), Multiples(GetParam().every, 1000));
    texts.push_back(sink.text);
  }
  EXPECT_EQ(texts[1], texts[0]);  // whether the run calls it every step or every Nth
}

// After a collision in step 251 the file ends with step 250, the last
// complete step, whether or not it falls on an Nth step, and its values are
// those the run had after that step.
TEST_P(TrajectoryRows, CollidedRunEndsWithTheLastCompleteStep) {
  const BodySystem initial = GoldenInitial(3);
  MemorySink every_step;
  {
    TrajectoryWriter writer(every_step, TrajectoryFormat{1, true, true});
    // Reference file with every step, velocities and exact values, used for the text of the last
    // complete row.
    const RunRecord record = RunWithWriter(writer, initial, 3, 1);
    ASSERT_EQ(record.outcome, RunOutcome::Collided);
    // The trace counts the colliding step 251 even though it never completes.
    ASSERT_EQ(record.trace.steps, 251);
    EXPECT_EQ(writer.Finish(record), std::nullopt);
  }
  MemorySink sink;
  TrajectoryWriter writer(sink, TrajectoryFormat{GetParam().every, true, true});
  const RunRecord record = RunWithWriter(writer, initial, 3, 1, GetParam().every);
  EXPECT_EQ(writer.Finish(record), std::nullopt);
  // Rows stop at 250, since step 251 collided, and 250 is added even when it is not a multiple of
  // N.
  EXPECT_EQ(StepColumn(sink.text), Multiples(GetParam().every, 250));
  // The row text must equal the every-step file's, so step 250's row holds the state after step
  // 250.
  EXPECT_EQ(Lines(sink.text).back(), Lines(every_step.text).back());
  EXPECT_TRUE(Lines(sink.text).back().starts_with("250,"));
}

// A run that goes on from a checkpoint writes the checkpoint's step first,
// then exactly the rows the whole run writes after it, the last complete step
// of a collision included.
TEST(TrajectoryRows, ARunGoingOnFromACheckpointWritesTheRestOfTheWholeRun) {
  struct Case {
    BodySystem initial;
    Extended g;
    std::int32_t end_time;
    std::int64_t checkpoint_step;
  };
  // A finished run checkpointed at 1005, off the interval of 10, and a collided golden run
  // checkpointed at 245, before its collision in step 251.
  for (const Case& c :
       {Case{DrawInitialState(42), FromHex("9.8"), 2, 1005}, Case{GoldenInitial(3), 3, 1, 245}}) {
    SCOPED_TRACE(c.checkpoint_step);
    MemorySink whole;
    TrajectoryWriter whole_writer(whole, TrajectoryFormat{10, true, true});
    const RunRecord whole_record = RunWithWriter(whole_writer, c.initial, c.g, c.end_time, 10);
    ASSERT_EQ(whole_writer.Finish(whole_record), std::nullopt);

    BodySystem checkpoint = c.initial;
    RunTrace start;
    // The step limit stops the run after checkpoint_step steps; start then holds their count and
    // clock.
    AdvanceFrom(checkpoint, c.g, c.end_time, c.checkpoint_step, start);
    MemorySink rest;
    TrajectoryWriter writer(rest, TrajectoryFormat{10, true, true});
    // With the trace passed to Begin, the first row is the checkpoint's step, not step 0.
    writer.Begin(checkpoint, start);
    const RunRecord record = RecordRun(c.g, checkpoint, start, c.end_time, &writer, 10);
    ASSERT_EQ(writer.Finish(record), std::nullopt);

    std::vector<std::string> expected = {Lines(whole.text)[0]};
    char row[kMaxTrajectoryRowSize];
    // Builds the checkpoint row directly; minus one drops its newline, since Lines splits lines
    // without it.
    expected.emplace_back(row, WriteTrajectoryRow(row, start.steps, start.clock, checkpoint,
                                                  TrajectoryFormat{10, true, true}) -
                                   row - 1);
    for (const std::string& line : Lines(whole.text)) {
      // Skips the header, which starts with 's'; stoll reads a row's step number up to its first
      // comma.
      if (line[0] != 's' && std::stoll(line) > c.checkpoint_step) {
        expected.push_back(line);
      }
    }
    EXPECT_EQ(Lines(rest.text), expected);
    EXPECT_EQ(record.outcome, whole_record.outcome);
  }
}

TEST(TrajectoryWriter, ReportsTheSinksFailureAndStopsWriting) {
  FailingSink sink;
  TrajectoryWriter writer(sink, TrajectoryFormat{1, true, false});
  const RunRecord record = RunWithWriter(writer, DrawInitialState(1), FromHex("9.8"), 10);
  EXPECT_EQ(writer.Finish(record), "No space left on device");
  // Only one write is tried: after the sink's failure the writer writes nothing more, and Finish
  // returns the sink's message.
  EXPECT_EQ(sink.writes, 1);
}

// A writer dropped without Finish() (the run was refused) stops its thread
// and writes no more rows.
TEST(TrajectoryWriter, DroppedWithoutFinishingStopsItsThread) {
  MemorySink sink;
  {
    TrajectoryWriter writer(sink, TrajectoryFormat{1, false, false});
    writer.Begin(DrawInitialState(3));
  }
  // Only the header reached the sink; no step-0 row and nothing from the dropped writer's thread.
  EXPECT_EQ(sink.text, TrajectoryHeader(false));
}

}  // namespace
}  // namespace quorvane::runs
