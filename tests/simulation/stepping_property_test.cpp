// AdvanceUntil against the plainest loop of the stepping rule, bit for bit, over many
// random systems, constants and end times: outcome, trace and every coordinate.

#include <gtest/gtest.h>

#include <cmath>
#include <cstdint>
#include <limits>
#include <random>
#include <set>
#include <string>
#include <utility>

#include "simulation/random_source.h"
#include "simulation/stepping.h"
#include "tests/simulation/support/hex.h"
#include "tests/simulation/support/straightforward_loop.h"

namespace quorvane {
namespace {

using testing::FromHex;
using testing::Hex;

// Every bit of a system, as text.
std::string Bits(const BodySystem& system) {
  std::string text;
  for (const BodyState& b : system.bodies) {
    for (const Extended& v : {b.x, b.y, b.z, b.vx, b.vy, b.vz}) {
      text += Hex(v) + " ";
    }
  }
  return text;
}

std::string Describe(const RunOutcome outcome, const RunTrace& trace) {
  std::string text = outcome == RunOutcome::Finished ? "Finished" : "Collided";
  text += " steps " + std::to_string(trace.steps) + " clock " + Hex(trace.clock);
  if (trace.collision) {
    text += " axis " + std::to_string(trace.collision->axis) + " pair " +
            std::to_string(trace.collision->pair);
  }
  return text;
}

Extended& Position(BodySystem& s, int body, int axis) {
  BodyState& b = s.bodies[static_cast<std::size_t>(body)];
  return axis == 0 ? b.x : axis == 1 ? b.y : b.z;
}

Extended& Velocity(BodySystem& s, int body, int axis) {
  BodyState& b = s.bodies[static_cast<std::size_t>(body)];
  return axis == 0 ? b.vx : axis == 1 ? b.vy : b.vz;
}

class CaseSource {
 public:
  explicit CaseSource(std::uint64_t seed)
      : engine_(seed), random_(static_cast<std::uint32_t>(seed)) {}

  int Uniform(int low, int high) { return std::uniform_int_distribution<int>(low, high)(engine_); }
  Extended Real(Extended low, Extended high) {
    return low + (high - low) * static_cast<Extended>(engine_() >> 11) * MakeExtended(0x1, -53);
  }
  template <class T, std::size_t N>
  const T& Pick(const T (&values)[N]) {
    return values[static_cast<std::size_t>(Uniform(0, static_cast<int>(N) - 1))];
  }

  BodySystem Initial() { return GenerateInitialState(random_); }

  // Two bodies at about the collision distance on one axis, on either side of it.
  BodySystem CloseOnOneAxis() {
    BodySystem s = Initial();
    const Extended below = NextAfter(kCollisionDistance, Extended{0});
    const Extended above = NextAfter(kCollisionDistance, Extended{1});
    const Extended gaps[] = {
        0,     kCollisionDistance / 2, below,           kCollisionDistance,
        above, kCollisionDistance * 2, FromHex("1e-6"), MakeExtended(0x1, -16445)};
    const int axis = Uniform(0, 2);
    const int body = Uniform(0, 2);
    const int other = (body + Uniform(1, 2)) % 3;
    const Extended gap = Pick(gaps);
    // At 0 the gap is exact; next to a whole number it is rounded.
    if (Uniform(0, 1)) {
      Position(s, body, axis) = 0;
    }
    Position(s, other, axis) = Position(s, body, axis) + (Uniform(0, 1) ? gap : -gap);
    return s;
  }

  // Two bodies that drift towards each other slowly enough on one axis that one of
  // the collision tests catches them, at about step `n`, when the constant is zero or
  // tiny (any other pulls them off course: the third body accelerates the two by 2G
  // relative to each other).
  BodySystem Converging() {
    BodySystem s = Initial();
    const int axis = Uniform(0, 2);
    const int body = Uniform(0, 2);
    const int other = (body + Uniform(1, 2)) % 3;
    const Extended closing = Real(FromHex("1e-9"), FromHex("1e-8"));
    const Extended n = Uniform(1, 1500);
    Velocity(s, body, axis) = 0;
    Velocity(s, other, axis) = -closing;
    Position(s, other, axis) =
        Position(s, body, axis) + closing * FromHex("0.001") * n * (n + 1) / 2;
    return s;
  }

