/*
 * Pins the exact text produced by EnsembleSummaryText and EnsembleRunJsonLine for ensembles built
 * by hand from FinishedRun and CollidedRun. The cases cover a mixed ensemble, an empty interrupted
 * one, and the exact hex floats of final positions.
 */
#include "cli/ensemble_report.h"

#include <gtest/gtest.h>

#include "tests/runs/runs_test_support.h"
#include "tests/simulation/support/hex.h"

namespace quorvane::cli {
namespace {

using quorvane::testing::FromHex;
using runs::EnsembleRun;
using runs::EnsembleSummary;
using runs::testing::CollidedRun;
using runs::testing::FinishedRun;

TEST(EnsembleSummaryText, ShowsEveryFigure) {
  EnsembleSummary summary;
  summary.Add(FinishedRun(41, 1));
  summary.Add(CollidedRun(42));
  summary.Add(FinishedRun(43, 1000000));
  // With first seed 41 and 3 runs the report reads seeds 41 to 43. The expected figures fit pair
  // distances of 5, 12 and 13, scaled by 1 and by 1000000. The mean (30 + 30000000) / 6 prints as
  // 5e+06, and the median (13 + 5000000) / 2 as 2.50001e+06.
  const EnsembleDescription description{"9.8", FromHex("9.8"), 1, 41, 3, false};
  EXPECT_EQ(EnsembleSummaryText(description, summary),
            "runs: 3 (seeds 41 to 43)\n"
            "finished: 2\n"
            "collided: 1\n"
            "collided fraction: 0.3333333333333333 (95% Wilson score interval 0.0614919 to "
            "0.79234)\n"
            "collided seeds: 42\n"
            "final distances between bodies: min 5, mean 5e+06, median 2.50001e+06, max "
            "1.3e+07 (6 distances, 3 per finished run)\n");
}

TEST(EnsembleSummaryText, SaysWhenInterruptedOrEmpty) {
  // The seed range wraps. Starting at 4294967295, the largest 32-bit value, the tenth seed is
  // 4294967295 + 9 modulo 2^32, which is 8.
  const EnsembleDescription description{"9.8", FromHex("9.8"), 1, 4294967295U, 10, true};
  EXPECT_EQ(EnsembleSummaryText(description, EnsembleSummary()),
            "runs: 0 of 10 (seeds 4294967295 to 8, interrupted)\n"
            "finished: 0\n"
            "collided: 0\n"
            "collided fraction: none: no run completed\n"
            "collided seeds: none\n"
            "final distances between bodies: none: no run finished\n");
}

TEST(EnsembleRunJsonLine, HoldsSeedOutcomeStepsAndExactPositions) {
  EnsembleRun run = FinishedRun(5, 1);
  run.final.bodies[0].x = FromHex("9.8");
  // Each coordinate carries a five-decimal text and an exact hex float: 0xcp-2 is 12 / 4 = 3,
  // 0x8p-1 is 4, and 0xcp+0 is 12.
  EXPECT_EQ(EnsembleRunJsonLine(run),
            R"({"seed":5,"outcome":"finished","steps":1000,"final":[)"
            R"({"x":{"text":"9.80000","hex":"0x9.ccccccccccccccdp+0"},)"
            R"("y":{"text":"0.00000","hex":"0x0p+0"},"z":{"text":"0.00000","hex":"0x0p+0"}},)"
            R"({"x":{"text":"3.00000","hex":"0xcp-2"},"y":{"text":"4.00000","hex":"0x8p-1"},)"
            R"("z":{"text":"0.00000","hex":"0x0p+0"}},)"
            R"({"x":{"text":"3.00000","hex":"0xcp-2"},"y":{"text":"4.00000","hex":"0x8p-1"},)"
            R"("z":{"text":"12.00000","hex":"0xcp+0"}}],"collision":null})");
  EXPECT_EQ(EnsembleRunJsonLine(CollidedRun(6)),
            R"({"seed":6,"outcome":"collided","steps":251,"final":null,)"
            R"("collision":{"step":251,"axis":"y","pair":[1,2]}})");
}

}  // namespace
}  // namespace quorvane::cli
