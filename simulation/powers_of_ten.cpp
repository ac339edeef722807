/*
 * Provides extended approximations of powers of ten from three constant tables, and scales a value
 * by 10^k by splitting |k| into up to three table factors. kUnits covers 10^0 to 10^31,
 * kThirtyTwos covers 10^32 to 10^480 in steps of 32, and kFiveTwelves covers 10^512 to 10^4608 in
 * steps of 512. PowerOfTen chooses a table by the range of j. ScaleByPowerOfTen breaks |k| into
 * one factor from each table, reads each through PowerOfTen, and multiplies or divides v by it in
 * turn.
 */
#include "simulation/powers_of_ten.h"

#include <array>
#include <cassert>

namespace quorvane {
namespace {

// The extended values nearest to the powers of ten, rounded to nearest with
// ties to even from the exact integers (tools/powers_of_ten.py recomputes them).
constexpr std::array<Extended, 32> kUnits = {MakeExtended(0x1, 0),
                                             MakeExtended(0xa, 0),
                                             MakeExtended(0x64, 0),
                                             MakeExtended(0x3e8, 0),
                                             MakeExtended(0x2710, 0),
                                             MakeExtended(0x186a0, 0),
                                             MakeExtended(0xf4240, 0),
                                             MakeExtended(0x989680, 0),
                                             MakeExtended(0x5f5e100, 0),
                                             MakeExtended(0x3b9aca00, 0),
                                             MakeExtended(0x2540be400, 0),
                                             MakeExtended(0x174876e800, 0),
                                             MakeExtended(0xe8d4a51000, 0),
                                             MakeExtended(0x9184e72a000, 0),
                                             MakeExtended(0x5af3107a4000, 0),
                                             MakeExtended(0x38d7ea4c68000, 0),
                                             MakeExtended(0x2386f26fc10000, 0),
                                             MakeExtended(0x16345785d8a0000, 0),
                                             MakeExtended(0xde0b6b3a7640000, 0),
                                             MakeExtended(0x8ac7230489e80000, 0),
                                             MakeExtended(0xad78ebc5ac620000, 3),
                                             MakeExtended(0xd8d726b7177a8000, 6),
                                             MakeExtended(0x878678326eac9000, 10),
                                             MakeExtended(0xa968163f0a57b400, 13),
                                             MakeExtended(0xd3c21bcecceda100, 16),
                                             MakeExtended(0x84595161401484a0, 20),
                                             MakeExtended(0xa56fa5b99019a5c8, 23),
                                             MakeExtended(0xcecb8f27f4200f3a, 26),
                                             MakeExtended(0x813f3978f8940984, 30),
                                             MakeExtended(0xa18f07d736b90be5, 33),
                                             MakeExtended(0xc9f2c9cd04674edf, 36),
                                             MakeExtended(0xfc6f7c4045812296, 39)};

// 10^(32 m) for m = 1..15.
constexpr std::array<Extended, 15> kThirtyTwos = {
    MakeExtended(0x9dc5ada82b70b59e, 43),   MakeExtended(0xc2781f49ffcfa6d5, 149),
    MakeExtended(0xefb3ab16c59b14a3, 255),  MakeExtended(0x93ba47c980e98ce0, 362),
    MakeExtended(0xb616a12b7fe617aa, 468),  MakeExtended(0xe070f78d3927556b, 574),
    MakeExtended(0x8a5296ffe33cc930, 681),  MakeExtended(0xaa7eebfb9df9de8e, 787),
    MakeExtended(0xd226fc195c6a2f8c, 893),  MakeExtended(0x81842f29f2cce376, 1000),
    MakeExtended(0x9fa42700db900ad2, 1106), MakeExtended(0xc4c5e310aef8aa17, 1212),
    MakeExtended(0xf28a9c07e9b09c59, 1318), MakeExtended(0x957a4ae1ebf7f3d4, 1425),
    MakeExtended(0xb83ed8dc0795a262, 1531)};

// 10^(512 m) for m = 1..9.
constexpr std::array<Extended, 9> kFiveTwelves = {
    MakeExtended(0xe319a0aea60e91c7, 1637),  MakeExtended(0xc976758681750c17, 3338),
    MakeExtended(0xb2b8353b3993a7e4, 5039),  MakeExtended(0x9e8b3b5dc53d5de5, 6740),
    MakeExtended(0x8ca554c020a1f0a6, 8441),  MakeExtended(0xf9895d25d88b5a8b, 10141),
    MakeExtended(0xdd5dc8a2bf27f3f8, 11842), MakeExtended(0xc46052028a20979b, 13543),
    MakeExtended(0xae3511626ed559f0, 15244)};

}  // namespace

Extended PowerOfTen(int j) {
  // The three ranges select the table: below 32, j indexes kUnits directly; below 512, j must be a
  // multiple of 32, so j = 96 reads kThirtyTwos[2]; otherwise j must be a multiple of 512 with j /
  // 512 at most 9, so j = 1024 reads kFiveTwelves[1].
  if (j < 32) {
    assert(j >= 0);
    return kUnits[static_cast<std::size_t>(j)];
  }
  if (j < 512) {
    assert(j % 32 == 0);
    return kThirtyTwos[static_cast<std::size_t>(j / 32 - 1)];
  }
  assert(j % 512 == 0 && j / 512 <= 9);
  return kFiveTwelves[static_cast<std::size_t>(j / 512 - 1)];
}

Extended ScaleByPowerOfTen(Extended v, int k) {
  assert(k > -5120 && k < 5120);
  // k = 0 gives n = 0 and three zero factors, so v comes back unchanged; negative k divides by the
  // same factors rather than multiplying by reciprocals.
  const bool up = k > 0;
  const int n = up ? k : -k;
  // For n = 1000 the factors are 1000 % 32 = 8, 32 * (31 % 16) = 480 and 512 * 1 = 512, which sum
  // to 1000; n below 5120 keeps n / 512 at most 9, within kFiveTwelves.
  const int factors[3] = {n % 32, 32 * ((n / 32) % 16), 512 * (n / 512)};
  for (const int j : factors) {
    if (j == 0) {
      continue;
    }
    // The nonzero factors come in ascending order, each product or quotient rounded once, so the
    // result can differ from a single correct rounding of v * 10^k.
    const Extended p = PowerOfTen(j);
    v = up ? v * p : v / p;
  }
  return v;
}

}  // namespace quorvane
