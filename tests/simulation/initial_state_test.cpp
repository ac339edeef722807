/*
 * Tests GenerateInitialState with a scripted source that hands out preset integer and real draws
 * and counts them, and with a seeded RandomSource. The scripted cases fix the draw order. Each
 * coordinate takes two integer draws, first minus second, for x of the three bodies, then y, then
 * z. Nine real draws follow, and each becomes a velocity once divided by 65535. The acceptance
 * cases put one attempt before the accepted script, so only an equal coordinate between two bodies
 * on one axis costs a second 18-draw attempt.
 */
#include <gtest/gtest.h>

#include <cmath>
#include <cstdint>
#include <deque>
#include <vector>

#include "simulation/body_system.h"
#include "simulation/random_source.h"
#include "tests/simulation/support/hex.h"

namespace quorvane {
namespace {

using testing::Hex;

// Returns preset integer and real draws and counts what was drawn.
class ScriptedSource {
 public:
  ScriptedSource(std::vector<std::uint32_t> ints, std::vector<Extended> reals)
      : ints_(ints.begin(), ints.end()), reals_(reals.begin(), reals.end()) {}

  // Every integer draw must ask for bound 65535 and come before any real draw. The script must
  // hold as many values as the generator pops.
  std::uint32_t NextInt(std::uint32_t bound) {
    EXPECT_EQ(bound, 65535U);
    EXPECT_EQ(real_draws, 0) << "an integer draw after a real draw";
    ++int_draws;
    const std::uint32_t v = ints_.front();
    ints_.pop_front();
    return v;
  }
  Extended NextReal() {
    ++real_draws;
    const Extended v = reals_.front();
    reals_.pop_front();
    return v;
  }

  int int_draws = 0;
  int real_draws = 0;

