#pragma once

#include <array>
#include <concepts>
#include <cstdint>

#include "simulation/extended.h"

namespace quorvane {

// One body: position and velocity on the three axes. Every body has mass 1.
struct BodyState {
  Extended x = 0;
  Extended y = 0;
  Extended z = 0;
  Extended vx = 0;
  Extended vy = 0;
  Extended vz = 0;
};

// Bodies 1, 2 and 3 of a run, in that order (bodies[0] is body 1).
struct BodySystem {
  std::array<BodyState, 3> bodies;
};

// A source of draws for the initial state: RandomSource, or a scripted one.
template <class Source>
concept DrawSource = requires(Source& source, std::uint32_t bound) {
  { source.NextInt(bound) } -> std::convertible_to<std::uint32_t>;
  { source.NextReal() } -> std::convertible_to<Extended>;
};

// Draws a fresh system from `source`, which the caller has already seeded.
//
// Each attempt makes 18 integer draws below 65535 and takes them as nine pairs
// (first minus second, -65534..65534), assigned in draw order to x of bodies
// 1, 2, 3, then y of bodies 1, 2, 3, then z. The attempt is rejected as a
// whole at the first equal pair, tested in the order x12, x23, x31, y12, y23,
// y31, z12, z23, z31, and a new attempt draws 18 more; positions may coincide
// across axes. After the accepted attempt, 9 real draws divided by 65535 (one
// rounded division each) give vx of bodies 1, 2, 3, then vy, then vz.
template <DrawSource Source>
BodySystem GenerateInitialState(Source& source) {
  constexpr std::uint32_t kPositionBound = 65535;
  constexpr Extended kVelocityDivisor = 65535;
  BodySystem system;
  auto& [b1, b2, b3] = system.bodies;
  Extended* const positions[9] = {&b1.x, &b2.x, &b3.x, &b1.y, &b2.y, &b3.y, &b1.z, &b2.z, &b3.z};
  Extended* const velocities[9] = {&b1.vx, &b2.vx, &b3.vx, &b1.vy, &b2.vy,
                                   &b3.vy, &b1.vz, &b2.vz, &b3.vz};
  bool accepted = false;
  while (!accepted) {
    for (Extended* position : positions) {
      const std::int64_t first = source.NextInt(kPositionBound);
      const std::int64_t second = source.NextInt(kPositionBound);
      *position = static_cast<Extended>(first - second);
    }
    accepted = true;
    for (int axis = 0; axis < 3 && accepted; ++axis) {
      const Extended p1 = *positions[3 * axis];
      const Extended p2 = *positions[3 * axis + 1];
      const Extended p3 = *positions[3 * axis + 2];
      accepted = p1 != p2 && p2 != p3 && p3 != p1;
    }
  }
  for (Extended* velocity : velocities) {
    *velocity = static_cast<Extended>(source.NextReal()) / kVelocityDivisor;
  }
  return system;
}

}  // namespace quorvane
