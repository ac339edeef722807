#include "cli/run_files.h"

#include <gtest/gtest.h>

#include <array>
#include <cstdio>
#include <cstdlib>
#include <fstream>
#include <nlohmann/json.hpp>
#include <string>
#include <vector>

#include "tests/cli/cli_test_support.h"
#include "tests/simulation/support/hex.h"

namespace quorvane::cli::testing {
namespace {

using quorvane::testing::FromHex;
using quorvane::testing::Hex;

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

// Pages.

// The rows of a page's data, each split at its blanks: the step, then the
// report's text and the exact text of each value.
std::vector<std::vector<std::string>> PageRows(const std::string& page) {
  const std::string open = "<script type=\"application/json\" id=\"run-data\">";
  const std::size_t begin = page.find(open) + open.size();
  const nlohmann::json data =
      nlohmann::json::parse(page.substr(begin, page.find("</script>", begin) - begin));
  std::vector<std::vector<std::string>> rows;
  for (const auto& row : data["rows"]) {
    std::vector<std::string>& texts = rows.emplace_back();
    std::string text = row.get<std::string>();
    for (std::size_t blank = text.find(' '); blank != std::string::npos; blank = text.find(' ')) {
      texts.push_back(text.substr(0, blank));
      text.erase(0, blank + 1);
    }
    texts.push_back(text);
  }
  return rows;
}

// With --every the page holds the trajectory's rows, exactly, beside the
// other files; a run that goes on from the checkpoint gets a page of its own
// steps, at an interval chosen for its length.
TEST(RunCliView, HoldsTheTrajectorysRowsAndGoesOnFromACheckpoint) {
  const std::string dir = testing::MakeTempDirectory();
  const CliRun run =
      RunInProcess({"--seed", "42", "--end-time", "3", "--every", "7", "--trajectory",
                    dir + "t.csv", "--exact", "--with-velocities", "--view", dir + "v.html",
                    "--save", dir + "at3.txt", "--decimal-separator", ","});
  ASSERT_EQ(run.status, kExitFinished) << run.err;
  const auto csv = CsvRows(testing::ReadWholeFile(dir + "t.csv"));
  const auto page = PageRows(testing::ReadWholeFile(dir + "v.html"));
  ASSERT_EQ(page.size() + 1, csv.size());
  for (std::size_t r = 0; r < page.size(); ++r) {
    const std::vector<std::string>& row = csv[r + 1];
    ASSERT_EQ(page[r].size(), 39u);
    EXPECT_EQ(page[r][0], row[0]);
    EXPECT_EQ(page[r][2], row[1]);
    for (std::size_t body = 0; body < 3; ++body) {
      for (std::size_t k = 0; k < 3; ++k) {
        EXPECT_EQ(page[r][4 + 12 * body + 2 * k], row[2 + 3 * body + k]) << "row " << r;
        EXPECT_EQ(page[r][10 + 12 * body + 2 * k], row[11 + 3 * body + k]) << "row " << r;
      }
    }
  }
  EXPECT_EQ(page[1][1], "0,00700");

  const CliRun more = RunInProcess(
      {"--state", dir + "at3.txt", "--end-time", "4", "--view", dir + "v4.html"}, u',');
  ASSERT_EQ(more.status, kExitFinished) << more.err;
  const std::string text = testing::ReadWholeFile(dir + "v4.html");
  const auto rows = PageRows(text);
  ASSERT_EQ(rows.size(), 501u);  // every 2nd step, chosen
  EXPECT_EQ(rows.front()[0], "3000");
  EXPECT_EQ(rows.back()[0], "4000");
  EXPECT_EQ(rows.front(), page.back());
  EXPECT_NE(text.find("<title>Quorvane: G = 9.8, going on from step 3000</title>"),
            std::string::npos);
}

// A page of more rows than a browser takes is refused before the run.
TEST(RunCliView, RefusesAPageOfTooManyRows) {
  const std::string dir = testing::MakeTempDirectory();
  ASSERT_EQ(RunInProcess({"--seed", "1", "--save", dir + "at1.txt"}).status, kExitFinished);
  const CliRun run = RunInProcess(
      {"--state", dir + "at1.txt", "--end-time", "200", "--every", "1", "--view", dir + "v.html"});
  EXPECT_EQ(run.status, kExitRefused);
  EXPECT_EQ(run.err,
            "quorvane-cli: --view holds at most 100000 rows; the run would give about 199000 "
            "(--every 2 gives fewer)\n");
  EXPECT_EQ(testing::DirectoryEntries(dir), std::vector<std::string>{"at1.txt"});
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
                    "quorvane-cli: DIR/: is a folder, not a file\n"},
        FileRefusal{"NameEndingInASlash",
                    {"--trajectory", "DIR/new.csv/"},
                    "quorvane-cli: DIR/new.csv/: not a folder (a file's name cannot end in '/')\n"},
        FileRefusal{"TrajectoryTwice",
                    {"--trajectory", "a.csv", "--trajectory", "b.csv"},
                    "quorvane-cli: --trajectory: given twice ('a.csv' and 'b.csv'); each output "
                    "option names one file (see --help)\n"},
        FileRefusal{"PlotInMissingFolder",
                    {"--trajectory", "DIR/t.csv", "--plot", "DIR/missing/p.png"},
                    "quorvane-cli: DIR/missing/p.png: cannot look up its folder: No such file or "
                    "directory\n"},
        FileRefusal{"ViewInMissingFolder",
                    {"--view", "DIR/missing/v.html"},
                    "quorvane-cli: DIR/missing/v.html: cannot look up its folder: No such file or "
                    "directory\n"},
        FileRefusal{"RefusedConstant",
                    {"--constant", "21", "--trajectory", "DIR/t.csv", "--plot", "DIR/p.svg"},
                    "quorvane-cli: constant '21' refused: above 20 (数据错误!)\n"},
        FileRefusal{"UnknownPlotExtension",
                    {"--trajectory", "DIR/t.csv", "--plot", "p.jpeg"},
                    "quorvane-cli: --plot: 'p.jpeg' does not end in .svg or .png (--plot-format "
                    "svg|png gives the format) (see --help)\n"},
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

}  // namespace
}  // namespace quorvane::cli::testing
