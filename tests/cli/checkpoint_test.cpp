// Runs that stop and go on: --save, --state from a checkpoint, --states.
#include <gtest/gtest.h>

#include <cstdio>
#include <fstream>
#include <functional>
#include <memory>
#include <nlohmann/json.hpp>
#include <string>
#include <variant>
#include <vector>

#include "cli/cli.h"
#include "cli/states_file.h"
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

  const std::string huge = WriteTempFile(
      "clock 0x8.00000000000004ap-3\nstep 1000\nconstant 0\n3e18 0 0 0 0 0\n"
      "1 1 1 0 0 0\n2 2 2 0 0 0\n");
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

// The checkpoint of seed 42 at end time 1, as --save writes it, with `edit`
// made to its text.
std::string EditedCheckpoint(const std::function<void(std::string&)>& edit) {
  const std::string at1 = NewTempPath();
  EXPECT_EQ(RunInProcess({"--seed", "42", "--save", at1}).status, kExitFinished);
  std::string text = ReadWholeFile(at1);
  edit(text);
  return text;
}

void Replace(std::string& text, const std::string& from, const std::string& to) {
  const std::size_t at = text.find(from);
  ASSERT_NE(at, std::string::npos) << from;
  text.replace(at, from.size(), to);
}

struct HeldCase {
  const char* name;
  std::function<void(std::string&)> edit;
  std::string message;  // after "FILE:"
};
void PrintTo(const HeldCase& c, std::ostream* os) { *os << c.name; }

class CheckpointThatLies : public ::testing::TestWithParam<HeldCase> {};

// What a checkpoint cannot hold is refused through --state and through a
// --states line alike, with the line where it lies, before any run.
TEST_P(CheckpointThatLies, IsRefusedByStateAndStates) {
  const std::string text = EditedCheckpoint(GetParam().edit);
  const std::string file = WriteTempFile(text);
  const CliRun single = RunInProcess({"--state", file, "--end-time", "2"});
  EXPECT_EQ(single.status, kExitRefused);
  EXPECT_EQ(single.out, "");
  EXPECT_EQ(single.err, "quorvane-cli: " + file + ":" + GetParam().message + "\n");
  const std::string states = WriteTempFile(Json{{"state", text}}.dump() + "\n");
  const CliRun batch = RunInProcess({"--states", states, "--end-time", "2"});
  EXPECT_EQ(batch.status, kExitRefused);
  EXPECT_EQ(batch.out, "");
  EXPECT_EQ(batch.err, "quorvane-cli: " + states + ":1: state:" + GetParam().message + "\n");
}

