#include "simulation/random_source.h"

#include <gtest/gtest.h>

#include <array>
#include <cmath>
#include <vector>

namespace quorvane {
namespace {

TEST(RandomSource, SameSeedGivesSameDraws) {
  RandomSource a(42);
  RandomSource b(7);
  b.Reseed(42);
  for (int i = 0; i < 100; ++i) {
    EXPECT_EQ(a.NextInt(65535), b.NextInt(65535));
    EXPECT_EQ(a.NextReal(), b.NextReal());
  }
}

TEST(RandomSource, ZeroStateIsNoFixedPoint) {
  RandomSource source(0);
  source.NextInt(2);
  EXPECT_NE(source.state(), 0U);
  EXPECT_NE(RandomSource(0).NextReal(), RandomSource(0).NextReal() + 1);  // draws are finite
}

TEST(RandomSource, EachDrawTakesOneStep) {
  RandomSource ints(9);
  RandomSource reals(9);
  ints.NextInt(65535);
  reals.NextReal();
  EXPECT_EQ(ints.state(), reals.state());
}

TEST(RandomSource, RealsAreMultiplesOfTwoToMinus32InUnitInterval) {
  RandomSource source(123);
  for (int i = 0; i < 10000; ++i) {
    const Extended r = source.NextReal();
    ASSERT_GE(r, 0);
    ASSERT_LT(r, 1);
    const Extended scaled = r * MakeExtended(0x1, 32);
    // scaled is below 2^32: an integer exactly when rounding leaves it as it is.
    ASSERT_EQ(static_cast<Extended>(RoundToUint64(scaled)), scaled);
  }
}

// A loose check of uniformity: a chi-square over 16 bins of 160,000 draws
// with 15 degrees of freedom stays below 50 (p < 1e-5) for a sound generator.
TEST(RandomSource, IntegerDrawsAreRoughlyUniform) {
  RandomSource source(2024);
  std::array<int, 16> bins{};
  constexpr int kDraws = 160000;
  for (int i = 0; i < kDraws; ++i) {
    const std::uint32_t v = source.NextInt(65535);
    ASSERT_LT(v, 65535U);
    ++bins[v * 16 / 65535];
  }
  double chi_square = 0;
  for (const int count : bins) {
    const double expected = kDraws / 16.0;
    chi_square += (count - expected) * (count - expected) / expected;
  }
  EXPECT_LT(chi_square, 50);
}

TEST(RandomSource, ClockReseedsDiffer) {
  RandomSource a;
  RandomSource b;
  a.Reseed();
  std::uint32_t state = a.state();
  for (int i = 0; i < 100 && state == a.state(); ++i) {
    b.Reseed();
    state = b.state();
  }
  EXPECT_NE(state, a.state());
}

}  // namespace
}  // namespace quorvane
