#include "cli/cli.h"

#include <gtest/gtest.h>

#include <array>
#include <atomic>
#include <csignal>
#include <cstdio>
#include <cstdlib>
#include <fstream>
#include <nlohmann/json.hpp>
#include <sstream>
#include <string>
#include <vector>

#include "simulation/constant_parser.h"
#include "tests/cli/cli_test_support.h"
#include "tests/simulation/support/hex.h"

namespace quorvane::cli {
namespace {

using quorvane::testing::FromHex;
using quorvane::testing::Hex;
using testing::GoldenRuns;
using testing::Lines;
using testing::StateFileText;
using testing::WriteTempFile;

struct CliRun {
  int status = -1;
  std::string out;
  std::string err;
};

// Runs the command line in-process; the locale's separator is '.' unless given.
CliRun RunInProcess(const std::vector<std::string>& args, char16_t locale_separator = u'.') {
  std::ostringstream out;
  std::ostringstream err;
  CliRun run;
  run.status = RunCli(args, out, err, locale_separator);
  run.out = out.str();
  run.err = err.str();
  return run;
}

TEST(RunCli, SameSeedGivesTheSameReport) {
  const CliRun first = RunInProcess({"--seed", "42", "--end-time", "10"});
  const CliRun second = RunInProcess({"--seed=42", "--end-time=10"});
  EXPECT_EQ(first.status, kExitFinished);
  EXPECT_EQ(first.err, "");
  const std::vector<std::string> lines = Lines(first.out);
  ASSERT_EQ(lines.size(), 33u);
  EXPECT_EQ(lines[0], "  初始位置：");
  EXPECT_EQ(lines[17], "  最终位置：");
  EXPECT_EQ(second.out, first.out);
  EXPECT_NE(RunInProcess({"--seed", "43", "--end-time", "10"}).out, first.out);
}

TEST(RunCli, ClockSeedIsPrintedAndRepeatsTheRun) {
  const CliRun clock_seeded = RunInProcess({"--format", "json"});
  ASSERT_EQ(clock_seeded.status, kExitFinished);
  ASSERT_TRUE(clock_seeded.err.starts_with("seed ")) << clock_seeded.err;
  const std::string seed = clock_seeded.err.substr(5, clock_seeded.err.size() - 6);
  EXPECT_EQ(clock_seeded.err, "seed " + seed + "\n");
  EXPECT_EQ(nlohmann::json::parse(clock_seeded.out)["seed"].dump(), seed);

  const CliRun repeated = RunInProcess({"--format", "json", "--seed", seed});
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

INSTANTIATE_TEST_SUITE_P(Runs, GoldenRunThroughCli, ::testing::Range(0, 4));

TEST_P(GoldenRunThroughCli, ReportMatches) {
  const CliRun run = RunInProcess(Args());
  EXPECT_EQ(run.status, Collided() ? kExitCollided : kExitFinished);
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
  const nlohmann::ordered_json ordered = nlohmann::ordered_json::parse(run.out);
  for (const auto& item : ordered.items()) {
    keys.push_back(item.key());
  }
  EXPECT_EQ(keys, (std::vector<std::string>{"outcome", "steps", "clock", "constant", "seed",
                                            "initial", "final", "collision"}));
  EXPECT_EQ(json["outcome"], golden["outcome"]);
  EXPECT_EQ(json["steps"], golden["steps"]);
  EXPECT_EQ(json["clock"]["hex"], Hex(FromHex(golden["clock"])));
  EXPECT_EQ(json["constant"]["input"], golden["constant"]);
  const std::string constant = golden["constant"];
  EXPECT_EQ(json["constant"]["hex"],
            Hex(*ParseConstant(std::u16string(constant.begin(), constant.end()))));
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
  const CliRun run = RunInProcess({"--state", state, "--constant=3", "--decimal-separator", ","});
  EXPECT_EQ(run.status, kExitCollided);
  EXPECT_EQ(run.err, "天体碰撞!\n");
  const std::vector<std::string> lines = Lines(run.out);
  ASSERT_EQ(lines.size(), 16u);
  EXPECT_EQ(lines[15].find(','), lines[15].size() - 6);
}

struct RefusedConstant {
  const char* name;
  std::string text;
};

class RefusedConstantRun : public ::testing::TestWithParam<RefusedConstant> {};

// Out of range, not a number, or not even UTF-8: the notice alone, in both formats.
INSTANTIATE_TEST_SUITE_P(
    Constants, RefusedConstantRun,
    ::testing::Values(RefusedConstant{"AboveTwenty", "20.1"}, RefusedConstant{"Negative", "-0.1"},
                      RefusedConstant{"Infinite", "e9999"}, RefusedConstant{"Comma", "9,8"},
                      RefusedConstant{"Empty", ""}, RefusedConstant{"TrailingBlank", "5 "},
                      RefusedConstant{"NotUtf8", "9\xFF"}),
    [](const auto& info) { return info.param.name; });

TEST_P(RefusedConstantRun, ShowsTheNoticeAndPrintsNothing) {
  for (const char* format : {"report", "json"}) {
    SCOPED_TRACE(format);
    const CliRun run = RunInProcess({"--constant", GetParam().text, "--format", format});
    EXPECT_EQ(run.status, kExitRefused);
    EXPECT_EQ(run.out, "");
    EXPECT_EQ(run.err, "数据错误!\n");  // no seed either: the source is not touched
  }
}

TEST(RunCli, AdmitsTheConstantsTheWindowAdmits) {
  for (const char* constant : {"-0", " 5", "20", ".", "1e-99"}) {
    SCOPED_TRACE(constant);
    const CliRun run = RunInProcess({"--constant", constant, "--seed", "1"});
    EXPECT_EQ(run.status, kExitFinished);
    EXPECT_EQ(Lines(run.out).size(), 33u);
  }
}

// The separator changes the report only; the JSON texts always use '.'.
TEST(RunCli, DecimalSeparatorComesFromTheOptionOrTheLocale) {
  const std::string state = WriteTempFile(StateFileText(GoldenRuns()[0]["initial"]));
  const std::vector<std::string> args = {"--state", state};
  const auto fourth_line = [](const CliRun& run) { return Lines(run.out).at(3); };
  EXPECT_EQ(fourth_line(RunInProcess(args)), "  15475.00000");
  EXPECT_EQ(fourth_line(RunInProcess(args, u',')), "  15475,00000");
  EXPECT_EQ(fourth_line(RunInProcess({"--state", state, "--decimal-separator", "٫"}, u',')),
            "  15475٫00000");
  EXPECT_EQ(Lines(RunInProcess({"--state", state, "--decimal-separator=,"}).out).at(20),
            "  148773,14670");

  const CliRun json =
      RunInProcess({"--state", state, "--format", "json", "--decimal-separator", ","});
  EXPECT_EQ(nlohmann::json::parse(json.out)["final"][0]["x"]["text"], "148773.14670");
}

struct UsageError {
  const char* name;
  std::vector<std::string> args;
  std::string err;
};

class UsageErrorRun : public ::testing::TestWithParam<UsageError> {};

// One line on standard error naming the option or the file and line, status 2,
// nothing on standard output.
INSTANTIATE_TEST_SUITE_P(
    CommandLines, UsageErrorRun,
    ::testing::Values(
        UsageError{
            "UnknownOption", {"--bogus"}, "quorvane-cli: unknown option '--bogus' (see --help)\n"},
        UsageError{"EndTimeOutOfRange",
                   {"--end-time", "11", "--constant", "21"},
                   "quorvane-cli: --end-time: '11' is not a whole number from 1 to 10 (see "
                   "--help)\n"},
        UsageError{
            "MissingStateFile",
            {"--state", "/nonexistent/state.txt"},
            "quorvane-cli: /nonexistent/state.txt: cannot open: No such file or directory\n"},
        UsageError{"OddStateFileName",
                   {"--state", "/nonexistent/a\nb"},
                   "quorvane-cli: '/nonexistent/a\\nb': cannot open: No such file or directory\n"}),
    [](const auto& info) { return info.param.name; });

TEST_P(UsageErrorRun, GivesOneLineAndStatusTwo) {
  const CliRun run = RunInProcess(GetParam().args);
  EXPECT_EQ(run.status, kExitRefused);
  EXPECT_EQ(run.out, "");
  EXPECT_EQ(run.err, GetParam().err);
}

TEST(RunCli, BadStateFileNamesFileAndLine) {
  const std::string state = WriteTempFile("1 2 3 0 0 0\n4 5 6 0 0 0\n7 8 nan 0 0 0\n");
  const CliRun run = RunInProcess({"--state", state, "--format", "json"});
  EXPECT_EQ(run.status, kExitRefused);
  EXPECT_EQ(run.out, "");
  EXPECT_EQ(run.err, "quorvane-cli: " + state + ":3: body 3, z: 'nan' is not a number (NaN)\n");
}

TEST(RunCli, HelpAndVersion) {
  const CliRun help = RunInProcess({"--help"});
  EXPECT_EQ(help.status, 0);
  EXPECT_TRUE(help.out.starts_with("Usage: quorvane-cli [OPTION]...\n"));
  EXPECT_EQ(help.err, "");
  EXPECT_EQ(RunInProcess({"--version"}).out, "quorvane-cli 1.0.0.0\n");
}

TEST(RunCli, OutputThatCannotBeWrittenIsAnError) {
  std::ostream broken(nullptr);
  std::ostringstream err;
  EXPECT_EQ(RunCli(std::vector<std::string>{"--seed", "1"}, broken, err, u'.'), kExitRefused);
  EXPECT_EQ(err.str(), "quorvane-cli: cannot write to standard output\n");
}

// Trajectories.

// The CSV's rows, each split at its commas.
std::vector<std::vector<std::string>> CsvRows(const std::string& text) {
  std::vector<std::vector<std::string>> rows;
  for (const std::string& line : Lines(text)) {
    std::vector<std::string>& row = rows.emplace_back();
    std::size_t start = 0;
    for (std::size_t comma = line.find(','); comma != std::string::npos;
         comma = line.find(',', start)) {
      row.push_back(line.substr(start, comma - start));
      start = comma + 1;
    }
    row.push_back(line.substr(start));
  }
  return rows;
}

// The exact value of a CSV field, read back as the CSV's readers would: with
// the C library's strtold where long double is the extended format.
std::string ReadBack(const std::string& text) {
#if defined(QUORVANE_PORTABLE_EXTENDED)
  return Hex(FromHex(text));
#else
  char* end = nullptr;
  const long double value = std::strtold(text.c_str(), &end);
  EXPECT_EQ(*end, '\0') << text;
  char hex[64];
  std::snprintf(hex, sizeof hex, "%La", value);
  return hex;
#endif
}

// A JSON system's 18 values (x y z of bodies 1 to 3, then vx vy vz), as hex.
std::vector<std::string> JsonValues(const nlohmann::json& bodies) {
  using Names = std::array<const char*, 3>;
  std::vector<std::string> values;
  for (const Names& names : {Names{"x", "y", "z"}, Names{"vx", "vy", "vz"}}) {
    for (const auto& body : bodies) {
      for (const char* name : names) {
        values.push_back(body[name]["hex"]);
      }
    }
  }
  return values;
}

// A CSV row's 18 values after step and t, read back to hex.
std::vector<std::string> RowValues(const std::vector<std::string>& row) {
  std::vector<std::string> values;
  for (std::size_t i = 2; i < row.size(); ++i) {
    values.push_back(row[i].find('x') != std::string::npos ? row[i] : ReadBack(row[i]));
  }
  return values;
}

class TrajectoryAgainstJson : public ::testing::TestWithParam<bool> {};

// Shortest decimal texts read back to the very bits of the single run's JSON;
// hex-float texts are those bits as written.
INSTANTIATE_TEST_SUITE_P(Texts, TrajectoryAgainstJson, ::testing::Values(false, true),
                         [](const auto& info) { return info.param ? "Exact" : "Shortest"; });

TEST_P(TrajectoryAgainstJson, FirstAndLastRowsAreTheInitialAndFinalState) {
  const std::string csv = testing::MakeTempDirectory() + "t.csv";
  std::vector<std::string> args = {"--seed",   "42",   "--end-time",       "3",
                                   "--format", "json", "--trajectory",     csv,
                                   "--every",  "7",    "--with-velocities"};
  if (GetParam()) {
    args.push_back("--exact");
  }
  const CliRun run = RunInProcess(args);
  ASSERT_EQ(run.status, kExitFinished) << run.err;
  const nlohmann::json json = nlohmann::json::parse(run.out);
  const auto rows = CsvRows(testing::ReadWholeFile(csv));

  ASSERT_EQ(rows.size(), 1 + (3000 / 7 + 1) + 1);  // header, 0, 7, ..., 2996, 3000
  EXPECT_EQ(rows[0].size(), 20u);
  EXPECT_EQ(rows[0][0], "step");
  for (const auto& row : rows) {
    ASSERT_EQ(row.size(), 20u);
  }
  EXPECT_EQ(rows[1][0], "0");
  EXPECT_EQ(rows[1][1], GetParam() ? "0x0p+0" : "0");
  EXPECT_EQ(RowValues(rows[1]), JsonValues(json["initial"]));
  EXPECT_EQ(rows[2][0], "7");
  EXPECT_EQ(rows[rows.size() - 2][0], "2996");
  EXPECT_EQ(rows.back()[0], "3000");
  EXPECT_EQ(GetParam() ? rows.back()[1] : ReadBack(rows.back()[1]), json["clock"]["hex"]);
  EXPECT_EQ(RowValues(rows.back()), JsonValues(json["final"]));
}

TEST(RunCliTrajectory, HasElevenColumnsAndPointsWhateverTheSeparator) {
  const std::string csv = testing::MakeTempDirectory() + "t.csv";
  const CliRun run =
      RunInProcess({"--seed", "5", "--trajectory", csv, "--decimal-separator", ","}, u',');
  ASSERT_EQ(run.status, kExitFinished);
  EXPECT_EQ(Lines(run.out)[3].find(','), Lines(run.out)[3].size() - 6);  // the report uses ','
  const auto rows = CsvRows(testing::ReadWholeFile(csv));
  ASSERT_EQ(rows.size(), 1u + 101u);  // header, steps 0, 10, ..., 1000
  EXPECT_EQ(rows[0], (std::vector<std::string>{"step", "t", "x1", "y1", "z1", "x2", "y2", "z2",
                                               "x3", "y3", "z3"}));
  for (const auto& row : rows) {
    ASSERT_EQ(row.size(), 11u);
  }
  EXPECT_EQ(rows[2][1], "0.009999999999999999999");
}

// The run's report and notice are as without a trajectory; the file ends
// with step 250, the last complete step before the collision in step 251.
TEST(RunCliTrajectory, CollidedRunEndsWithTheLastCompleteStep) {
  const std::string directory = testing::MakeTempDirectory();
  const std::string state = WriteTempFile(StateFileText(GoldenRuns()[3]["initial"]));
  const CliRun run = RunInProcess({"--state", state, "--constant", "3", "--trajectory",
                                   directory + "t.csv", "--every", "7", "--format", "json"});
  EXPECT_EQ(run.status, kExitCollided);
  EXPECT_EQ(run.err, "天体碰撞!\n");
  EXPECT_EQ(nlohmann::json::parse(run.out)["collision"]["step"], 251);
  const auto rows = CsvRows(testing::ReadWholeFile(directory + "t.csv"));
  ASSERT_EQ(rows.size(), 1 + (245 / 7 + 1) + 1);
  EXPECT_EQ(rows[rows.size() - 2][0], "245");
  EXPECT_EQ(rows.back()[0], "250");
  EXPECT_EQ(testing::DirectoryEntries(directory), std::vector<std::string>{"t.csv"});
}

struct FileRefusal {
  const char* name;
  std::vector<std::string> args;  // "DIR/" stands for a fresh empty directory
  std::string err;                // likewise
};

class RefusedFile : public ::testing::TestWithParam<FileRefusal> {};

// One line, status 2, nothing on standard output and nothing left in the
// directory: not the file, not a temporary one.
INSTANTIATE_TEST_SUITE_P(
    Files, RefusedFile,
    ::testing::Values(
        FileRefusal{"MissingFolder",
                    {"--trajectory", "DIR/missing/t.csv"},
                    "quorvane-cli: DIR/missing/t.csv: cannot look up its folder: No such file or "
                    "directory\n"},
        FileRefusal{"TrajectoryIsAFolder",
                    {"--trajectory", "DIR/"},
                    "quorvane-cli: DIR/: cannot write: Is a directory\n"},
        FileRefusal{"PlotInMissingFolder",
                    {"--trajectory", "DIR/t.csv", "--plot", "DIR/missing/p.png"},
                    "quorvane-cli: DIR/missing/p.png: cannot look up its folder: No such file or "
                    "directory\n"},
        FileRefusal{"RefusedConstant",
                    {"--constant", "21", "--trajectory", "DIR/t.csv", "--plot", "DIR/p.svg"},
                    "数据错误!\n"},
        FileRefusal{"UnknownPlotExtension",
                    {"--trajectory", "DIR/t.csv", "--plot", "p.jpeg"},
                    "quorvane-cli: --plot: 'p.jpeg' does not end in .svg or .png (see --help)\n"},
        FileRefusal{"EveryZero",
                    {"--trajectory", "DIR/t.csv", "--every=0"},
                    "quorvane-cli: --every: '0' is not a whole number from 1 to 2147483647 (see "
                    "--help)\n"}),
    [](const auto& info) { return info.param.name; });

std::string InDirectory(std::string text, const std::string& directory) {
  for (std::size_t at = text.find("DIR/"); at != std::string::npos;
       at = text.find("DIR/", at + directory.size())) {
    text.replace(at, 4, directory);
  }
  return text;
}

TEST_P(RefusedFile, LeavesNothingBehind) {
  const std::string directory = testing::MakeTempDirectory();
  std::vector<std::string> args = {"--seed", "1"};
  for (const std::string& arg : GetParam().args) {
    args.push_back(InDirectory(arg, directory));
  }
  const CliRun run = RunInProcess(args);
  EXPECT_EQ(run.status, kExitRefused);
  EXPECT_EQ(run.out, "");
  EXPECT_EQ(run.err, InDirectory(GetParam().err, directory));
  EXPECT_TRUE(testing::DirectoryEntries(directory).empty());
}

// Plots, through the command line.

TEST(RunCliPlot, WritesTheFileAndTheUsualOutput) {
  const std::string directory = testing::MakeTempDirectory();
  const CliRun plain = RunInProcess({"--seed", "9"});
  const CliRun run = RunInProcess({"--seed", "9", "--plot", directory + "run.svg"});
  EXPECT_EQ(run.status, kExitFinished);
  EXPECT_EQ(run.out, plain.out);
  EXPECT_EQ(run.err, "");
  const std::string svg = testing::ReadWholeFile(directory + "run.svg");
  EXPECT_TRUE(svg.starts_with("<?xml")) << svg.substr(0, 100);
  EXPECT_NE(svg.find("G = 9.8   end time 1   seed 9   finished after 1000 steps"),
            std::string::npos);
  EXPECT_EQ(testing::DirectoryEntries(directory), std::vector<std::string>{"run.svg"});
}

TEST(RunCliPlot, TitleNamesTheStateFileAndTheCollision) {
  const std::string directory = testing::MakeTempDirectory();
  const std::string state = directory + "collides.txt";
  std::ofstream(state) << StateFileText(GoldenRuns()[3]["initial"]);
  const CliRun run =
      RunInProcess({"--state", state, "--constant=3", "--plot", directory + "run.svg"});
  EXPECT_EQ(run.status, kExitCollided);
  EXPECT_NE(
      testing::ReadWholeFile(directory + "run.svg")
          .find("initial state from " + state + "   collided in step 251 (y axis, bodies 1 and 2)"),
      std::string::npos);
}

// Ensembles.

CliRun RunEnsembleInProcess(std::vector<std::string> args, const CliContext& context = {}) {
  std::ostringstream out;
  std::ostringstream err;
  CliRun run;
  run.status = RunCli(args, out, err, u'.', context);
  run.out = out.str();
  run.err = err.str();
  return run;
}

// The same seeds give the same output, byte for byte, on 1, 2 or 3 threads.
TEST(RunCliEnsemble, OutputDoesNotDependOnTheJobs) {
  for (const char* format : {"report", "json", "jsonl"}) {
    SCOPED_TRACE(format);
    const std::vector<std::string> args = {"--runs",     "7", "--seed",   "11",
                                           "--end-time", "2", "--format", format};
    std::vector<std::string> one = args;
    one.insert(one.end(), {"--jobs", "1"});
    const CliRun reference = RunEnsembleInProcess(one);
    EXPECT_EQ(reference.status, kExitFinished);
    EXPECT_EQ(reference.err, "");
    for (const char* jobs : {"2", "3"}) {
      std::vector<std::string> many = args;
      many.insert(many.end(), {"--jobs", jobs});
      EXPECT_EQ(RunEnsembleInProcess(many).out, reference.out) << jobs << " jobs";
    }
  }
}

TEST(RunCliEnsemble, SummarySaysWhatRan) {
  const CliRun run = RunEnsembleInProcess({"--runs", "4", "--seed", "11", "--end-time", "2"});
  const std::vector<std::string> lines = Lines(run.out);
  ASSERT_EQ(lines.size(), 6u);
  EXPECT_EQ(lines[0], "runs: 4 (seeds 11 to 14)");
  EXPECT_EQ(lines[1], "finished: 4");
  EXPECT_EQ(lines[2], "collided: 0");
  EXPECT_EQ(lines[3], "collided fraction: 0 (95% Wilson score interval 0 to 0.489891)");
  EXPECT_EQ(lines[4], "collided seeds: none");
  EXPECT_TRUE(lines[5].starts_with("final distances between bodies: min ")) << lines[5];
  EXPECT_TRUE(lines[5].ends_with(" (12 distances, 3 per finished run)")) << lines[5];

  const nlohmann::json json = nlohmann::json::parse(
      RunEnsembleInProcess({"--runs", "4", "--seed", "11", "--end-time", "2", "--format=json"})
          .out);
  EXPECT_EQ(json["runs"], 4);
  EXPECT_EQ(json["completed"], 4);
  EXPECT_EQ(json["last_seed"], 14);
  EXPECT_EQ(json["constant"]["hex"], "0x9.ccccccccccccccdp+0");
  EXPECT_EQ(json["final_distances"]["count"], 12);
}

// Each line of jsonl is the single run with that seed: its steps and exact
// final positions.
TEST(RunCliEnsemble, EachRunIsTheSingleRunWithItsSeed) {
  const CliRun ensemble =
      RunEnsembleInProcess({"--runs", "3", "--seed", "20", "--end-time", "4", "--format", "jsonl"});
  const std::vector<std::string> lines = Lines(ensemble.out);
  ASSERT_EQ(lines.size(), 3u);
  for (int i = 0; i < 3; ++i) {
    const nlohmann::json line = nlohmann::json::parse(lines[static_cast<std::size_t>(i)]);
    const nlohmann::json single = nlohmann::json::parse(
        RunInProcess({"--seed", std::to_string(20 + i), "--end-time", "4", "--format", "json"})
            .out);
    EXPECT_EQ(line["seed"], 20 + i);
    EXPECT_EQ(line["outcome"], single["outcome"]);
    EXPECT_EQ(line["steps"], single["steps"]);
    for (std::size_t body = 0; body < 3; ++body) {
      for (const char* axis : {"x", "y", "z"}) {
        EXPECT_EQ(line["final"][body][axis], single["final"][body][axis]);
      }
    }
  }
}

TEST(RunCliEnsemble, ClockSeedIsPrintedAndShown) {
  const CliRun run = RunEnsembleInProcess({"--runs", "2", "--format", "json"});
  EXPECT_EQ(run.status, kExitFinished);
  ASSERT_TRUE(run.err.starts_with("seed ")) << run.err;
  const std::string seed = run.err.substr(5, run.err.size() - 6);
  EXPECT_EQ(nlohmann::json::parse(run.out)["first_seed"].dump(), seed);
}

TEST(RunCliEnsemble, RefusedConstantShowsTheNoticeOnly) {
  const CliRun run = RunEnsembleInProcess({"--runs", "2", "--constant", "20.5"});
  EXPECT_EQ(run.status, kExitRefused);
  EXPECT_EQ(run.out, "");
  EXPECT_EQ(run.err, "数据错误!\n");
}

TEST(RunCliEnsemble, InterruptedEnsemblePrintsWhatCompletedAndExits130) {
  const std::atomic<int> interrupted{SIGINT};
  const CliRun run =
      RunEnsembleInProcess({"--runs", "5", "--seed", "1"}, CliContext{&interrupted, false});
  EXPECT_EQ(run.status, kExitInterrupted);
  EXPECT_EQ(Lines(run.out).at(0), "runs: 0 of 5 (seeds 1 to 5, interrupted)");
  // A single run stops as well, without output; SIGTERM gives 128 + 15.
  const std::atomic<int> terminated{SIGTERM};
  const CliRun single = RunEnsembleInProcess({"--seed", "1"}, CliContext{&terminated, false});
  EXPECT_EQ(single.status, 143);
  EXPECT_EQ(single.out, "");
}

// A bar only on a terminal and only once the work has lasted; wiped at the
// end, so that the summary stands alone.
TEST(RunCliEnsemble, ProgressBarOnlyOnATerminal) {
  const std::vector<std::string> args = {"--runs", "3", "--seed", "1"};
  EXPECT_EQ(
      RunEnsembleInProcess(args, CliContext{nullptr, false, std::chrono::milliseconds(0)}).err, "");
  EXPECT_EQ(RunEnsembleInProcess(args, CliContext{nullptr, true}).err, "");
  const CliRun shown =
      RunEnsembleInProcess(args, CliContext{nullptr, true, std::chrono::milliseconds(0)});
  EXPECT_TRUE(shown.err.starts_with("\r[")) << shown.err;
  EXPECT_NE(shown.err.find("] 3/3 runs, 0 collided"), std::string::npos) << shown.err;
  EXPECT_TRUE(shown.err.ends_with("\r\033[K")) << shown.err;
  EXPECT_EQ(shown.out, RunEnsembleInProcess(args).out);
}

}  // namespace
}  // namespace quorvane::cli
