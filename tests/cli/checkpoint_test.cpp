// Runs that stop and go on: --save, --state from a checkpoint, --states.
#include <gtest/gtest.h>

#include <nlohmann/json.hpp>
#include <string>
#include <vector>

#include "cli/cli.h"
#include "tests/cli/cli_test_support.h"

namespace quorvane::cli::testing {
namespace {

using Json = nlohmann::json;

// Where a run ended, which must not depend on how it was taken in pieces.
Json Ending(const Json& run) {
  return Json{{"outcome", run["outcome"]},
              {"steps", run["steps"]},
              {"clock", run["clock"]},
              {"final", run["final"]},
              {"collision", run["collision"]}};
}

Json JsonOf(const CliRun& run) {
  EXPECT_LE(run.status, 1) << run.err;
  return Json::parse(run.out);
}

// Bodies 1 and 2 drift together on x with no force between them (--constant
// 0) and collide in step 3163.
const std::string kDrifting = "0 0 0 0 0 0\n1.5e-8 1 1 -1e-12 0 0\n2 2 2 0 0 0\n";

struct SplitCase {
  const char* name;
  std::vector<std::string> start;  // the first piece's options besides the end time
  std::vector<int> end_times;      // of the pieces; the last is the whole run's
};
void PrintTo(const SplitCase& c, std::ostream* os) { *os << c.name; }

class CheckpointSplit : public ::testing::TestWithParam<SplitCase> {};

// Saved and continued, piece by piece, a run ends as the run taken at once:
// the same outcome, steps, clock and final bits, a collision included.
TEST_P(CheckpointSplit, EndsAsTheRunTakenAtOnce) {
  const std::string dir = MakeTempDirectory();
  const std::vector<int>& ends = GetParam().end_times;
  std::vector<std::string> whole = GetParam().start;
  whole.insert(whole.end(), {"--end-time", std::to_string(ends.back()), "--format", "json"});
  const Json at_once = JsonOf(RunInProcess(whole));

  std::vector<std::string> args = GetParam().start;
  for (std::size_t i = 0; i < ends.size(); ++i) {
    const std::string saved = dir + "/piece" + std::to_string(i);
    args.insert(args.end(), {"--end-time", std::to_string(ends[i]), "--save", saved});
    if (i + 1 == ends.size()) {
      args.insert(args.end(), {"--format", "json"});
      const Json last = JsonOf(RunInProcess(args));
      EXPECT_EQ(Ending(last), Ending(at_once));
      EXPECT_EQ(last["start"]["step"], ends[i - 1] * 1000);
      EXPECT_EQ(last["seed"], nullptr);
    } else {
      ASSERT_EQ(RunInProcess(args).status, kExitFinished);
    }
    args = {"--state", saved};
  }
}

INSTANTIATE_TEST_SUITE_P(
    Pieces, CheckpointSplit,
    ::testing::Values(SplitCase{"OneAndOne", {"--seed", "42"}, {1, 2}},
                      SplitCase{"ThreeThreeAndFour", {"--seed", "7"}, {3, 6, 10}},
                      SplitCase{"JustBeforeACollision",
                                {"--state", WriteTempFile(kDrifting), "--constant", "0"},
                                {3, 4}}),
    [](const auto& info) { return info.param.name; });

// Beyond the window's end times a checkpoint goes on as far as it is asked;
// values the report cannot print exactly are said to be so, and the JSON
// keeps them exact.
TEST(Checkpoint, GoesOnBeyondTheWindowsEndTimes) {
  const std::string at1 = NewTempPath();
  ASSERT_EQ(RunInProcess({"--seed", "3", "--save", at1}).status, kExitFinished);
  const CliRun far = RunInProcess({"--state", at1, "--end-time", "12"});
  EXPECT_EQ(far.status, kExitFinished);
  EXPECT_EQ(Lines(far.out).size(), 33u);

  const std::string huge =
      WriteTempFile("clock 1\nstep 1000\nconstant 0\n3e18 0 0 0 0 0\n1 1 1 0 0 0\n2 2 2 0 0 0\n");
  const CliRun report = RunInProcess({"--state", huge, "--end-time", "2"});
  EXPECT_EQ(report.status, kExitFinished);
  EXPECT_NE(report.err.find("only to 18 significant digits"), std::string::npos) << report.err;
  EXPECT_EQ(JsonOf(RunInProcess({"--state", huge, "--end-time", "2", "--format",
                                 "json"}))["initial"][0]["x"]["hex"],
            "0xa.688906bd8bp+58");
}

// The checkpoint names the constant it went with; giving the same value in
// another text is fine.
TEST(Checkpoint, GoesOnWithItsOwnConstant) {
  const std::string at1 = NewTempPath();
  ASSERT_EQ(RunInProcess({"--seed", "5", "--constant", "2.5", "--save", at1}).status,
            kExitFinished);
  const Json whole = JsonOf(
      RunInProcess({"--seed", "5", "--constant", "2.5", "--end-time", "2", "--format", "json"}));
  for (const std::vector<std::string>& constant :
       {std::vector<std::string>{}, std::vector<std::string>{"--constant", "25e-1"}}) {
    std::vector<std::string> args = {"--state", at1, "--end-time", "2", "--format", "json"};
    args.insert(args.end(), constant.begin(), constant.end());
    EXPECT_EQ(Ending(JsonOf(RunInProcess(args))), Ending(whole));
  }
}

struct CheckpointRefusal {
  const char* name;
  std::vector<std::string> args;  // STATE stands for the checkpoint after end time 1
  std::string message;            // after "quorvane-cli: "
};
void PrintTo(const CheckpointRefusal& c, std::ostream* os) { *os << c.name; }

class RefusedCheckpoint : public ::testing::TestWithParam<CheckpointRefusal> {};

// What a checkpoint cannot do is refused before any run: one line, nothing
// written.
TEST_P(RefusedCheckpoint, SaysWhyAndRunsNothing) {
  const std::string dir = MakeTempDirectory();
  const std::string state = dir + "/at1";
  ASSERT_EQ(RunInProcess({"--seed", "42", "--save", state}).status, kExitFinished);
  std::vector<std::string> args;
  for (const std::string& arg : GetParam().args) {
    args.push_back(arg == "STATE" ? state : arg == "DIR" ? dir : arg);
  }
  const CliRun run = RunInProcess(args);
  EXPECT_EQ(run.status, kExitRefused);
  EXPECT_EQ(run.out, "");
  std::string message = GetParam().message;
  if (const std::size_t at = message.find("STATE"); at != std::string::npos) {
    message.replace(at, 5, state);
  }
  EXPECT_EQ(run.err, "quorvane-cli: " + message + "\n");
}

INSTANTIATE_TEST_SUITE_P(
    Refusals, RefusedCheckpoint,
    ::testing::Values(
        CheckpointRefusal{"EndTimeReached",
                          {"--state", "STATE", "--end-time", "1"},
                          "--end-time 1: the run in STATE stands at clock 1.000000000000000008 "
                          "(step 1000) already"},
        CheckpointRefusal{"AnotherConstant",
                          {"--state", "STATE", "--end-time", "2", "--constant", "9.81"},
                          "--constant '9.81': the run in STATE went with the constant '9.8'; "
                          "leave --constant out to go on with it"},
        CheckpointRefusal{"PlotOfAVeryLongRun",
                          {"--state", "STATE", "--end-time", "2000", "--plot", "DIR/p.svg"},
                          "--plot draws at most 1000000 steps; the run would take about "
                          "1999000"},
        CheckpointRefusal{"BeyondTenFromAnInitialState",
                          {"--end-time", "11"},
                          "--end-time: '11' is not a whole number from 1 to 10 (see --help)"}),
    [](const auto& info) { return info.param.name; });

// A collided run's checkpoint says so and cannot go on; an initial state
// does not go beyond the window's end times.
TEST(Checkpoint, RefusesACollisionAndInitialStatesBeyondTen) {
  const std::string drifting = WriteTempFile(kDrifting);
  const std::string collided = NewTempPath();
  EXPECT_EQ(
      RunInProcess({"--state", drifting, "--constant", "0", "--end-time", "4", "--save", collided})
          .status,
      kExitCollided);
  EXPECT_NE(ReadWholeFile(collided).find("collision x 1 2\n"), std::string::npos);
  const CliRun again = RunInProcess({"--state", collided, "--end-time", "5"});
  EXPECT_EQ(again.status, kExitRefused);
  EXPECT_EQ(again.err, "quorvane-cli: " + collided +
                           ": the run collided in step 3163 (x axis, bodies 1 and 2); it cannot "
                           "go on\n");
  const CliRun beyond = RunInProcess({"--state", drifting, "--end-time", "11"});
  EXPECT_EQ(beyond.status, kExitRefused);
  EXPECT_EQ(beyond.err, "quorvane-cli: --end-time: '11' is not a whole number from 1 to 10 (" +
                            drifting +
                            " is an initial state; only a checkpoint goes on beyond 10)\n");
}

// The jsonl lines of --states, by their place.
std::vector<Json> StateLines(const std::vector<std::string>& args) {
  const CliRun run = RunInProcess(args);
  EXPECT_EQ(run.status, kExitFinished) << run.err;
  std::vector<Json> lines;
  for (const std::string& line : Lines(run.out)) {
    lines.push_back(Json::parse(line));
  }
  return lines;
}

// Each line of a states file is the run --state gives for the same state:
// a state text, an array of strings and integers, a checkpoint as an array,
// each with its own constant or --constant's.
TEST(States, EachLineIsItsOwnRun) {
  const std::string at1 = NewTempPath();
  ASSERT_EQ(RunInProcess({"--seed", "11", "--constant", "3", "--save", at1}).status, kExitFinished);
  const std::string array_state =
      "[[1, 2, 3, 0, 0, 0], [4, \"5.5\", 6, 0, 0, 0], "
      "[\"0x9p+0\", 8, 9, 0, \"-1e-3\", 0]]";
  const std::string states = WriteTempFile(
      Json{{"state", ReadWholeFile(at1)}}.dump() + "\n\n" + "{\"state\": " + array_state +
      ", \"constant\": \"5\"}\n" + "{\"state\": " + array_state +
      ", \"clock\": \"0x8.00000000000004ap-3\", \"step\": 1000}\n");
  const std::vector<Json> lines =
      StateLines({"--states", states, "--end-time", "3", "--format", "jsonl", "--jobs", "2"});
  ASSERT_EQ(lines.size(), 3u);
  const std::string array_text = "1 2 3 0 0 0\n4 5.5 6 0 0 0\n0x9p+0 8 9 0 -1e-3 0\n";
  const std::vector<std::vector<std::string>> alone = {
      {"--state", at1},
      {"--state", WriteTempFile(array_text), "--constant", "5"},
      {"--state", WriteTempFile("clock 0x8.00000000000004ap-3\nstep 1000\n" + array_text)}};
  for (std::size_t i = 0; i < 3; ++i) {
    SCOPED_TRACE(i);
    std::vector<std::string> args = alone[i];
    args.insert(args.end(), {"--end-time", "3", "--format", "json"});
    const Json single = JsonOf(RunInProcess(args));
    EXPECT_EQ(lines[i]["index"], i);
    EXPECT_EQ(lines[i]["clock"], single["clock"]);
    EXPECT_EQ(lines[i]["steps"], single["steps"]);
    EXPECT_EQ(lines[i]["final"], single["final"]);
  }
  EXPECT_EQ(lines[0]["constant"], "3");
  EXPECT_EQ(lines[2]["constant"], "9.8");
}

// The lines of a --states run are a states file of where the runs stopped:
// going on from them is taking the runs at once.
TEST(States, ItsLinesGoOnAsTheRunsTakenAtOnce) {
  const std::string batch = WriteTempFile(
      "{\"state\": [[1, 2, 3, 0, 0, 0], [4, 5, 6, 0, 0, 0], [7, 8, 9, 0, 0, 0]]}\n"
      "{\"state\": " +
      Json(kDrifting).dump() + ", \"constant\": \"0\"}\n");
  const CliRun at3 = RunInProcess({"--states", batch, "--end-time", "3", "--format", "jsonl"});
  ASSERT_EQ(at3.status, kExitFinished) << at3.err;
  const std::string then = WriteTempFile(at3.out);
  const std::vector<Json> pieces =
      StateLines({"--states", then, "--end-time", "4", "--format", "jsonl"});
  const std::vector<Json> whole =
      StateLines({"--states", batch, "--end-time", "4", "--format", "jsonl"});
  ASSERT_EQ(pieces.size(), 2u);
  EXPECT_EQ(pieces, whole);
  EXPECT_EQ(whole[1]["outcome"], "collided");
  // The summary names the collided run by its place.
  const CliRun summary = RunInProcess({"--states", batch, "--end-time", "4"});
  EXPECT_NE(summary.out.find("collided runs (their places in the file, from 0): 1\n"),
            std::string::npos)
      << summary.out;
}

struct BadLine {
  const char* name;
  std::string line;  // the second line of the file
  std::string message;
};
void PrintTo(const BadLine& c, std::ostream* os) { *os << c.name; }

class BadStatesLine : public ::testing::TestWithParam<BadLine> {};

// A bad line refuses the whole file before any run, naming the line.
TEST_P(BadStatesLine, RefusesTheFileBeforeAnyRun) {
  const std::string states = WriteTempFile(
      "{\"state\": \"1 2 3 0 0 0\\n4 5 6 0 0 0\\n7 8 9 0 0 0\\n\"}\n" + GetParam().line + "\n");
  const CliRun run = RunInProcess({"--states", states, "--format", "jsonl"});
  EXPECT_EQ(run.status, kExitRefused);
  EXPECT_EQ(run.out, "");
  EXPECT_EQ(run.err, "quorvane-cli: " + states + ":2: " + GetParam().message + "\n");
}

INSTANTIATE_TEST_SUITE_P(
    Lines, BadStatesLine,
    ::testing::Values(
        BadLine{"NotJson", "state: 1 2 3", "not a JSON object"},
        BadLine{"NoState", "{\"constant\": \"9.8\"}", "no \"state\""},
        BadLine{"InexactNumber",
                "{\"state\": [[1.5, 2, 3, 0, 0, 0], [4, 5, 6, 0, 0, 0], [7, 8, 9, 0, 0, 0]]}",
                "body 1, x: '1.5' is not exact: write values other than integers as strings"},
        BadLine{"TwoBodies", "{\"state\": [[1, 2, 3, 0, 0, 0], [4, 5, 6, 0, 0, 0]]}",
                "\"state\" holds three bodies, each [x, y, z, vx, vy, vz]"},
        BadLine{"WordInAValue",
                "{\"state\": [[\"1 2\", 2, 3, 0, 0, 0], [4, 5, 6, 0, 0, 0], [7, 8, 9, 0, 0, 0]]}",
                "body 1, x: '1 2' is not a number"},
        BadLine{"BadStateText", "{\"state\": \"1 2 3\"}",
                "state:1: 3 values; a body line holds six: x y z vx vy vz"},
        BadLine{"RefusedConstant",
                "{\"state\": \"1 2 3 0 0 0\\n4 5 6 0 0 0\\n7 8 9 0 0 0\\n\", \"constant\": \"21\"}",
                "constant '21' refused: above 20 (数据错误!)"}),
    [](const auto& info) { return info.param.name; });

}  // namespace
}  // namespace quorvane::cli::testing
