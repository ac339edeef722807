#include "simulation/random_source.h"

#include <gtest/gtest.h>

#include <array>
#include <cmath>
#include <cstdint>
#include <ostream>
#include <string>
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
  RandomSource draws(0);
  const Extended first = draws.NextReal();
  EXPECT_TRUE(IsFinite(first));
  EXPECT_GE(first, 0);
  EXPECT_LT(first, 1);
  EXPECT_NE(draws.NextReal(), first);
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

// The first draws of two seeds, computed apart from this code from the
// algorithm that random_source.h states (a short script of its step and
// permutation): a wrong constant, shift or order of operations changes them.
// NextReal gives each word w as w / 2^32, NextInt(65535) as (w * 65535) >> 32.
struct FirstDraws {
  const char* name;
  std::uint32_t seed;
  std::array<std::uint32_t, 5> words;
  std::array<std::uint32_t, 5> below_65535;
};

const FirstDraws kFirstDraws[] = {
    {"Seed0",
     0,
     {0x07bb2fe2, 0x22b6b6bc, 0x3bf6e0b1, 0x572f7439, 0x86fc4ddc},
     {1979, 8886, 15350, 22319, 34555}},
    {"Seed42",
     42,
     {0x48f432ff, 0x465e7708, 0xa1decb48, 0x551c1810, 0x81252b05},
     {18675, 18014, 41438, 21787, 33060}},
};

void PrintTo(const FirstDraws& draws, std::ostream* os) { *os << draws.name; }

class PinnedDraws : public ::testing::TestWithParam<FirstDraws> {};

TEST_P(PinnedDraws, FirstDrawsAreTheDocumentedOnes) {
  RandomSource reals(GetParam().seed);
  RandomSource integers(GetParam().seed);
  for (std::size_t i = 0; i < GetParam().words.size(); ++i) {
    EXPECT_EQ(reals.NextReal() * MakeExtended(1, 32), static_cast<Extended>(GetParam().words[i]))
        << "draw " << i;
    EXPECT_EQ(integers.NextInt(65535), GetParam().below_65535[i]) << "draw " << i;
  }
}

INSTANTIATE_TEST_SUITE_P(Seeds, PinnedDraws, ::testing::ValuesIn(kFirstDraws),
                         [](const ::testing::TestParamInfo<FirstDraws>& info) {
                           return std::string(info.param.name);
                         });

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