 private:
  std::deque<std::uint32_t> ints_;
  std::deque<Extended> reals_;
};

// Consecutive pairs give the coordinates as differences: (10,4) gives x1 = 6, (0,65534) gives x2 =
// -65534 and (7,7) gives y1 = 0. No two bodies share a value on one axis, so this attempt is
// accepted.
const std::vector<std::uint32_t> kAccepted = {10, 4, 0,   65534, 65534, 0, 7, 7, 100,
                                              1,  1, 100, 3,     5,     5, 3, 0, 1};
// The k-th real is k times MakeExtended(0x1, -4), for k = 1..9, so each velocity below can be
// matched to its draw.
std::vector<Extended> Reals() {
  std::vector<Extended> reals;
  for (int k = 1; k <= 9; ++k) {
    reals.push_back(k * MakeExtended(0x1, -4));
  }
  return reals;
}

TEST(GenerateInitialState, AssignsPairsAndRealsInDrawOrder) {
  ScriptedSource source(kAccepted, Reals());
  const BodySystem s = GenerateInitialState(source);
  const auto& [b1, b2, b3] = s.bodies;
  EXPECT_EQ((std::vector<Extended>{b1.x, b2.x, b3.x}), (std::vector<Extended>{6, -65534, 65534}));
  EXPECT_EQ((std::vector<Extended>{b1.y, b2.y, b3.y}), (std::vector<Extended>{0, 99, -99}));
  EXPECT_EQ((std::vector<Extended>{b1.z, b2.z, b3.z}), (std::vector<Extended>{-2, 2, -1}));
  // The order is vx, vy, vz, each across bodies 1 to 3. This is the order in which the nine reals
  // are assigned.
  const std::vector<Extended> velocities = {b1.vx, b2.vx, b3.vx, b1.vy, b2.vy,
                                            b3.vy, b1.vz, b2.vz, b3.vz};
  for (int k = 0; k < 9; ++k) {
    // Hex comparison demands the exact bits of the real draw divided by 65535, not merely a close
    // value.
    EXPECT_EQ(Hex(velocities[static_cast<std::size_t>(k)]),
              Hex((k + 1) * MakeExtended(0x1, -4) / 65535))
        << "velocity " << k;
  }
  // One accepted attempt uses exactly 18 integer draws and the 9 real draws.
  EXPECT_EQ(source.int_draws, 18);
  EXPECT_EQ(source.real_draws, 9);
}

// An equal pair anywhere rejects the whole attempt; values may coincide
// across axes.
struct RejectionCase {
  const char* name;
  std::vector<std::uint32_t> first_attempt;
  int expected_int_draws;
};
void PrintTo(const RejectionCase& c, std::ostream* os) { *os << c.name; }

class Acceptance : public ::testing::TestWithParam<RejectionCase> {};

TEST_P(Acceptance, DrawsAgainOnlyAfterAnEqualPair) {
  // The first attempt is followed by kAccepted, so a rejection shows up as 36 integer draws while
  // the reals are still drawn only once.
  std::vector<std::uint32_t> ints = GetParam().first_attempt;
  ints.insert(ints.end(), kAccepted.begin(), kAccepted.end());
  ScriptedSource source(ints, Reals());
  const BodySystem s = GenerateInitialState(source);
  EXPECT_EQ(source.int_draws, GetParam().expected_int_draws);
  EXPECT_EQ(source.real_draws, 9);
  // Only after a rejection must the values come from kAccepted, whose x of body 1 is 10 - 4.
  if (GetParam().expected_int_draws == 36) {
    EXPECT_EQ(s.bodies[0].x, 6);  // the values of the second attempt
  }
}

INSTANTIATE_TEST_SUITE_P(
    Pairs, Acceptance,
    ::testing::Values(
        // x of bodies 1 and 2 equal (both 0).
        RejectionCase{"x12_equal", {5, 5, 9, 9, 1, 0, 0, 1, 0, 2, 0, 3, 0, 1, 0, 2, 0, 3}, 36},
        // Only z of bodies 3 and 1 equal: x and y are rejected with it.
        RejectionCase{"only_z31_equal", {0, 1, 0, 2, 0, 3, 0, 1, 0, 2, 0, 3, 9, 1, 0, 2, 9, 1}, 36},
        // body 1 x = body 1 y = body 2 z = 1: accepted at once.
        RejectionCase{
            "equal_across_axes", {1, 0, 0, 1, 0, 2, 1, 0, 0, 1, 0, 2, 0, 1, 1, 0, 0, 2}, 18}));

TEST(GenerateInitialState, ExtremeDrawsGiveExtremeValues) {
  // The pairs (0,65534) and (65534,0) give the extreme positions ±65534, and the patched pair
  // (5,3) keeps x3 = 2 distinct from them.
  std::vector<std::uint32_t> ints = {0, 65534, 65534, 0, 3, 3, 0, 1, 1, 0, 0, 2, 0, 1, 1, 0, 0, 2};
  ints[4] = 5;  // x3 = 5 - 3
  ScriptedSource source(ints,
                        {0, MakeExtended(0x1, -1), 1 - MakeExtended(0x1, -32), 0, 0, 0, 0, 0, 0});
  const BodySystem s = GenerateInitialState(source);
  EXPECT_EQ(s.bodies[0].x, -65534);
  EXPECT_EQ(s.bodies[1].x, 65534);
  EXPECT_EQ(Hex(s.bodies[0].vx), "0x0p+0");
  EXPECT_EQ(s.bodies[2].vx, 65537 * MakeExtended(0x1, -32));
}

TEST(GenerateInitialState, RandomSystemsSatisfyTheInvariants) {
  // The fixed seed makes the 200 systems the same on every run.
  RandomSource source(77);
  for (int run = 0; run < 200; ++run) {
    const BodySystem s = GenerateInitialState(source);
    for (const BodyState& b : s.bodies) {
      for (const Extended& p : {b.x, b.y, b.z}) {
        ASSERT_LE(Abs(p), 65534);
        // Only an integer survives rounding to uint64 and back unchanged.
        ASSERT_EQ(Abs(p), static_cast<Extended>(RoundToUint64(Abs(p))));  // an integer
      }
      for (const Extended& v : {b.vx, b.vy, b.vz}) {
        ASSERT_GE(v, 0);
        ASSERT_LE(v, 65537 * MakeExtended(0x1, -32));
      }
    }
  }
}

}  // namespace
}  // namespace quorvane
