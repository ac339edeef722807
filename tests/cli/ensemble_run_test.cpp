/*
 * Runs ensembles in-process through RunInProcess and checks them against one another and against
 * single runs. Output must not change with --jobs, and the report and JSON must match the seed
 * range. Each jsonl line must equal the single run of its seed, and a clock-chosen seed must
 * appear on standard error. Interruption and the progress bar follow CliContext, which here is
 * given a signal number to report, a terminal flag and sometimes a delay for the bar.
 */
#include "cli/ensemble_run.h"

#include <gtest/gtest.h>

#include <atomic>
#include <chrono>
#include <csignal>
#include <nlohmann/json.hpp>
#include <string>
#include <vector>

#include "tests/cli/cli_test_support.h"

namespace quorvane::cli::testing {
namespace {

// The same seeds give the same output, byte for byte, on 1, 2 or 3 threads.
TEST(RunCliEnsemble, OutputDoesNotDependOnTheJobs) {
  // Each format is compared on its own, with one job as the reference. Any result order that
  // follows thread timing therefore shows up as a byte difference.
  for (const char* format : {"report", "json", "jsonl"}) {
    SCOPED_TRACE(format);
    const std::vector<std::string> args = {"--runs",     "7", "--seed",   "11",
                                           "--end-time", "2", "--format", format};
    std::vector<std::string> one = args;
    one.insert(one.end(), {"--jobs", "1"});
    const CliRun reference = RunInProcess(one);
    EXPECT_EQ(reference.status, kExitFinished);
    EXPECT_EQ(reference.err, "");
    for (const char* jobs : {"2", "3"}) {
      std::vector<std::string> many = args;
      many.insert(many.end(), {"--jobs", jobs});
      EXPECT_EQ(RunInProcess(many).out, reference.out) << jobs << " jobs";
    }
  }
}

TEST(RunCliEnsemble, SummarySaysWhatRan) {
  const CliRun run = RunInProcess({"--runs", "4", "--seed", "11", "--end-time", "2"});
  const std::vector<std::string> lines = Lines(run.out);
  ASSERT_EQ(lines.size(), 6u);
  EXPECT_EQ(lines[0], "runs: 4 (seeds 11 to 14)");
  EXPECT_EQ(lines[1], "finished: 4");
  EXPECT_EQ(lines[2], "collided: 0");
  // With no collision in 4 runs, the upper bound is z² / (4 + z²) with z ≈ 1.95996, so 3.8415 /
  // 7.8415 ≈ 0.489891.
  EXPECT_EQ(lines[3], "collided fraction: 0 (95% Wilson score interval 0 to 0.489891)");
  EXPECT_EQ(lines[4], "collided seeds: none");
  EXPECT_TRUE(lines[5].starts_with("final distances between bodies: min ")) << lines[5];
  // 12 distances come from 4 finished runs with 3 each.
  EXPECT_TRUE(lines[5].ends_with(" (12 distances, 3 per finished run)")) << lines[5];

  const nlohmann::json json = nlohmann::json::parse(
      RunInProcess({"--runs", "4", "--seed", "11", "--end-time", "2", "--format=json"}).out);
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
      RunInProcess({"--runs", "3", "--seed", "20", "--end-time", "4", "--format", "jsonl"});
  const std::vector<std::string> lines = Lines(ensemble.out);
  ASSERT_EQ(lines.size(), 3u);
  for (int i = 0; i < 3; ++i) {
    // Each line is compared field by field with a fresh single run of seed 20 + i. The ensemble
    // must therefore give run i the first seed plus i.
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
  const CliRun run = RunInProcess({"--runs", "2", "--format", "json"});
  EXPECT_EQ(run.status, kExitFinished);
  ASSERT_TRUE(run.err.starts_with("seed ")) << run.err;
  // Standard error is exactly "seed N" and a newline. For "seed 123\n" (9 characters), substr(5,
  // 3) gives 123.
  const std::string seed = run.err.substr(5, run.err.size() - 6);
  EXPECT_EQ(nlohmann::json::parse(run.out)["first_seed"].dump(), seed);
}

TEST(RunCliEnsemble, RefusedConstantShowsTheNoticeOnly) {
  const CliRun run = RunInProcess({"--runs", "2", "--constant", "20.5"});
  EXPECT_EQ(run.status, kExitRefused);
  EXPECT_EQ(run.out, "");
  EXPECT_EQ(run.err, "quorvane-cli: constant '20.5' refused: above 20 (数据错误!)\n");
}

TEST(RunCliEnsemble, InterruptedEnsemblePrintsWhatCompletedAndExits130) {
  // The signal number is set before the run starts, so the ensemble stops with none of its 5 runs
  // completed. kExitInterrupted is 130, that is 128 plus SIGINT's 2.
  const std::atomic<int> interrupted{SIGINT};
  const CliRun run =
      RunInProcess({"--runs", "5", "--seed", "1"}, u'.', CliContext{&interrupted, false});
  EXPECT_EQ(run.status, kExitInterrupted);
  EXPECT_EQ(Lines(run.out).at(0), "runs: 0 of 5 (seeds 1 to 5, interrupted)");
  // A single run stops as well, without output; SIGTERM gives 128 + 15.
  const std::atomic<int> terminated{SIGTERM};
  const CliRun single = RunInProcess({"--seed", "1"}, u'.', CliContext{&terminated, false});
  EXPECT_EQ(single.status, 143);
  EXPECT_EQ(single.out, "");
}

// A bar only on a terminal and only once the work has lasted; wiped at the
// end, so that the summary stands alone.
TEST(RunCliEnsemble, ProgressBarOnlyOnATerminal) {
  const std::vector<std::string> args = {"--runs", "3", "--seed", "1"};
  // Not a terminal, so no bar appears even with no delay.
  EXPECT_EQ(RunInProcess(args, u'.', CliContext{nullptr, false, std::chrono::milliseconds(0)}).err,
            "");
  // A terminal with the default delay: three runs end before the bar would appear.
  EXPECT_EQ(RunInProcess(args, u'.', CliContext{nullptr, true}).err, "");
  const CliRun shown =
      RunInProcess(args, u'.', CliContext{nullptr, true, std::chrono::milliseconds(0)});
  // The bar redraws from column 0 with a carriage return, and its last state shows 3/3. The final
  // \r\033[K returns to column 0 and erases the line, and standard output stays equal to a run
  // without context.
  EXPECT_TRUE(shown.err.starts_with("\r[")) << shown.err;
  EXPECT_NE(shown.err.find("] 3/3 runs, 0 collided"), std::string::npos) << shown.err;
  EXPECT_TRUE(shown.err.ends_with("\r\033[K")) << shown.err;
  EXPECT_EQ(shown.out, RunInProcess(args).out);
}

}  // namespace
}  // namespace quorvane::cli::testing
