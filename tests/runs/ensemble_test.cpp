#include "runs/ensemble.h"

#include <gtest/gtest.h>

#include <atomic>
#include <chrono>
#include <cmath>
#include <csignal>
#include <thread>
#include <vector>

#include "runs/run_limits.h"
#include "simulation/start_run.h"
#include "tests/runs/runs_test_support.h"
#include "tests/simulation/support/hex.h"

namespace quorvane::runs {
namespace {

using quorvane::testing::FromHex;
using quorvane::testing::Hex;
using testing::CollidedRun;
using testing::FinishedRun;

std::vector<EnsembleRun> Ensemble(std::uint32_t first_seed, std::uint32_t runs, unsigned jobs,
                                  const std::atomic<int>* stop = nullptr) {
  EnsembleSettings settings;
  settings.constant = *quorvane::AdmitConstant(u"9.8");
  settings.end_time = 2;
  settings.first_seed = first_seed;
  settings.runs = runs;
  settings.jobs = jobs;
  std::vector<EnsembleRun> delivered;
  EnsembleControl control;
  control.stop = stop;
  RunEnsemble(settings, control, [&](const EnsembleRun& run) { delivered.push_back(run); });
  return delivered;
}

// The final positions' exact texts, in delivery order.
std::vector<std::string> Fingerprint(const std::vector<EnsembleRun>& runs) {
  std::vector<std::string> texts;
  for (const EnsembleRun& run : runs) {
    texts.push_back(std::to_string(run.seed) + " " + std::to_string(run.steps));
    for (const BodyState& body : run.final.bodies) {
      texts.push_back(Hex(body.x) + " " + Hex(body.y) + " " + Hex(body.z));
    }
  }
  return texts;
}

// Whatever the number of threads, the same runs arrive in seed order.
TEST(RunEnsemble, DeliversTheSameRunsInSeedOrderWhateverTheJobs) {
  const std::vector<EnsembleRun> one = Ensemble(100, 9, 1);
  ASSERT_EQ(one.size(), 9u);
  for (std::uint32_t i = 0; i < 9; ++i) {
    EXPECT_EQ(one[i].seed, 100 + i);
  }
  for (const unsigned jobs : {2U, 3U, 16U}) {
    SCOPED_TRACE(jobs);
    EXPECT_EQ(Fingerprint(Ensemble(100, 9, jobs)), Fingerprint(one));
  }
}

// Each run is the run that the seed alone gives.
TEST(RunEnsemble, EachRunIsTheSeedsOwnRun) {
  const std::vector<EnsembleRun> runs = Ensemble(7, 3, 2);
  const std::vector<EnsembleRun> alone = Ensemble(8, 1, 1);
  ASSERT_EQ(runs.size(), 3u);
  EXPECT_EQ(Fingerprint({runs[1]}), Fingerprint(alone));
}

TEST(RunEnsemble, SeedsWrapAroundAtTheTop) {
  const std::vector<EnsembleRun> runs = Ensemble(4294967294U, 3, 2);
  ASSERT_EQ(runs.size(), 3u);
  EXPECT_EQ(runs[0].seed, 4294967294U);
  EXPECT_EQ(runs[1].seed, 4294967295U);
  EXPECT_EQ(runs[2].seed, 0U);
}

// Any list of seeds, repeats and gaps included, in the list's order.
TEST(RunEnsemble, RunsAListOfSeedsInItsOrder) {
  const std::vector<std::uint32_t> seeds = {101, 7, 101, 4294967295U, 0};
  const Extended constant = *quorvane::AdmitConstant(u"9.8");
  for (const unsigned jobs : {1U, 3U}) {
    SCOPED_TRACE(jobs);
    SeedSource source(constant, seeds);
    std::vector<EnsembleRun> delivered;
    EXPECT_TRUE(RunEnsemble(source, 2, jobs, {},
                            [&](const EnsembleRun& run) { delivered.push_back(run); }));
    ASSERT_EQ(delivered.size(), seeds.size());
    for (std::size_t i = 0; i < seeds.size(); ++i) {
      EXPECT_EQ(delivered[i].index, i);
      EXPECT_EQ(Fingerprint({delivered[i]}), Fingerprint(Ensemble(seeds[i], 1, 1)));
      EXPECT_EQ(Hex(delivered[i].initial.bodies[0].x), Hex(DrawInitialState(seeds[i]).bodies[0].x));
    }
  }
}

// A run may start where a checkpoint stood: run to end time 1 and then on to
// 2 in an ensemble, it is the seed's run to 2.
TEST(RunEnsemble, GoesOnFromAStart) {
  const Extended constant = *quorvane::AdmitConstant(u"9.8");
  EnsembleStart start{0, constant, DrawInitialState(9), {}, "9.8"};
  AdvanceFrom(start.initial, constant, 1, INT64_MAX, start.start);
  const std::vector<EnsembleStart> starts = {start};
  ListSource source(starts);
  std::vector<EnsembleRun> delivered;
  RunEnsemble(source, 2, 1, {}, [&](const EnsembleRun& run) { delivered.push_back(run); });
  ASSERT_EQ(delivered.size(), 1u);
  EXPECT_EQ(delivered[0].start.steps, 1000);
  EXPECT_EQ(Fingerprint({delivered[0]}).back(), Fingerprint(Ensemble(9, 1, 1)).back());
  EXPECT_EQ(delivered[0].steps, 2000);
}

// Counts the runs handed out.
class CountingSource final : public EnsembleSource {
 public:
  explicit CountingSource(std::uint32_t runs) : seeds_(*quorvane::AdmitConstant(u"9.8"), 1, runs) {}
  std::optional<EnsembleStart> Next() override {
    ++handed_out;
    return seeds_.Next();
  }
  std::atomic<std::uint64_t> handed_out{0};

