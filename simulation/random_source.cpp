/*
 * Implements RandomSource's state step; every draw goes through the private Next.
 */
#include "simulation/random_source.h"

#include <cassert>
#include <chrono>

namespace quorvane {

void RandomSource::Reseed() {
  const auto ticks = std::chrono::steady_clock::now().time_since_epoch().count();
  // The cast keeps only the low 32 tick bits.
  state_ = static_cast<std::uint32_t>(ticks);
}

std::uint32_t RandomSource::Next() {
  state_ = state_ * 747796405U + 2891336453U;
  std::uint32_t word = ((state_ >> ((state_ >> 28U) + 4U)) ^ state_) * 277803737U;
  return word ^ (word >> 22U);
}

std::uint32_t RandomSource::NextInt(std::uint32_t bound) {
  assert(bound >= 1);
  // For bound = 6 and Next() = 2^31, the product shifted down gives 3.
  return static_cast<std::uint32_t>((static_cast<std::uint64_t>(Next()) * bound) >> 32U);
}

Extended RandomSource::NextReal() {
  static constexpr Extended kTwoToMinus32 = MakeExtended(1, -32);
  return static_cast<Extended>(Next()) * kTwoToMinus32;
}

}  // namespace quorvane