  // Anything: fractional positions of every size, velocities of either sign.
  BodySystem Wild() {
    BodySystem s;
    for (int body = 0; body < 3; ++body) {
      for (int axis = 0; axis < 3; ++axis) {
        Position(s, body, axis) = Ldexp(Real(-1, 1), Uniform(-10, 17));  // to about 10^5
        Velocity(s, body, axis) = Ldexp(Real(-1, 1), Uniform(-30, 3));   // to about 10
      }
    }
    return s;
  }

  // Two or three bodies on the same spot of one axis.
  BodySystem Coinciding() {
    BodySystem s = Initial();
    const int axis = Uniform(0, 2);
    Position(s, 1, axis) = Position(s, 0, axis);
    if (Uniform(0, 1)) {
      Position(s, 2, axis) = Position(s, 0, axis);
    }
    return s;
  }

 private:
  std::mt19937_64 engine_;
  RandomSource random_;
};

TEST(AdvanceUntilProperty, MatchesTheStraightforwardLoopBitForBit) {
  CaseSource source(20240611);
  const Extended tiny_constants[] = {0, -Extended{0}, std::numeric_limits<Extended>::denorm_min(),
                                     std::numeric_limits<Extended>::min(), FromHex("1e-30")};
  const Extended other_constants[] = {20, FromHex("9.8"), 1, -FromHex("9.8"), 1000};
  constexpr std::int32_t kLowest = std::numeric_limits<std::int32_t>::min();
  const std::int32_t end_times[] = {0, -1, kLowest, 1, 1, 2, 3};

  constexpr int kCases = 300;
  int finished = 0;
  int collided_in_first_step = 0;
  int collided_later = 0;
  std::set<std::pair<int, int>> collision_places;
  for (int i = 0; i < kCases; ++i) {
    BodySystem start;
    switch (i % 6) {
      case 0:
      case 1:
        start = source.Initial();
        break;
      case 2:
        start = source.CloseOnOneAxis();
        break;
      case 3:
        start = source.Converging();
        break;
      case 4:
        start = source.Wild();
        break;
      default:
        start = source.Coinciding();
        break;
    }
    const Extended g = i % 6 == 3 || i % 4 == 1 ? source.Pick(tiny_constants)
                       : i % 4 == 2             ? source.Pick(other_constants)
                                                : source.Real(0, 20);
    // A few full-length runs; most stay short to keep the test quick.
    const std::int32_t end_time = i % 80 == 7 ? 10 : source.Pick(end_times);

    BodySystem fast = start;
    BodySystem plain = start;
    RunTrace fast_trace;
    RunTrace plain_trace;
    const RunOutcome fast_outcome = AdvanceUntil(fast, g, end_time, fast_trace);
    const RunOutcome plain_outcome =
        baseline::StraightforwardAdvance(plain, g, end_time, plain_trace);
    const std::string context = "case " + std::to_string(i) + ", G " + Hex(g) + ", end time " +
                                std::to_string(end_time) + ", from " + Bits(start);
    ASSERT_EQ(Describe(fast_outcome, fast_trace), Describe(plain_outcome, plain_trace)) << context;
    ASSERT_EQ(Bits(fast), Bits(plain)) << context;

    if (plain_trace.collision) {
      (plain_trace.steps == 1 ? collided_in_first_step : collided_later) += 1;
      collision_places.insert({plain_trace.collision->axis, plain_trace.collision->pair});
    } else {
      ++finished;
    }
  }
  // The sample reaches every way a run can end.
  EXPECT_GT(finished, kCases / 4);
  EXPECT_GT(collided_in_first_step, 10);
  EXPECT_GT(collided_later, 10);
  EXPECT_EQ(collision_places.size(), 9u);
}

}  // namespace
}  // namespace quorvane
