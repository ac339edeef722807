/*
 * Advances three bodies one clock step at a time, one axis after another. For each axis it reads
 * the positions and speeds, stops if a pair is too close, and otherwise updates the speeds, then
 * the positions, and writes them back; trace records the steps, the clock and any collision.
 */
#include "tests/simulation/support/straightforward_loop.h"

#include <cmath>

namespace quorvane::baseline {

RunOutcome StraightforwardAdvance(BodySystem& system, Extended g, std::int32_t end_time,
                                  RunTrace& trace) {
  const Extended mass = 1;
  const Extended divisor = 2;
  Extended t = 0;
  std::int64_t steps = 0;
  while (true) {
    t = t + kClockStep;
    ++steps;
    for (int axis = 0; axis < 3; ++axis) {
      Extended p[3];
      Extended u[3];
      for (int i = 0; i < 3; ++i) {
        BodyState& body = system.bodies[static_cast<std::size_t>(i)];
        p[i] = axis == 0 ? body.x : axis == 1 ? body.y : body.z;
        u[i] = axis == 0 ? body.vx : axis == 1 ? body.vy : body.vz;
      }
      for (int pair = 0; pair < 3; ++pair) {
        if (Abs(p[pair] - p[(pair + 1) % 3]) < kCollisionDistance) {
          // Axes before this one are already written back for this step when a later axis
          // collides.
          trace = RunTrace{steps, t, Collision{axis, pair}};
          return RunOutcome::Collided;
        }
      }
      Extended term[3];
      for (int pair = 0; pair < 3; ++pair) {
        const Extended d = p[pair] - p[(pair + 1) % 3];
        // a/b·d has size g whatever the distance: d=2 and g=1 give 2/4·2 = 1.
        const Extended a = Abs(d) * ((g * mass) * mass);
        const Extended b = d * d;
        term[pair] = (a / b) * d;
      }
      // Each body sums the terms of the two pairs it belongs to: body 0 is in pairs 0 and 2, body
      // 1 in pairs 0 and 1, and body 2 in pairs 1 and 2.
      const Extended acceleration[3] = {(term[0] + term[2]) / mass, (term[0] + term[1]) / mass,
                                        (term[1] + term[2]) / mass};
      for (int i = 0; i < 3; ++i) {
        u[i] = (acceleration[i] * t) + u[i];
      }
      for (int i = 0; i < 3; ++i) {
        p[i] = (((t * t) * acceleration[i]) / divisor) + ((u[i] * t) + p[i]);
      }
      for (int i = 0; i < 3; ++i) {
        BodyState& body = system.bodies[static_cast<std::size_t>(i)];
        (axis == 0 ? body.x : axis == 1 ? body.y : body.z) = p[i];
        (axis == 0 ? body.vx : axis == 1 ? body.vy : body.vz) = u[i];
      }
    }
    // The end is checked after the step, so at least one step always runs. A NaN clock also ends
    // the run.
    if (!(t < static_cast<Extended>(end_time))) {
      trace = RunTrace{steps, t, std::nullopt};
      return RunOutcome::Finished;
    }
  }
}

}  // namespace quorvane::baseline
