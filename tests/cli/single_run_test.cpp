/*
 * Runs the command line in process and checks its exit status, report, JSON output and error text:
 * runs repeated by seed, golden runs fed back through --state, refused and admitted constants,
 * hex-float constants, decimal separators, a bad state file and an unwritable standard output.
 * Each golden run from the shared test data holds an initial state, a constant, an end time, an
 * outcome, the expected report lines and exact values in hex. The golden tests compare the report
 * line by line and the JSON value by value against them. Every case goes through RunInProcess,
 * which hands back the status and the text written to standard output and standard error.
 */
#include "cli/single_run.h"

#include <gtest/gtest.h>

#include <nlohmann/json.hpp>
#include <sstream>
#include <string>
#include <vector>

#include "cli/cli.h"
#include "simulation/constant_parser.h"
#include "tests/cli/cli_test_support.h"
#include "tests/simulation/support/hex.h"

namespace quorvane::cli::testing {
namespace {

using quorvane::testing::FromHex;
using quorvane::testing::Hex;

TEST(RunCli, SameSeedGivesTheSameReport) {
  const CliRun first = RunInProcess({"--seed", "42", "--end-time", "10"});
  const CliRun second = RunInProcess({"--seed=42", "--end-time=10"});
  EXPECT_EQ(first.status, kExitFinished);
  EXPECT_EQ(first.err, "");
  const std::vector<std::string> lines = Lines(first.out);
  // The report has 33 lines, its initial block starting at the first line and its final block at
  // the eighteenth; the "--seed=42" spelling must give the same bytes as the two-argument form.
  ASSERT_EQ(lines.size(), 33u);
  EXPECT_EQ(lines[0], "  初始位置：");
  EXPECT_EQ(lines[17], "  最终位置：");
  EXPECT_EQ(second.out, first.out);
  // A neighbouring seed must change the output, so the equality above does not hold merely because
  // the seed is ignored.
  EXPECT_NE(RunInProcess({"--seed", "43", "--end-time", "10"}).out, first.out);
}

TEST(RunCli, ClockSeedIsPrintedAndRepeatsTheRun) {
  const CliRun clock_seeded = RunInProcess({"--format", "json"});
  ASSERT_EQ(clock_seeded.status, kExitFinished);
  ASSERT_TRUE(clock_seeded.err.starts_with("seed ")) << clock_seeded.err;
  // Without --seed the seed is printed to standard error as "seed N\n"; substr(5, size - 6) drops
  // the five-character prefix and the newline, e.g. "seed 123\n" (9 characters) gives substr(5, 3)
  // = "123".
  const std::string seed = clock_seeded.err.substr(5, clock_seeded.err.size() - 6);
  EXPECT_EQ(clock_seeded.err, "seed " + seed + "\n");
  // dump() of the JSON seed gives its digits, so the printed seed must be the very number the JSON
  // records.
  EXPECT_EQ(nlohmann::json::parse(clock_seeded.out)["seed"].dump(), seed);

  const CliRun repeated = RunInProcess({"--format", "json", "--seed", seed});
  // A seed given explicitly is not printed again.
  EXPECT_EQ(repeated.err, "");
  EXPECT_EQ(repeated.out, clock_seeded.out);
}

// A golden run's initial state, given through --state, must give its report
// and its exact values.
class GoldenRunThroughCli : public ::testing::TestWithParam<int> {
 protected:
  const nlohmann::json& Golden() const {
    return GoldenRuns()[static_cast<std::size_t>(GetParam())];
  }
  std::vector<std::string> Args() const {
    return {"--state",    WriteTempFile(StateFileText(Golden()["initial"])),
            "--constant", Golden()["constant"].get<std::string>(),
            "--end-time", std::to_string(Golden()["end_time"].get<int>())};
  }
  bool Collided() const { return Golden()["outcome"] == "collided"; }
};

// Four golden runs, indices 0 to 3; Golden() casts the int parameter to index the array.
INSTANTIATE_TEST_SUITE_P(Runs, GoldenRunThroughCli, ::testing::Range(0, 4));

TEST_P(GoldenRunThroughCli, ReportMatches) {
  const CliRun run = RunInProcess(Args());
  EXPECT_EQ(run.status, Collided() ? kExitCollided : kExitFinished);
  // Only a colliding run writes the collision notice to standard error.
  EXPECT_EQ(run.err, Collided() ? "天体碰撞!\n" : "");
  EXPECT_EQ(Lines(run.out), Golden()["report"].get<std::vector<std::string>>());
}

TEST_P(GoldenRunThroughCli, JsonHoldsTheExactValues) {
  std::vector<std::string> args = Args();
  args.push_back("--format=json");
  const CliRun run = RunInProcess(args);
  EXPECT_EQ(run.status, Collided() ? kExitCollided : kExitFinished);
  const nlohmann::json json = nlohmann::json::parse(run.out);
  const nlohmann::json& golden = Golden();

  std::vector<std::string> keys;
  // ordered_json keeps the keys in the order they were written, which the plain json type does
  // not, and that order is part of what is checked.
  const nlohmann::ordered_json ordered = nlohmann::ordered_json::parse(run.out);
  for (const auto& item : ordered.items()) {
    keys.push_back(item.key());
  }
  EXPECT_EQ(keys, (std::vector<std::string>{"outcome", "steps", "clock", "constant", "seed",
                                            "initial", "final", "collision"}));
  EXPECT_EQ(json["outcome"], golden["outcome"]);
  EXPECT_EQ(json["steps"], golden["steps"]);
  // Both sides go through Hex, so the golden hex text is compared by value in the spelling Hex
  // produces.
  EXPECT_EQ(json["clock"]["hex"], Hex(FromHex(golden["clock"])));
  EXPECT_EQ(json["constant"]["input"], golden["constant"]);
  const std::string constant = golden["constant"];
  // The constant is widened to UTF-16 byte by byte, which keeps its meaning for ASCII text such as
  // the golden constants; its parsed bits must equal what the JSON reports.
  EXPECT_EQ(json["constant"]["hex"],
            Hex(*ParseConstant(std::u16string(constant.begin(), constant.end()))));
  // A run started from a state file has no seed, so the JSON seed is null.
  EXPECT_TRUE(json["seed"].is_null());

  const std::vector<std::string> report = golden["report"];
  constexpr const char* kKeys[6] = {"x", "y", "z", "vx", "vy", "vz"};
  for (const char* part : {"initial", "final"}) {
    if (golden[part].is_null()) {
      EXPECT_TRUE(json[part].is_null());
      continue;
    }
    // The report's first coordinate line of each body: lines 4, 9, 14 of the
    // initial report and lines 21, 26, 31 of the final one.
    const std::size_t first_line = part == std::string("initial") ? 3 : 20;
    for (std::size_t body = 0; body < 3; ++body) {
      const nlohmann::json& b = json[part][body];
      ASSERT_EQ(b.size(), 6u);
      for (std::size_t i = 0; i < 6; ++i) {
        SCOPED_TRACE(std::string(part) + " body " + std::to_string(body + 1) + " " + kKeys[i]);
        EXPECT_EQ(b[kKeys[i]]["hex"], Hex(FromHex(golden[part][body][i])));
        // Only positions are in the report, so only x, y and z texts are compared, with the
        // two-space indent the report adds.
        if (i < 3) {
          EXPECT_EQ("  " + b[kKeys[i]]["text"].get<std::string>(),
                    report[first_line + 5 * body + i]);
        }
      }
    }
  }
  if (Collided()) {
    EXPECT_EQ(json["collision"], golden["collision"]);
  } else {
    EXPECT_TRUE(json["collision"].is_null());
  }
}

TEST(RunCli, CollisionGivesStatusOneTheInitialReportAndTheNotice) {
  const nlohmann::json& golden = GoldenRuns()[3];
  ASSERT_EQ(golden["outcome"], "collided");
  const std::string state = WriteTempFile(StateFileText(golden["initial"]));
  // Without --end-time this collision still happens, and the output stops after the initial
  // report's 16 lines.
  const CliRun run = RunInProcess({"--state", state, "--constant=3", "--decimal-separator", ","});
  EXPECT_EQ(run.status, kExitCollided);
  EXPECT_EQ(run.err, "天体碰撞!\n");
  const std::vector<std::string> lines = Lines(run.out);
  ASSERT_EQ(lines.size(), 16u);
  // The comma sits six characters from the end, leaving five digits after it, as in "15475,00000",
  // so the separator option reaches the report.
  EXPECT_EQ(lines[15].find(','), lines[15].size() - 6);
}

struct RefusedConstant {
  const char* name;
  std::string text;
  const char* reason;  // the text quoted and why
};

class RefusedConstantRun : public ::testing::TestWithParam<RefusedConstant> {};

// Out of range, not a number, or not even UTF-8: one line with the reason
// beside the window's notice, in both formats.
INSTANTIATE_TEST_SUITE_P(
    Constants, RefusedConstantRun,
    ::testing::Values(RefusedConstant{"AboveTwenty", "20.1", "'20.1' refused: above 20"},
                      RefusedConstant{"Negative", "-0.1", "'-0.1' refused: below 0"},
                      RefusedConstant{"Infinite", "e9999", "'e9999' refused: above 20"},
                      RefusedConstant{"Comma", "9,8", "'9,8' refused: not a number"},
                      RefusedConstant{"Empty", "", "'' refused: not a number"},
                      RefusedConstant{"TrailingBlank", "5 ", "'5 ' refused: not a number"},
                      RefusedConstant{"NotUtf8", "9\xFF", "'9\\xff' refused: not a number"},
                      RefusedConstant{"HexAboveTwenty", "0x1.4000000000000002p+4",
                                      "'0x1.4000000000000002p+4' refused: above 20"},
                      RefusedConstant{"HexWithABlank", " 0x9p+0",
                                      "' 0x9p+0' refused: not a number"}),
    [](const auto& info) { return info.param.name; });

TEST_P(RefusedConstantRun, SaysWhyAndPrintsNothing) {
  for (const char* format : {"report", "json"}) {
    SCOPED_TRACE(format);
    // Both formats must refuse the constant the same way, with nothing on standard output.
    const CliRun run = RunInProcess({"--constant", GetParam().text, "--format", format});
    EXPECT_EQ(run.status, kExitRefused);
    EXPECT_EQ(run.out, "");
    // No seed either: the source is not touched.
    EXPECT_EQ(run.err,
              "quorvane-cli: constant " + std::string(GetParam().reason) + " (数据错误!)\n");
  }
}

TEST(RunCli, AdmitsTheConstantsTheWindowAdmits) {
  // "-0" and "20" are at the range's ends, a leading blank is admitted although a trailing one is
  // refused, and "." and "1e-99" parse as numbers.
  for (const char* constant : {"-0", " 5", "20", ".", "1e-99"}) {
    SCOPED_TRACE(constant);
    const CliRun run = RunInProcess({"--constant", constant, "--seed", "1"});
    EXPECT_EQ(run.status, kExitFinished);
    EXPECT_EQ(Lines(run.out).size(), 33u);
  }
}

// A hex-float constant is its exact value: 9.8's own runs as "9.8" does, to
// the same bits, and the JSON keeps the text as given.
TEST(RunCli, TakesAHexFloatConstantAsItsValue) {
  const CliRun decimal = RunInProcess({"--constant", "9.8", "--seed", "7", "--format", "json"});
  const CliRun hex =
      RunInProcess({"--constant", "0x9.ccccccccccccccdp+0", "--seed", "7", "--format", "json"});
  ASSERT_EQ(hex.status, kExitFinished) << hex.err;
  nlohmann::json from_hex = nlohmann::json::parse(hex.out);
  EXPECT_EQ(from_hex["constant"]["input"], "0x9.ccccccccccccccdp+0");
  // The input text is the only field allowed to differ, so after overwriting it the whole hex run
  // must equal the decimal run, bits included.
  from_hex["constant"]["input"] = "9.8";
  EXPECT_EQ(from_hex, nlohmann::json::parse(decimal.out));
  const CliRun below =
      RunInProcess({"--constant", "0x9.cccccccccccccccp+0", "--seed", "7", "--format", "json"});
  // A hex value differing only in its last digit keeps its own bits, so nearby values are not
  // folded onto 9.8.
  EXPECT_EQ(nlohmann::json::parse(below.out)["constant"]["hex"], "0x9.cccccccccccccccp+0");
}

// The separator changes the report only; the JSON texts always use '.'.
TEST(RunCli, DecimalSeparatorComesFromTheOptionOrTheLocale) {
  const std::string state = WriteTempFile(StateFileText(GoldenRuns()[0]["initial"]));
  const std::vector<std::string> args = {"--state", state};
  const auto fourth_line = [](const CliRun& run) { return Lines(run.out).at(3); };
  // Line index 3 is the first body's initial x; by default the separator is '.'.
  EXPECT_EQ(fourth_line(RunInProcess(args)), "  15475.00000");
  // The second argument gives the locale's separator, which the report follows unless
  // --decimal-separator overrides it, as the next check does with a multi-byte character.
  EXPECT_EQ(fourth_line(RunInProcess(args, u',')), "  15475,00000");
  EXPECT_EQ(fourth_line(RunInProcess({"--state", state, "--decimal-separator", "٫"}, u',')),
            "  15475٫00000");
  // Line index 20 is the first body's final x.
  EXPECT_EQ(Lines(RunInProcess({"--state", state, "--decimal-separator=,"}).out).at(20),
            "  148773,14670");

  const CliRun json =
      RunInProcess({"--state", state, "--format", "json", "--decimal-separator", ","});
  // Even with "," requested, the JSON text keeps '.'.
  EXPECT_EQ(nlohmann::json::parse(json.out)["final"][0]["x"]["text"], "148773.14670");
}

TEST(RunCli, BadStateFileNamesFileAndLine) {
  const std::string state = WriteTempFile("1 2 3 0 0 0\n4 5 6 0 0 0\n7 8 nan 0 0 0\n");
  const CliRun run = RunInProcess({"--state", state, "--format", "json"});
  EXPECT_EQ(run.status, kExitRefused);
  EXPECT_EQ(run.out, "");
  EXPECT_EQ(run.err, "quorvane-cli: " + state + ":3: body 3, z: 'nan' is not a number (NaN)\n");
}

TEST(RunCli, OutputThatCannotBeWrittenIsAnError) {
  // A stream with no buffer fails every write, so RunCli must notice the failure, report it on err
  // and return kExitRefused instead of kExitFinished.
  std::ostream broken(nullptr);
  std::ostringstream err;
  EXPECT_EQ(RunCli(std::vector<std::string>{"--seed", "1"}, broken, err, u'.'), kExitRefused);
  EXPECT_EQ(err.str(), "quorvane-cli: cannot write to standard output\n");
}

}  // namespace
}  // namespace quorvane::cli::testing
