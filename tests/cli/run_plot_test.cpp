// Plots, through the command line, with the plot module linked in.
#include <gtest/gtest.h>

#include <fstream>
#include <string>
#include <vector>

#include "tests/cli/cli_test_support.h"

namespace quorvane::cli::testing {
namespace {

// The plotted run must print exactly what the same seed prints without --plot, and leave only the
// named file in the folder, so no temporary file remains once the plot is in place.
TEST(RunCliPlot, WritesTheFileAndTheUsualOutput) {
  const std::string directory = testing::MakeTempDirectory();
  const CliRun plain = RunInProcess({"--seed", "9"});
  const CliRun run = RunInProcess({"--seed", "9", "--plot", directory + "run.svg"});
  EXPECT_EQ(run.status, kExitFinished);
  EXPECT_EQ(run.out, plain.out);
  EXPECT_EQ(run.err, "");
  const std::string svg = testing::ReadWholeFile(directory + "run.svg");
  EXPECT_TRUE(svg.starts_with("<?xml")) << svg.substr(0, 100);
  // Only --seed is given, so the title shows the constant and end time the command line uses when
  // --constant and --end-time are absent.
  EXPECT_NE(svg.find("G = 9.8   end time 1   seed 9   finished after 1000 steps"),
            std::string::npos);
  EXPECT_EQ(testing::DirectoryEntries(directory), std::vector<std::string>{"run.svg"});
}

TEST(RunCliPlot, TitleNamesTheStateFileAndTheCollision) {
  const std::string directory = testing::MakeTempDirectory();
  const std::string state = directory + "collides.txt";
  // The fourth golden run is the colliding one; given as a state file, its path replaces the seed
  // in the title.
  std::ofstream(state) << StateFileText(GoldenRuns()[3]["initial"]);
  const CliRun run =
      RunInProcess({"--state", state, "--constant=3", "--plot", directory + "run.svg"});
  EXPECT_EQ(run.status, kExitCollided);
  EXPECT_NE(
      testing::ReadWholeFile(directory + "run.svg")
          .find("initial state from " + state + "   collided in step 251 (y axis, bodies 1 and 2)"),
      std::string::npos);
}

}  // namespace
}  // namespace quorvane::cli::testing
