#include "simulation/stepping.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cfenv>
#include <cmath>
#include <cstdint>
#include <string>
#include <vector>

#include "simulation/random_source.h"
#include "tests/simulation/support/floating_point_traps.h"
#include "tests/simulation/support/hex.h"
#include "tests/simulation/support/run_fingerprint.h"
#include "tests/simulation/support/straightforward_loop.h"

namespace quorvane {
namespace {

using testing::Fingerprint;
using testing::FromHex;
using testing::Hex;
using testing::StepLog;

// The initial state that the seed draws.
BodySystem Drawn(std::uint32_t seed) {
  RandomSource random(seed);
  return GenerateInitialState(random);
}

// Bodies at 0, 1 and 2 on every axis, at rest.
BodySystem Line() {
  BodySystem s;
  for (int i = 0; i < 3; ++i) {
    const Extended p = i;
    s.bodies[static_cast<std::size_t>(i)] = {p, p, p, 0, 0, 0};
  }
  return s;
}

struct StepCountCase {
  std::int32_t end_time;
  std::int64_t steps;
  const char* clock;
};
void PrintTo(const StepCountCase& c, std::ostream* os) { *os << "end_time_" << c.end_time; }

class StepCount : public ::testing::TestWithParam<StepCountCase> {};

// 1000 steps per unit of end time, the extended clock ending just above it
// (a double clock would run one more step for 2, 3, 4 and 10).
TEST_P(StepCount, RunsOneThousandStepsPerUnit) {
  BodySystem s = Line();
  RunTrace trace;
  EXPECT_EQ(AdvanceUntil(s, 0, GetParam().end_time, trace), RunOutcome::Finished);
  EXPECT_EQ(trace.steps, GetParam().steps);
  EXPECT_EQ(Hex(trace.clock), GetParam().clock);
}

INSTANTIATE_TEST_SUITE_P(EndTimes, StepCount,
                         ::testing::Values(StepCountCase{1, 1000, "0x8.00000000000004ap-3"},
                                           StepCountCase{2, 2000, "0x8.000000000000085p-2"},
                                           StepCountCase{3, 3000, "0xc.0000000000000e5p-2"},
                                           StepCountCase{4, 4000, "0x8.0000000000000a2p-1"},
                                           StepCountCase{5, 5000, "0xa.0000000000000d2p-1"},
                                           StepCountCase{6, 6000, "0xc.000000000000102p-1"},
                                           StepCountCase{7, 7000, "0xe.000000000000132p-1"},
                                           StepCountCase{8, 8000, "0x8.0000000000000b1p+0"},
                                           StepCountCase{9, 9000, "0x9.0000000000000c9p+0"},
                                           StepCountCase{10, 10000, "0xa.0000000000000e1p+0"},
                                           // At least one step runs, whatever the end time.
                                           StepCountCase{0, 1, "0x8.3126e978d4fdf3bp-13"},
                                           StepCountCase{-2147483647 - 1, 1,
                                                         "0x8.3126e978d4fdf3bp-13"}));

TEST(AdvanceUntil, OneStepFromALine) {
  BodySystem s = Line();
  ASSERT_EQ(AdvanceUntil(s, 1, 0), RunOutcome::Finished);
  // T12 = -1, T23 = -1, T31 = 1: only the middle body moves.
  for (const BodyState& outer : {s.bodies[0], s.bodies[2]}) {
    EXPECT_EQ(Hex(outer.vx), "0x0p+0");
  }
  EXPECT_EQ(s.bodies[0].x, 0);
  EXPECT_EQ(s.bodies[2].x, 2);
  const BodyState& middle = s.bodies[1];
  for (const Extended& v : {middle.vx, middle.vy, middle.vz}) {
    EXPECT_EQ(Hex(v), "-0x8.3126e978d4fdf3bp-12");
  }
  for (const Extended& p : {middle.x, middle.y, middle.z}) {
    EXPECT_EQ(Hex(p), "0xf.fffcdab191dde37p-4");
  }
}

TEST(AdvanceUntil, AxesThatStartAlikeEndAlike) {
  BodySystem s = Line();
  ASSERT_EQ(AdvanceUntil(s, 1, 1), RunOutcome::Finished);
  for (const BodyState& b : s.bodies) {
    EXPECT_EQ(Hex(b.x), Hex(b.y));
    EXPECT_EQ(Hex(b.x), Hex(b.z));
    EXPECT_EQ(Hex(b.vx), Hex(b.vz));
  }
}

// With G = 0 (or -0) nothing accelerates: positions move by u * t a step.
TEST(AdvanceUntil, ZeroConstantOnlyDrifts) {
  for (const Extended& g : {Extended{0}, -Extended{0}}) {
    RandomSource random(5);
    BodySystem s = GenerateInitialState(random);
    BodySystem expected = s;
    ASSERT_EQ(AdvanceUntil(s, g, 10), RunOutcome::Finished);
    Extended t = 0;
    for (int step = 0; step < 10000; ++step) {
      t = t + kClockStep;
      for (BodyState& b : expected.bodies) {
        b.x = (b.vx * t) + b.x;
        b.y = (b.vy * t) + b.y;
        b.z = (b.vz * t) + b.z;
      }
    }
    for (std::size_t i = 0; i < 3; ++i) {
      EXPECT_EQ(Hex(s.bodies[i].x), Hex(expected.bodies[i].x));
      EXPECT_EQ(Hex(s.bodies[i].z), Hex(expected.bodies[i].z));
      EXPECT_EQ(Hex(s.bodies[i].vy), Hex(expected.bodies[i].vy));
    }
  }
}

// A collision on y stops the first step after x was updated; y and z stay.
TEST(AdvanceUntil, CollisionOnALaterAxisLeavesEarlierAxesUpdated) {
  BodySystem s = Line();
  s.bodies[0].y = 7;
  s.bodies[1].y = 7;
  s.bodies[1].vz = FromHex("0.25");
  const BodySystem before = s;
  RunTrace trace;
  ASSERT_EQ(AdvanceUntil(s, 1, 10, trace), RunOutcome::Collided);
  EXPECT_EQ(trace.steps, 1);
  EXPECT_EQ(trace.clock, kClockStep);
  ASSERT_TRUE(trace.collision.has_value());
  EXPECT_EQ(trace.collision->axis, 1);
  EXPECT_EQ(trace.collision->pair, 0);

  BodySystem one_step = Line();  // same x axis, no collision
  AdvanceUntil(one_step, 1, 0);
  for (std::size_t i = 0; i < 3; ++i) {
    EXPECT_EQ(Hex(s.bodies[i].x), Hex(one_step.bodies[i].x));
    EXPECT_EQ(Hex(s.bodies[i].vx), Hex(one_step.bodies[i].vx));
    EXPECT_EQ(Hex(s.bodies[i].y), Hex(before.bodies[i].y));
    EXPECT_EQ(Hex(s.bodies[i].z), Hex(before.bodies[i].z));
    EXPECT_EQ(Hex(s.bodies[i].vz), Hex(before.bodies[i].vz));
  }
}

struct DistanceCase {
  const char* name;
  Extended gap;  // between bodies 3 and 1 on z
  RunOutcome outcome;
};
void PrintTo(const DistanceCase& c, std::ostream* os) { *os << c.name; }

class CollisionDistance : public ::testing::TestWithParam<DistanceCase> {};

// The test is strictly "less than": the distance itself is no collision.
TEST_P(CollisionDistance, IsStrict) {
  BodySystem s = Line();
  s.bodies[2].z = GetParam().gap;  // p3 - p1 on z
  s.bodies[1].z = 5;
  RunTrace trace;
  EXPECT_EQ(AdvanceUntil(s, 0, 0, trace), GetParam().outcome);
  if (GetParam().outcome == RunOutcome::Collided) {
    EXPECT_EQ(trace.collision->axis, 2);
    EXPECT_EQ(trace.collision->pair, 2);
  }
}

INSTANTIATE_TEST_SUITE_P(
    Gaps, CollisionDistance,
    ::testing::Values(DistanceCase{"equal", kCollisionDistance, RunOutcome::Finished},
                      DistanceCase{"just_below", NextAfter(kCollisionDistance, Extended{0}),
                                   RunOutcome::Collided},
                      DistanceCase{"negative_equal", -kCollisionDistance, RunOutcome::Finished},
                      DistanceCase{"zero", 0, RunOutcome::Collided}));

// The optimised stepping against the plainest loop, bit for bit, on random
// systems, constants and end times.
TEST(AdvanceUntil, MatchesTheStraightforwardLoop) {
  RandomSource random(31337);
  for (int run = 0; run < 12; ++run) {
    const BodySystem start = GenerateInitialState(random);
    const Extended g = random.NextReal() * 20;
    const std::int32_t end_time = static_cast<std::int32_t>(random.NextInt(3)) + 1;
    BodySystem fast = start;
    BodySystem plain = start;
    RunTrace fast_trace;
    RunTrace plain_trace;
    const RunOutcome a = AdvanceUntil(fast, g, end_time, fast_trace);
    const RunOutcome b = baseline::StraightforwardAdvance(plain, g, end_time, plain_trace);
    ASSERT_EQ(a, b);
    ASSERT_EQ(fast_trace.steps, plain_trace.steps);
    for (std::size_t i = 0; i < 3; ++i) {
      const BodyState& f = fast.bodies[i];
      const BodyState& p = plain.bodies[i];
      ASSERT_EQ(Hex(f.x) + Hex(f.y) + Hex(f.z) + Hex(f.vx) + Hex(f.vy) + Hex(f.vz),
                Hex(p.x) + Hex(p.y) + Hex(p.z) + Hex(p.vx) + Hex(p.vy) + Hex(p.vz))
          << "run " << run << " body " << i;
    }
  }
}

// Runs whose values leave the range where the stepping may take many steps
// at once (for the x87 backend values beyond 2^1023 or with bits below the
// doubles' smallest; for the portable one magnitudes beyond 2^8192 or below
// 2^-8192), from the start or on the way, give the plainest loop's bits all
// the same.
struct EdgeRunCase {
  const char* name;
  Extended g;
  Extended x1;  // body 1's x, with bodies 2 and 3 at x = 1 and 2
  Extended vx1;
};
void PrintTo(const EdgeRunCase& c, std::ostream* os) { *os << c.name; }

class EdgeRun : public ::testing::TestWithParam<EdgeRunCase> {};

TEST_P(EdgeRun, MatchesTheStraightforwardLoop) {
  BodySystem start = Line();
  start.bodies[0].x = GetParam().x1;
  start.bodies[0].vx = GetParam().vx1;
  start.bodies[1].vy = FromHex("0x8.3p-20");
  BodySystem fast = start;
  BodySystem plain = start;
  RunTrace fast_trace;
  RunTrace plain_trace;
  const RunOutcome a = AdvanceUntil(fast, GetParam().g, 10, fast_trace);
  const RunOutcome b = baseline::StraightforwardAdvance(plain, GetParam().g, 10, plain_trace);
  ASSERT_EQ(a, b);
  ASSERT_EQ(fast_trace.steps, plain_trace.steps);
  EXPECT_EQ(Hex(fast_trace.clock), Hex(plain_trace.clock));
  for (std::size_t i = 0; i < 3; ++i) {
    const BodyState& f = fast.bodies[i];
    const BodyState& p = plain.bodies[i];
    EXPECT_EQ(Hex(f.x) + Hex(f.y) + Hex(f.z) + Hex(f.vx) + Hex(f.vy) + Hex(f.vz),
              Hex(p.x) + Hex(p.y) + Hex(p.z) + Hex(p.vx) + Hex(p.vy) + Hex(p.vz))
        << "body " << i;
  }
}

INSTANTIATE_TEST_SUITE_P(
    Values, EdgeRun,
    ::testing::Values(
        // Passes 2^1024 after about 60 steps.
        EdgeRunCase{"overflows_on_the_way", FromHex("0x8p-3"), Ldexp(3, 1021), Ldexp(3, 1021)},
        EdgeRunCase{"beyond_from_the_start", FromHex("0x8p-3"), Ldexp(3, 1022), 1},
        // Products by t leave bits below 2^-1074 from the first step.
        EdgeRunCase{"underflows_at_once", 0, Ldexp(1, -1020), Ldexp(-1, -1025)},
        EdgeRunCase{"tiny_constant", Ldexp(3, -1040), FromHex("-0x8p-3"), 0},
        EdgeRunCase{"infinite_velocity", 1, FromHex("-0x8p-3"), ExtendedInfinity()},
        // Passes 2^8192 after about 60 steps, inside a segment of steps.
        EdgeRunCase{"leaves_the_inline_range_on_the_way", FromHex("0x8p-3"), Ldexp(3, 8189),
                    Ldexp(3, 8189)},
        EdgeRunCase{"beyond_the_inline_range_from_the_start", FromHex("0x8p-3"), Ldexp(3, 8192), 1},
        // Pair terms below 2^-8192 in every step.
        EdgeRunCase{"constant_below_the_inline_range", Ldexp(3, -8200), FromHex("-0x8p-3"), 0}));

#if !defined(QUORVANE_PORTABLE_EXTENDED)
// A program may have the x87 unit trap on underflow; the stepping then
// underflows only where the rule does (here nowhere: the values are tiny for
// doubles, not for extended reals).
TEST(AdvanceUntil, UnmaskedUnderflowDoesNotTrapWhereTheRuleDoesNot) {
  BodySystem start = Line();
  start.bodies[0].x = Ldexp(1, -1020);
  start.bodies[0].vx = Ldexp(-1, -1025);
  BodySystem fast = start;
  BodySystem plain = start;
  RunTrace fast_trace;
  RunTrace plain_trace;
  feclearexcept(FE_ALL_EXCEPT);
  const int previous = quorvane::testing::EnableTraps(FE_UNDERFLOW);
  ASSERT_NE(previous, -1);
  AdvanceUntil(fast, 0, 2, fast_trace);
  baseline::StraightforwardAdvance(plain, 0, 2, plain_trace);
  quorvane::testing::DisableTraps(FE_UNDERFLOW);
  EXPECT_EQ(Hex(fast.bodies[0].x), Hex(plain.bodies[0].x));
  EXPECT_EQ(fast_trace.steps, plain_trace.steps);
}
#endif

// An observer with an interval sees exactly the steps N, 2N, ... of the run it
// would see every step of, and neither changes the run by a bit.
TEST(AdvanceUntil, ObserverSeesEveryNthCompleteStep) {
  const BodySystem start = Drawn(4);
  const Extended g = FromHex("9.8");
  BodySystem alone = start;
  RunTrace alone_trace;
  AdvanceUntil(alone, g, 1, alone_trace);
  for (const std::int64_t interval : {1, 7, 33, 1000, 5000}) {
    SCOPED_TRACE(interval);
    BodySystem every = start;
    BodySystem observed = start;
    RunTrace every_trace;
    RunTrace observed_trace;
    StepLog all;
    StepLog nth;
    AdvanceUntil(every, g, 1, every_trace, &all);
    AdvanceUntil(observed, g, 1, observed_trace, &nth, interval);
    ASSERT_EQ(all.entries.size(), 1000u);
    std::vector<std::string> expected;
    for (std::int64_t step = interval; step <= 1000; step += interval) {
      expected.push_back(all.entries[static_cast<std::size_t>(step - 1)]);
    }
    EXPECT_EQ(nth.entries, expected);
    EXPECT_EQ(Hex(observed.bodies[2].vz), Hex(alone.bodies[2].vz));
    EXPECT_EQ(Hex(observed_trace.clock), Hex(alone_trace.clock));
  }
}

// One piece of a run taken in pieces: up to this end time, at most this many
// steps.
struct Piece {
  std::int32_t end_time;
  std::int64_t most_steps;
};

struct SplitCase {
  const char* name;
  std::int32_t end_time;  // of the run taken at once
  std::vector<Piece> pieces;
};
void PrintTo(const SplitCase& c, std::ostream* os) { *os << c.name; }

class Split : public ::testing::TestWithParam<SplitCase> {};

constexpr std::int64_t kAll = INT64_MAX;

// A run taken in pieces, each going on from where the last one stopped, is
// the run taken at once, bit for bit: split at end times, and at step counts
// on either side of the sizes where the stepping changes its way of stepping.
TEST_P(Split, GivesTheRunTakenAtOnce) {
  const Extended g = FromHex("0x9.ccccccccccccccdp+0");
  BodySystem whole = Drawn(2024);
  RunTrace whole_trace;
  ASSERT_EQ(AdvanceUntil(whole, g, GetParam().end_time, whole_trace), RunOutcome::Finished);

  BodySystem pieces = Drawn(2024);
  RunTrace trace;
  for (const Piece& piece : GetParam().pieces) {
    ASSERT_EQ(AdvanceFrom(pieces, g, piece.end_time, piece.most_steps, trace),
              RunOutcome::Finished);
  }
  EXPECT_EQ(Fingerprint(pieces, trace), Fingerprint(whole, whole_trace));
}

INSTANTIATE_TEST_SUITE_P(
    Pieces, Split,
    ::testing::Values(
        SplitCase{"one_and_one", 2, {{1, kAll}, {2, kAll}}},
        SplitCase{"three_three_and_four", 10, {{3, kAll}, {6, kAll}, {10, kAll}}},
        SplitCase{"odd_step_counts",
                  2,
                  {{2, 1}, {2, 31}, {2, 32}, {2, 33}, {2, 4095}, {2, 4096}, {2, 4097}, {2, kAll}}},
        // A piece that reaches its end time stops there, whatever it may take.
        SplitCase{"end_before_the_budget", 3, {{1, 5000}, {3, 1500}, {3, kAll}}}),
    [](const auto& info) { return info.param.name; });

// Bodies 1 and 2 drift together on x with no force between them (G = 0) and
// come closer than the collision distance after some 3,160 steps.
BodySystem Drifting() {
  BodySystem s = Line();
  s.bodies[1].x = kCollisionDistance * 3 / 2;
  s.bodies[1].vx = -kCollisionDistance / 10000;
  return s;
}

// Stopped one step or a few short of a collision, a run goes on to the same
// collision, in the same step, on the same axis and pair, with the same bits.
TEST(AdvanceFrom, GoesOnToTheSameCollision) {
  BodySystem whole = Drifting();
  RunTrace whole_trace;
  ASSERT_EQ(AdvanceUntil(whole, 0, 4, whole_trace), RunOutcome::Collided);
  const std::int64_t collision_step = whole_trace.steps;
  ASSERT_GT(collision_step, 3000);
  for (const std::int64_t before : {std::int64_t{1}, std::int64_t{33}, collision_step - 3000}) {
    SCOPED_TRACE(before);
    BodySystem pieces = Drifting();
    RunTrace trace;
    ASSERT_EQ(AdvanceFrom(pieces, 0, 4, collision_step - before, trace), RunOutcome::Finished);
    EXPECT_EQ(trace.steps, collision_step - before);
    ASSERT_EQ(AdvanceFrom(pieces, 0, 4, kAll, trace), RunOutcome::Collided);
    EXPECT_EQ(Fingerprint(pieces, trace), Fingerprint(whole, whole_trace));
  }
}

// A run under way takes no step once its clock has reached the end, and a
// collided run none at all; a new run takes at least one.
TEST(AdvanceFrom, TakesNoStepPastTheEndOrAfterACollision) {
  BodySystem system = Line();
  RunTrace trace;
  ASSERT_EQ(AdvanceFrom(system, 1, 0, kAll, trace), RunOutcome::Finished);
  EXPECT_EQ(trace.steps, 1);
  const std::string after_one = Fingerprint(system, trace);
  EXPECT_EQ(AdvanceFrom(system, 1, 0, kAll, trace), RunOutcome::Finished);
  EXPECT_EQ(AdvanceFrom(system, 1, 1, 0, trace), RunOutcome::Finished);
  EXPECT_EQ(Fingerprint(system, trace), after_one);

  BodySystem collided = Drifting();
  RunTrace collided_trace;
  ASSERT_EQ(AdvanceUntil(collided, 0, 4, collided_trace), RunOutcome::Collided);
  const std::string at_collision = Fingerprint(collided, collided_trace);
  EXPECT_EQ(AdvanceFrom(collided, 0, 10, kAll, collided_trace), RunOutcome::Collided);
  EXPECT_EQ(Fingerprint(collided, collided_trace), at_collision);
}

// The observer's interval counts the steps from the run's start, so a run
// that goes on from step 1005 shows step 1010 next, as the whole run would.
TEST(AdvanceFrom, ObserverCountsStepsFromTheRunsStart) {
  const Extended g = FromHex("9.8");
  BodySystem whole = Drawn(4);
  RunTrace whole_trace;
  StepLog whole_log;
  AdvanceUntil(whole, g, 2, whole_trace, &whole_log, 10);
  BodySystem pieces = Drawn(4);
  RunTrace trace;
  StepLog log;
  AdvanceFrom(pieces, g, 2, 1005, trace, &log, 10);
  AdvanceFrom(pieces, g, 2, kAll, trace, &log, 10);
  EXPECT_EQ(log.entries, whole_log.entries);
}

// The clock of a step, reckoned without the steps, is the clock that the
// steps make: for every step of the first hundred thousand, and around every
// step where the clock enters a new binade (where the reckoning changes its
// increment), up to the largest step count.
TEST(ClockAtStep, IsTheClockTheStepsMake) {
  Extended clock = 0;
  for (std::int64_t step = 0; step <= 100000; ++step) {
    ASSERT_EQ(Hex(ClockAtStep(step)), Hex(clock)) << step;
    clock = clock + kClockStep;
  }
  // The steps that take the clock into each binade (2^-8 to 2^53), found by
  // bisection on ClockAtStep, each checked against 200 steps taken from 100
  // before it; the last step count's clock too.
  for (int binade = -8; binade <= 53; ++binade) {
    SCOPED_TRACE(binade);
    const Extended bound = Ldexp(Extended{1}, binade);
    std::int64_t low = 0;
    std::int64_t high = INT64_MAX;
    if (!(ClockAtStep(high) >= bound)) {
      continue;
    }
    while (high - low > 1) {
      const std::int64_t middle = low + (high - low) / 2;
      (ClockAtStep(middle) >= bound ? high : low) = middle;
    }
    const std::int64_t first = std::max<std::int64_t>(high - 100, 0);
    Extended stepped = ClockAtStep(first);
    for (std::int64_t step = first; step < first + 200 && step >= 0; ++step) {
      ASSERT_EQ(Hex(ClockAtStep(step)), Hex(stepped)) << step;
      stepped = stepped + kClockStep;
    }
  }
  Extended last = ClockAtStep(INT64_MAX - 5000);
  for (int i = 0; i < 5000; ++i) {
    last = last + kClockStep;
  }
  EXPECT_EQ(Hex(ClockAtStep(INT64_MAX)), Hex(last));
}

// The clocks the runs of the window's end times end with are those steps'.
TEST(ClockAtStep, GivesTheClocksOfWholeRuns) {
  for (const std::int32_t end_time : {1, 2, 10}) {
    BodySystem s = Line();
    RunTrace trace;
    AdvanceUntil(s, 0, end_time, trace);
    EXPECT_EQ(Hex(ClockAtStep(trace.steps)), Hex(trace.clock));
  }
}

// The step count stops at the largest int64: a run that stands there takes
// no step, and one just before it takes only the steps up to it.
TEST(AdvanceFrom, NeverPassesTheLargestStepCount) {
  for (const std::int64_t from : {INT64_MAX, INT64_MAX - 5}) {
    SCOPED_TRACE(from);
    BodySystem system = Line();
    RunTrace trace{from, ClockAtStep(from), std::nullopt};
    EXPECT_EQ(AdvanceFrom(system, 1, ExtendedInfinity(), kAll, trace), RunOutcome::Finished);
    EXPECT_EQ(trace.steps, INT64_MAX);
    EXPECT_EQ(Hex(trace.clock), Hex(ClockAtStep(INT64_MAX)));
  }
}

}  // namespace
}  // namespace quorvane