 private:
  ConsecutiveSeeds seeds_;
};

// A receiver that does not keep up holds the threads back: while the first
// run waits to be taken, only a bounded number of runs start, however many
// the ensemble has.
TEST(RunEnsemble, HoldsBackWhileTheReceiverWaits) {
  CountingSource source(100000);
  std::atomic<int> stop{0};
  std::uint64_t handed_out_while_waiting = 0;
  EnsembleControl control;
  control.stop = &stop;
  RunEnsemble(source, 1, 4, control, [&](const EnsembleRun& run) {
    if (run.index == 0) {
      std::this_thread::sleep_for(std::chrono::milliseconds(500));
      handed_out_while_waiting = source.handed_out.load();
      stop.store(SIGINT);
    }
  });
  EXPECT_GT(handed_out_while_waiting, 1u);
  // A few runs per thread may wait for delivery, besides those under way.
  EXPECT_LE(handed_out_while_waiting, 64u + 4u);
}

// A stop ends the runs under way, however many threads share the processors:
// the ensemble returns promptly and delivers only completed runs. The runs are
// long (a million steps each), so that finishing the 256 under way would take
// many seconds; the bound is generous for loaded machines and sanitizer
// builds.
TEST(RunEnsemble, AStopEndsTheRunsUnderWay) {
  CountingSource source(100000);
  std::atomic<int> stop{0};
  EnsembleControl control;
  control.stop = &stop;
  std::chrono::steady_clock::time_point stopped_at;
  std::thread stopper([&stop, &stopped_at] {
    std::this_thread::sleep_for(std::chrono::milliseconds(300));
    stopped_at = std::chrono::steady_clock::now();
    stop.store(SIGINT);
  });
  std::vector<EnsembleRun> delivered;
  const bool complete = RunEnsemble(source, 1000, kMaxJobs, control,
                                    [&](const EnsembleRun& run) { delivered.push_back(run); });
  const auto returned = std::chrono::steady_clock::now();
  stopper.join();
  EXPECT_FALSE(complete);
  EXPECT_LT(returned - stopped_at, std::chrono::seconds(5));
  for (const EnsembleRun& run : delivered) {
    EXPECT_EQ(run.steps, 1000000) << run.seed;
  }
}

TEST(RunEnsemble, StopsBeforeStartingWhenAskedTo) {
  const std::atomic<int> stop{SIGINT};
  EXPECT_TRUE(Ensemble(1, 50, 2, &stop).empty());
}

struct Interval {
  std::uint32_t successes;
  std::uint32_t trials;
  double low;
  double high;
};

class Wilson : public ::testing::TestWithParam<Interval> {};

// The 95% Wilson score interval (z = 1.959964) of a few proportions, to six
// decimals (to six digits for the last); the ends are exact at 0 and 1.
INSTANTIATE_TEST_SUITE_P(Proportions, Wilson,
                         ::testing::Values(Interval{0, 10, 0.0, 0.277533},
                                           Interval{5, 10, 0.236593, 0.763407},
                                           Interval{10, 10, 0.722467, 1.0},
                                           Interval{1, 1, 0.206549, 1.0},
                                           Interval{3, 100, 0.010255, 0.084519},
                                           Interval{0, 1000000, 0.0, 0.00000384144}));

TEST_P(Wilson, MatchesTheScoreInterval) {
  const auto [successes, trials, low, high] = GetParam();
  const EnsembleSummary::Fraction fraction = WilsonInterval(successes, trials);
  EXPECT_DOUBLE_EQ(fraction.estimate, static_cast<double>(successes) / trials);
  EXPECT_NEAR(fraction.low, low, 0.0000005);
  EXPECT_NEAR(fraction.high, high, 0.0000005);
  if (successes == 0) {
    EXPECT_EQ(fraction.low, 0.0);
  }
  if (successes == trials) {
    EXPECT_EQ(fraction.high, 1.0);
  }
}

TEST(EnsembleSummary, CountsOutcomesAndPoolsTheDistancesOfFinishedRuns) {
  EnsembleSummary summary;
  summary.Add(FinishedRun(10, 1));  // distances 5, 12, 13
  summary.Add(CollidedRun(11));     // no distances
  summary.Add(FinishedRun(12, 2));  // 10, 24, 26
  summary.Add(CollidedRun(13));
  EXPECT_EQ(summary.completed(), 4u);
  EXPECT_EQ(summary.finished(), 2u);
  EXPECT_EQ(summary.collided(), 2u);
  EXPECT_EQ(summary.collided_seeds(), (std::vector<std::uint32_t>{11, 13}));
  const auto distances = summary.FinalDistances();
  ASSERT_TRUE(distances.has_value());
  EXPECT_EQ(distances->count, 6u);
  EXPECT_EQ(distances->min, 5);
  EXPECT_EQ(distances->max, 26);
  EXPECT_EQ(distances->median, 12.5);  // between 12 and 13
  EXPECT_EQ(distances->mean, 15);
  EXPECT_EQ(summary.CollidedFraction()->estimate, 0.5);
}

TEST(EnsembleSummary, HasNoStatisticsWithoutRuns) {
  EnsembleSummary summary;
  EXPECT_FALSE(summary.CollidedFraction().has_value());
  EXPECT_FALSE(summary.FinalDistances().has_value());
  summary.Add(CollidedRun(1));
  EXPECT_FALSE(summary.FinalDistances().has_value());
}

}  // namespace
}  // namespace quorvane::runs
