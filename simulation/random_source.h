#pragma once

#include <cstdint>

#include "simulation/extended.h"

namespace quorvane {

// The pseudo-random source of the runs' initial states.
//
// Algorithm: PCG's RXS-M-XS 32/32. The 32-bit state advances by the full-period
// linear congruential step state = state * 747796405 + 2891336453 (mod 2^32),
// and each draw returns the permuted output of the new state:
//   w = ((state >> ((state >> 28) + 4)) ^ state) * 277803737;  w ^= w >> 22.
// Every 32-bit state is valid (the step has period 2^32 and no fixed point),
// and the output passes the usual statistical batteries for its size. Each
// draw advances the state exactly once; integer and real draws share the
// sequence.
class RandomSource {
 public:
  explicit RandomSource(std::uint32_t seed = 0) : state_(seed) {}

  // Sets the state from the low 32 bits of the finest clock reading there is
  // (the steady clock's tick count).
  void Reseed();
  // Sets the state to `seed`: the same seed always gives the same draws.
  void Reseed(std::uint32_t seed) { state_ = seed; }

  // An integer in 0..bound-1 for bound >= 1: the top 32 bits of w * bound,
  // uniform to within bound / 2^32 (one state step per draw, no rejection).
  std::uint32_t NextInt(std::uint32_t bound);
  // w / 2^32: a multiple of 2^-32 in [0, 1), exact in extended.
  Extended NextReal();

  std::uint32_t state() const { return state_; }

 private:
  std::uint32_t Next();

  std::uint32_t state_;
};

}  // namespace quorvane
