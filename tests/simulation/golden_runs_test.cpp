// Whole runs computed independently of this program with correctly rounded
// 64-bit-significand arithmetic: AdvanceUntil, the straightforward loop and
// the report must reproduce every bit and every digit.
#include <gtest/gtest.h>

#include <fstream>
#include <nlohmann/json.hpp>
#include <string>
#include <vector>

#include "simulation/constant_parser.h"
#include "simulation/start_run.h"
#include "tests/simulation/support/hex.h"
#include "tests/simulation/support/recording_pane.h"
#include "tests/simulation/support/straightforward_loop.h"

namespace quorvane {
namespace {

using testing::FromHex;
using testing::Hex;
using testing::HexOf;
using testing::RecordingPane;
using testing::Utf8;

// Reads the "runs" array of golden-runs.json from the test data directory. A missing or malformed
// file makes parse throw.
nlohmann::json LoadGoldenRuns() {
  std::ifstream in(QUORVANE_TEST_DATA_DIR "/golden-runs.json");
  return nlohmann::json::parse(in)["runs"];
}

// Reads only the first three bodies of the array. Each body's six hex strings go into BodyState's
// members in declaration order.
BodySystem SystemFromJson(const nlohmann::json& bodies) {
  BodySystem system;
  for (std::size_t i = 0; i < 3; ++i) {
    const auto& b = bodies[i];
    system.bodies[i] = {FromHex(b[0]), FromHex(b[1]), FromHex(b[2]),
                        FromHex(b[3]), FromHex(b[4]), FromHex(b[5])};
  }
  return system;
}

std::u16string Utf16(const std::string& ascii_or_utf8) {
  // The constants of the golden runs are ASCII.
  return std::u16string(ascii_or_utf8.begin(), ascii_or_utf8.end());
}

class GoldenRun : public ::testing::TestWithParam<int> {
 protected:
  // The file is parsed once, on the first call, and shared by every test and parameter. GetParam
  // selects the run.
  const nlohmann::json& Run() {
    static const nlohmann::json runs = LoadGoldenRuns();
    return runs[static_cast<std::size_t>(GetParam())];
  }
};

TEST_P(GoldenRun, AdvanceUntilMatchesEveryBit) {
  const auto& run = Run();
  // ParseConstant's result is dereferenced unchecked, so each run's constant must parse.
  const Extended g = *ParseConstant(Utf16(run["constant"]));
  BodySystem system = SystemFromJson(run["initial"]);
  RunTrace trace;
  const RunOutcome outcome = AdvanceUntil(system, g, run["end_time"].get<int>(), trace);

  EXPECT_EQ(outcome == RunOutcome::Finished ? "finished" : "collided", run["outcome"]);
  EXPECT_EQ(trace.steps, run["steps"].get<std::int64_t>());
  EXPECT_EQ(Hex(trace.clock), Hex(FromHex(run["clock"])));
  // A null "final" marks a collided run. Its axis index 0, 1 or 2 maps to "x", "y" or "z", and its
  // zero-based pair is the JSON's first pair entry minus one: axis 2, pair 0 expects "z" and 1.
  if (run["final"].is_null()) {
    ASSERT_TRUE(trace.collision.has_value());
    const auto& collision = run["collision"];
    EXPECT_EQ(std::string(1, static_cast<char>('x' + trace.collision->axis)), collision["axis"]);
    EXPECT_EQ(trace.collision->pair + 1, collision["pair"][0].get<int>());
  } else {
    // Hex comparison of all three bodies fails on any single-bit difference.
    EXPECT_EQ(HexOf(system), HexOf(SystemFromJson(run["final"])));
  }
}

TEST_P(GoldenRun, StraightforwardLoopMatchesEveryBit) {
  const auto& run = Run();
  const Extended g = *ParseConstant(Utf16(run["constant"]));
  BodySystem system = SystemFromJson(run["initial"]);
  RunTrace trace;
  // The baseline loop is checked only for step count and final state, not for outcome, clock or
  // collision details.
  baseline::StraightforwardAdvance(system, g, run["end_time"].get<int>(), trace);
  EXPECT_EQ(trace.steps, run["steps"].get<std::int64_t>());
  if (!run["final"].is_null()) {
    EXPECT_EQ(HexOf(system), HexOf(SystemFromJson(run["final"])));
  }
}

TEST_P(GoldenRun, ReportMatchesEveryLine) {
  const auto& run = Run();
  RecordingPane pane;
  // One recording pane fills both pane roles. The lambda supplies the run's initial system, so
  // StartRun starts from it.
  const RunEnvironment environment{pane, pane, u'.',
                                   [&] { return SystemFromJson(run["initial"]); }};
  StartRun(Utf16(run["constant"]), run["end_time"].get<int>(), environment);

  std::vector<std::string> lines;
  for (const auto& line : pane.lines) {
    lines.push_back(Utf8(line));
  }
  EXPECT_EQ(lines, run["report"].get<std::vector<std::string>>());
  // A collided run must raise exactly this one notice, and a finished run none.
  if (run["outcome"] == "collided") {
    EXPECT_EQ(pane.notices, std::vector<std::u16string>{u"天体碰撞!"});
  } else {
    EXPECT_TRUE(pane.notices.empty());
  }
}

// Parameters 0 to 3 select the first four runs of the file.
INSTANTIATE_TEST_SUITE_P(AllRuns, GoldenRun, ::testing::Range(0, 4));

}  // namespace
}  // namespace quorvane