INSTANTIATE_TEST_SUITE_P(
    Checkpoints, CheckpointThatLies,
    ::testing::Values(
        HeldCase{"ClockOfAnotherStep",
                 [](std::string& text) { Replace(text, "step 1000\n", "step 1001\n"); },
                 "3: clock: '0x8.00000000000004ap-3' does not belong to step 1001, whose clock "
                 "is 0x8.020c49ba5e35442p-3"},
        HeldCase{
            "LastStepCount",
            [](std::string& text) { Replace(text, "step 1000\n", "step 9223372036854775807\n"); },
            "3: clock: '0x8.00000000000004ap-3' does not belong to step "
            "9223372036854775807, whose clock is 0x8.03a50ea48287cc1p+50"},
        HeldCase{"CutInItsLastValue", [](std::string& text) { text.resize(text.size() - 4); },
                 "8: no line break at the end: a checkpoint ends with one (this one may be cut "
                 "short)"}),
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

struct StatesConstantCase {
  const char* name;
  std::string line_constant;         // the line's "constant", "" for none
  std::vector<std::string> options;  // besides --states FILE
  std::string message;               // after "FILE:1: "; "" when the batch runs
};
void PrintTo(const StatesConstantCase& c, std::ostream* os) { *os << c.name; }

class StatesConstant : public ::testing::TestWithParam<StatesConstantCase> {};

// A checkpoint's constant governs a --states line too: another one, from the
// line or from --constant, is refused with --state's message; the same value
// in any text goes on.
TEST_P(StatesConstant, FollowsTheCheckpointsConstant) {
  const std::string at1 = NewTempPath();
  ASSERT_EQ(RunInProcess({"--seed", "5", "--constant", "2.5", "--save", at1}).status,
            kExitFinished);
  Json line{{"state", ReadWholeFile(at1)}};
  if (!GetParam().line_constant.empty()) {
    line["constant"] = GetParam().line_constant;
  }
  const std::string states = WriteTempFile(line.dump() + "\n");
  std::vector<std::string> args = {"--states", states, "--end-time", "2", "--format", "jsonl"};
  args.insert(args.end(), GetParam().options.begin(), GetParam().options.end());
  const CliRun run = RunInProcess(args);
  if (GetParam().message.empty()) {
    ASSERT_EQ(run.status, kExitFinished) << run.err;
    const Json whole = JsonOf(
        RunInProcess({"--seed", "5", "--constant", "2.5", "--end-time", "2", "--format", "json"}));
    EXPECT_EQ(Json::parse(run.out)["final"], whole["final"]);
    return;
  }
  EXPECT_EQ(run.status, kExitRefused);
  EXPECT_EQ(run.out, "");
  EXPECT_EQ(run.err, "quorvane-cli: " + states + ":1: " + GetParam().message + "\n");
}

INSTANTIATE_TEST_SUITE_P(
    Constants, StatesConstant,
    ::testing::Values(
        StatesConstantCase{"ItsOwn", "", {}, ""},
        StatesConstantCase{"TheSameValue", "25e-1", {"--constant", "2.50"}, ""},
        StatesConstantCase{"AnotherInTheLine",
                           "5",
                           {},
                           "\"constant\" '5': the run in \"state\" went with the constant "
                           "'2.5'; leave \"constant\" out to go on with it"},
        StatesConstantCase{"AnotherFromTheOption",
                           "",
                           {"--constant", "9.8"},
                           "--constant '9.8': the run in \"state\" went with the constant "
                           "'2.5'; leave --constant out to go on with it"}),
    [](const auto& info) { return info.param.name; });

// A checkpoint of values near the top of the format: its run's arithmetic
// overflows in its first step, which ends the run with a status of its own
// and nothing written, never with a NaN called finished.
const std::string kNearTheTop =
    "clock 0x8.3126e978d4fdf3bp-13\nstep 1\n0 0 0 0 0 0\n1 1 1 0 0 0\n"
    "1e4930 2 2 -1e4931 0 0\n";

TEST(Overflow, EndsASingleRunWithItsOwnStatus) {
  const std::string dir = MakeTempDirectory();
  const std::string state = WriteTempFile(kNearTheTop);
  const CliRun run = RunInProcess({"--state", state, "--end-time", "2", "--save", dir + "/at2",
                                   "--trajectory", dir + "/t.csv"});
  EXPECT_EQ(run.status, kExitOverflowed);
  EXPECT_EQ(run.out, "");
  EXPECT_EQ(run.err,
            "quorvane-cli: the run's arithmetic overflows in step 2 (a value beyond the largest "
            "of the extended format, about 1.19e+4932)\n");
  EXPECT_EQ(DirectoryEntries(dir), std::vector<std::string>{});
}

// In a batch the run says so in its line and in the summary, the other runs
// go on, and the status tells it.
TEST(Overflow, IsNamedByABatch) {
  const std::string states =
      WriteTempFile(Json{{"state", "1 2 3 0 0 0\n4 5 6 0 0 0\n7 8 9 0 0 0\n"}}.dump() + "\n" +
                    Json{{"state", kNearTheTop}}.dump() + "\n");
  const CliRun lines = RunInProcess({"--states", states, "--end-time", "2", "--format", "jsonl"});
  EXPECT_EQ(lines.status, kExitOverflowed);
  const std::vector<std::string> out = Lines(lines.out);
  ASSERT_EQ(out.size(), 2u);
  EXPECT_EQ(Json::parse(out[0])["outcome"], "finished");
  const Json overflowed = Json::parse(out[1]);
  EXPECT_EQ(overflowed["outcome"], "overflowed");
  EXPECT_EQ(overflowed["steps"], 1);
  EXPECT_EQ(overflowed["overflow"], (Json{{"step", 2}}));
  const CliRun summary = RunInProcess({"--states", states, "--end-time", "2"});
  EXPECT_EQ(summary.status, kExitOverflowed);
  EXPECT_NE(summary.out.find("\noverflowed: 1 (the arithmetic passed the extended format; their "
                             "places in the file, from 0: 1)\n"),
            std::string::npos)
      << summary.out;
  const CliRun json = RunInProcess({"--states", states, "--end-time", "2", "--format", "json"});
  EXPECT_EQ(Json::parse(json.out)["overflowed_runs"], Json::array({1}));
}

// --states reads its file once: a regular file that is checked whole before
// the runs is read again through the same open file, so a file put in its
// place meanwhile changes nothing.
TEST(StatesFile, ReadsItsOwnFileAgainWhateverTakesItsName) {
  const std::string dir = MakeTempDirectory();
  const std::string path = dir + "/batch.jsonl";
  const std::string line = Json{{"state", "1 2 3 0 0 0\n4 5 6 0 0 0\n7 8 9 0 0 0\n"}}.dump();
  { std::ofstream(path) << line << "\n" << line << "\n"; }
  std::variant<std::unique_ptr<StatesFile>, std::string> opened =
      StatesFile::Open(path, std::nullopt, 1);
  ASSERT_TRUE(std::holds_alternative<std::unique_ptr<StatesFile>>(opened));
  StatesFile& states = *std::get<std::unique_ptr<StatesFile>>(opened);
  ASSERT_TRUE(states.rereadable());
  int first = 0;
  while (states.Next()) {
    ++first;
  }
  EXPECT_EQ(first, 2);
  { std::ofstream(dir + "/other") << "not a batch\n"; }
  if (std::rename((dir + "/other").c_str(), path.c_str()) != 0) {
    GTEST_SKIP() << "this system renames no file over one that is open (Windows)";
  }
  ASSERT_EQ(states.Rewind(), std::nullopt);
  int second = 0;
  while (states.Next()) {
    ++second;
  }
  EXPECT_EQ(second, 2);
  EXPECT_EQ(states.error(), std::nullopt);
}

}  // namespace
}  // namespace quorvane::cli::testing
