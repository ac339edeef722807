/*
 * Checks that RunJson writes a run record as JSON text that ParseRunJson reads back to the same
 * bits and, written again, to the same text. It also checks that ParseRunJson refuses altered text
 * with a message naming the key at fault. Parsed turns a parse failure into a test failure.
 * PlanarSystem and Continued build records that end in a collision or that start from a checkpoint
 * rather than step 0. Refusal cases start from the JSON of seed 42's run, replace the first
 * occurrence of one substring and compare the exact message.
 */
#include "runs/run_json.h"

#include <gtest/gtest.h>

#include <string>
#include <variant>

#include "runs/ensemble.h"
#include "tests/simulation/support/hex.h"

namespace quorvane::runs {
namespace {

using quorvane::testing::FromHex;
using quorvane::testing::Hex;
using quorvane::testing::HexOf;

// Unwraps ParseRunJson's variant: on a string, the problem, it records a failure but returns a
// default content, so the later checks fail instead of std::get throwing.
RunJsonContent Parsed(const std::string& text) {
  auto parsed = ParseRunJson(text);
  if (const std::string* problem = std::get_if<std::string>(&parsed)) {
    ADD_FAILURE() << *problem;
    return {};
  }
  return std::get<RunJsonContent>(parsed);
}

// Bodies 1 and 2 share z, so that the run collides in its first step.
BodySystem PlanarSystem() {
  BodySystem system = DrawInitialState(7);
  // bodies[0] and bodies[1] are bodies 1 and 2 in the one-based naming the comment uses.
  system.bodies[1].z = system.bodies[0].z;
  return system;
}

// One round-trip case: the constant text RunJson is given, the seed (nullopt for a run from a
// given state) and the record written.
struct JsonRun {
  const char* name;
  std::string constant;
  std::optional<std::uint32_t> seed;
  RunRecord record;
};

// The run of seed 3 stopped after step 1500, then run on to end time 4.
RunRecord Continued() {
  const Extended g = FromHex("12.5");
  BodySystem system = DrawInitialState(3);
  RunTrace stopped;
  // An infinite end clock makes the step count 1500 the only limit; RecordRun then goes on from
  // that checkpoint, so the record's start is not step 0.
  AdvanceFrom(system, g, ExtendedInfinity(), 1500, stopped);
  return RecordRun(g, system, stopped, Extended{4});
}

class RunJsonRoundTrip : public ::testing::TestWithParam<JsonRun> {};

// A finished run from a seed, a collided one from a given state and a run
// that went on from a checkpoint read back to the same bits, and to the
// same text.
INSTANTIATE_TEST_SUITE_P(Runs, RunJsonRoundTrip,
                         ::testing::Values(JsonRun{"Seed", "9.8", 42,
                                                   RecordRun(FromHex("9.8"), DrawInitialState(42),
                                                             2)},
                                           JsonRun{"Collided", "0.5e1", std::nullopt,
                                                   RecordRun(FromHex("5"), PlanarSystem(), 1)},
                                           JsonRun{"Continued", "12.5", std::nullopt, Continued()}),
                         [](const auto& info) { return info.param.name; });

// Every value is compared through its hex text, so bit-level differences such as a zero's sign
// show. Final bodies are compared only for a finished run; the collision's axis and pair only for
// a collided one, whose record holds one.
TEST_P(RunJsonRoundTrip, ReadsBackEveryBit) {
  const RunRecord& record = GetParam().record;
  const std::string text = RunJson(GetParam().constant, GetParam().seed, record);
  const RunJsonContent read = Parsed(text);
  // constant_input is the text as given: the Collided case passes "0.5e1" while the record's value
  // is that of "5", and the text must come back as "0.5e1".
  EXPECT_EQ(read.constant_input, GetParam().constant);
  EXPECT_EQ(read.seed, GetParam().seed);
  EXPECT_EQ(Hex(read.record.constant), Hex(record.constant));
  EXPECT_EQ(HexOf(read.record.initial), HexOf(record.initial));
  EXPECT_EQ(read.record.outcome, record.outcome);
  EXPECT_EQ(read.record.start.steps, record.start.steps);
  EXPECT_EQ(Hex(read.record.start.clock), Hex(record.start.clock));
  EXPECT_EQ(read.record.trace.steps, record.trace.steps);
  EXPECT_EQ(Hex(read.record.trace.clock), Hex(record.trace.clock));
  EXPECT_EQ(read.record.trace.collision.has_value(), record.trace.collision.has_value());
  if (record.outcome == RunOutcome::Finished) {
    EXPECT_EQ(HexOf(read.record.final), HexOf(record.final));
  } else {
    EXPECT_EQ(read.record.trace.collision->axis, record.trace.collision->axis);
    EXPECT_EQ(read.record.trace.collision->pair, record.trace.collision->pair);
  }
  // Writing the read content again must give the identical text, so nothing read is lost or
  // respelled on the way back.
  EXPECT_EQ(RunJson(read.constant_input, read.seed, read.record), text);
}

// One refusal case: the first occurrence of `from` is replaced by `to`, and `problem` is the exact
// message expected.
struct BadJson {
  const char* name;
  std::string from;  // replaced in the JSON of seed 42's run
  std::string to;
  std::string problem;
};

class RunJsonRefusal : public ::testing::TestWithParam<BadJson> {};

// What is wrong is named by its key.
INSTANTIATE_TEST_SUITE_P(
    Texts, RunJsonRefusal,
    ::testing::Values(BadJson{"NotJson", "{", "", "not JSON text"},
                      BadJson{"Outcome", "\"finished\"", "\"done\"",
                              "outcome: 'done' is not finished or collided"},
                      BadJson{"Steps", "\"steps\": 2000", "\"steps\": -1",
                              "steps: not a whole number from 0 to 9223372036854775807"},
                      BadJson{"Seed", "\"seed\": 42", "\"seed\": 4294967296",
                              "seed: not a whole number from 0 to 4294967295"},
                      BadJson{"Decimal", "\"hex\": \"0x9.ccccccccccccccdp+0\"", "\"hex\": \"9.8\"",
                              "constant.hex: '9.8' is not hex-float text"},
                      BadJson{"Constant", "\"input\": \"9.8\"", "\"input\": \"9.80001\"",
                              "constant: the input '9.80001' does not give 0x9.ccccccccccccccdp+0"},
                      BadJson{"RefusedConstant", "\"input\": \"9.8\"", "\"input\": \"21\"",
                              "constant: the input '21' does not give 0x9.ccccccccccccccdp+0"},
                      BadJson{"MissingBody", "\"initial\": [", "\"initial\": [1, ",
                              "initial: not a list of three bodies"},
                      BadJson{"Infinite", "\"vz\": {",
                              "\"vz\": {\"hex\": \"0x1p+99999\"}, \"w\": {",
                              "initial[0].vz.hex: '0x1p+99999' is not a finite value"},
                      BadJson{"FinalNull", "\"final\": [", "\"final\": null, \"f\": [",
                              "final: null for a finished run"},
                      BadJson{"Missing", "\"clock\"", "\"clack\"", "clock: missing"}),
    [](const auto& info) { return info.param.name; });

// The ASSERT_NE stops a case whose `from` no longer appears in RunJson's text, which would
// otherwise parse the unaltered, valid text.
TEST_P(RunJsonRefusal, NamesTheKey) {
  // End time 2 at this constant gives 2000 steps, which is why the Steps case can find "\"steps\":
  // 2000" in this text.
  std::string text = RunJson("9.8", 42, RecordRun(FromHex("9.8"), DrawInitialState(42), 2));
  const std::size_t at = text.find(GetParam().from);
  ASSERT_NE(at, std::string::npos);
  text.replace(at, GetParam().from.size(), GetParam().to);
  const auto parsed = ParseRunJson(text);
  ASSERT_TRUE(std::holds_alternative<std::string>(parsed));
  EXPECT_EQ(std::get<std::string>(parsed), GetParam().problem);
}

// A collision that is not the run's last step, or a finished run that names
// one, is not a run that RunJson writes.
TEST(ParseRunJson, RefusesACollisionThatDoesNotMatch) {
  const RunRecord collided = RecordRun(FromHex("5"), PlanarSystem(), 1);
  std::string text = RunJson("5", std::nullopt, collided);
  // find takes the first "\"step\": 1", which the expected message shows is the collision's step;
  // "\"steps\"" does not match because of its s. The length 9 replaced is exactly that
  // substring's.
  text.replace(text.find("\"step\": 1"), 9, "\"step\": 2");
  // The message names the run's last step, 1, which a collision's step must equal.
  EXPECT_EQ(std::get<std::string>(ParseRunJson(text)), "collision.step: not the run's last step 1");
}

}  // namespace
}  // namespace quorvane::runs
