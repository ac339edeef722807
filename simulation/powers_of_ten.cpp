#include "simulation/powers_of_ten.h"

#include <array>
#include <cassert>

namespace quorvane {
namespace {

// The extended values nearest to the powers of ten, rounded to nearest with
// ties to even from the exact integers (tools/powers_of_ten.py recomputes them).
constexpr std::array<Extended, 32> kUnits = {0x1p0L,
                                             0xap0L,
                                             0x64p0L,
                                             0x3e8p0L,
                                             0x2710p0L,
                                             0x186a0p0L,
                                             0xf4240p0L,
                                             0x989680p0L,
                                             0x5f5e100p0L,
                                             0x3b9aca00p0L,
                                             0x2540be400p0L,
                                             0x174876e800p0L,
                                             0xe8d4a51000p0L,
                                             0x9184e72a000p0L,
                                             0x5af3107a4000p0L,
                                             0x38d7ea4c68000p0L,
                                             0x2386f26fc10000p0L,
                                             0x16345785d8a0000p0L,
                                             0xde0b6b3a7640000p0L,
                                             0x8ac7230489e80000p0L,
                                             0xad78ebc5ac620000p3L,
                                             0xd8d726b7177a8000p6L,
                                             0x878678326eac9000p10L,
                                             0xa968163f0a57b400p13L,
                                             0xd3c21bcecceda100p16L,
                                             0x84595161401484a0p20L,
                                             0xa56fa5b99019a5c8p23L,
                                             0xcecb8f27f4200f3ap26L,
                                             0x813f3978f8940984p30L,
                                             0xa18f07d736b90be5p33L,
                                             0xc9f2c9cd04674edfp36L,
                                             0xfc6f7c4045812296p39L};

// 10^(32 m) for m = 1..15.
constexpr std::array<Extended, 15> kThirtyTwos = {
    0x9dc5ada82b70b59ep43L,   0xc2781f49ffcfa6d5p149L,  0xefb3ab16c59b14a3p255L,
    0x93ba47c980e98ce0p362L,  0xb616a12b7fe617aap468L,  0xe070f78d3927556bp574L,
    0x8a5296ffe33cc930p681L,  0xaa7eebfb9df9de8ep787L,  0xd226fc195c6a2f8cp893L,
    0x81842f29f2cce376p1000L, 0x9fa42700db900ad2p1106L, 0xc4c5e310aef8aa17p1212L,
    0xf28a9c07e9b09c59p1318L, 0x957a4ae1ebf7f3d4p1425L, 0xb83ed8dc0795a262p1531L};

// 10^(512 m) for m = 1..9.
constexpr std::array<Extended, 9> kFiveTwelves = {
    0xe319a0aea60e91c7p1637L,  0xc976758681750c17p3338L,  0xb2b8353b3993a7e4p5039L,
    0x9e8b3b5dc53d5de5p6740L,  0x8ca554c020a1f0a6p8441L,  0xf9895d25d88b5a8bp10141L,
    0xdd5dc8a2bf27f3f8p11842L, 0xc46052028a20979bp13543L, 0xae3511626ed559f0p15244L};

}  // namespace

Extended PowerOfTen(int j) {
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
  const bool up = k > 0;
  const int n = up ? k : -k;
  const int factors[3] = {n % 32, 32 * ((n / 32) % 16), 512 * (n / 512)};
  for (const int j : factors) {
    if (j == 0) {
      continue;
    }
    const Extended p = PowerOfTen(j);
    v = up ? v * p : v / p;
  }
  return v;
}

}  // namespace quorvane
