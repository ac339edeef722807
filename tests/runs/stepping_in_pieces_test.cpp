#include "runs/stepping_in_pieces.h"

#include <gtest/gtest.h>

#include <cstdint>
#include <string>
#include <vector>

#include "runs/ensemble.h"
#include "tests/simulation/support/hex.h"
#include "tests/simulation/support/run_fingerprint.h"

namespace quorvane::runs {
namespace {

using quorvane::testing::Fingerprint;
using quorvane::testing::FromHex;
using quorvane::testing::Hex;
using quorvane::testing::StepLog;

// Taken in pieces of any size, with a look between them that does not stop,
// a run is the run of one AdvanceFrom, and its observer sees the same steps.
TEST(AdvanceInPieces, GivesTheRunOfOneCall) {
  const Extended g = FromHex("9.8");
  BodySystem whole = DrawInitialState(4);
  RunTrace whole_trace;
  StepLog whole_log;
  ASSERT_EQ(AdvanceFrom(whole, g, 3, INT64_MAX, whole_trace, &whole_log, 7), RunOutcome::Finished);
  for (const std::int64_t piece :
       {std::int64_t{1}, std::int64_t{33}, std::int64_t{2048}, kStepsPerPiece}) {
    SCOPED_TRACE(piece);
    BodySystem system = DrawInitialState(4);
    RunTrace trace;
    StepLog log;
    int looks = 0;
    const Pieces pieces{piece, [&looks] {
                          ++looks;
                          return false;
                        }};
    EXPECT_EQ(AdvanceInPieces(system, g, 3, INT64_MAX, trace, pieces, &log, 7),
              RunOutcome::Finished);
    EXPECT_EQ(Fingerprint(system, trace), Fingerprint(whole, whole_trace));
    EXPECT_EQ(log.entries, whole_log.entries);
    EXPECT_EQ(looks, (3000 + piece - 1) / piece - 1);
  }
}

// A stop between pieces leaves the run where a whole number of pieces left
// it, and it goes on from there to the same end.
TEST(AdvanceInPieces, StopsBetweenPiecesAndGoesOn) {
  const Extended g = FromHex("9.8");
  BodySystem whole = DrawInitialState(9);
  RunTrace whole_trace;
  AdvanceFrom(whole, g, 2, INT64_MAX, whole_trace);
  BodySystem system = DrawInitialState(9);
  RunTrace trace;
  int looks = 0;
  EXPECT_EQ(AdvanceInPieces(system, g, 2, INT64_MAX, trace,
                            Pieces{500, [&looks] { return ++looks == 3; }}),
            std::nullopt);
  EXPECT_EQ(trace.steps, 1500);
  EXPECT_EQ(AdvanceInPieces(system, g, 2, INT64_MAX, trace, Pieces{}), RunOutcome::Finished);
  EXPECT_EQ(Fingerprint(system, trace), Fingerprint(whole, whole_trace));
}

// Bodies on x at 0, 1 and 2 drifting apart at speeds far beyond any run from
// a window's state (G = 0): the square of the distance between bodies 1 and 3
// passes the format's largest value after some steps, and the step that
// squares it overflows, though every position stays finite.
BodySystem Flying(Extended speed) {
  BodySystem s;
  for (int i = 0; i < 3; ++i) {
    const Extended p = i;
    s.bodies[static_cast<std::size_t>(i)] = {p, p + 1, p + 2, speed * i, 0, 0};
  }
  return s;
}

// The first step whose arithmetic overflows, found as the plainest loop would:
// one step at a time, the distances squared as the step squares them and its
// values checked.
std::int64_t FirstOverflowingStep(BodySystem system, Extended g) {
  RunTrace trace;
  for (;;) {
    for (int pair = 0; pair < 3; ++pair) {
      const BodyState& a = system.bodies[static_cast<std::size_t>(PairBodies(pair)[0] - 1)];
      const BodyState& b = system.bodies[static_cast<std::size_t>(PairBodies(pair)[1] - 1)];
      for (const Extended d : {a.x - b.x, a.y - b.y, a.z - b.z}) {
        if (!IsFinite(d * d)) {
          return trace.steps + 1;
        }
      }
    }
    AdvanceFrom(system, g, ExtendedInfinity(), 1, trace);
    for (const BodyState& body : system.bodies) {
      for (const Extended v : {body.x, body.y, body.z, body.vx, body.vy, body.vz}) {
        if (!IsFinite(v)) {
          return trace.steps;
        }
      }
    }
  }
}

// A run whose arithmetic overflows ends Overflowed, standing at the step
// before the one that overflowed, bit for bit as the rule left it; the
// observer has seen no step beyond. Overflow is never a value.
TEST(AdvanceInPieces, EndsARunWhoseArithmeticOverflows) {
  for (const Extended g : {Extended{0}, FromHex("9.8")}) {
    SCOPED_TRACE(Hex(g));
    const BodySystem start = Flying(FromHex("1e2463"));
    const std::int64_t overflowing = FirstOverflowingStep(start, g);
    ASSERT_GT(overflowing, 1000);
    BodySystem expected = start;
    RunTrace expected_trace;
    AdvanceFrom(expected, g, ExtendedInfinity(), overflowing - 1, expected_trace);

    BodySystem system = start;
    RunTrace trace;
    StepLog log;
    EXPECT_EQ(AdvanceInPieces(system, g, 10, INT64_MAX, trace, Pieces{256, {}}, &log),
              RunOutcome::Overflowed);
    EXPECT_EQ(trace.steps, overflowing - 1);
    EXPECT_EQ(Fingerprint(system, trace), Fingerprint(expected, expected_trace));
    ASSERT_FALSE(log.entries.empty());
    EXPECT_EQ(log.entries.back().substr(0, log.entries.back().find(' ')),
              std::to_string(overflowing - 1));
  }
  EXPECT_EQ(OverflowText(1481),
            "the run's arithmetic overflows in step 1481 (a value beyond the largest of the "
            "extended format, about 1.19e+4932)");
}

// Values near the top of the format, where the run's first step overflows
// and the run would otherwise go on into NaN.
TEST(AdvanceInPieces, EndsAtOnceFromValuesNearTheTop) {
  BodySystem system = Flying(0);
  system.bodies[2].x = FromHex("1e4930");
  system.bodies[2].vx = FromHex("-1e4931");
  RunTrace trace;
  EXPECT_EQ(AdvanceInPieces(system, FromHex("9.8"), 10, INT64_MAX, trace, Pieces{}),
            RunOutcome::Overflowed);
  EXPECT_EQ(trace.steps, 0);
  EXPECT_EQ(Hex(system.bodies[2].x), Hex(FromHex("1e4930")));
}

}  // namespace
}  // namespace quorvane::runs
