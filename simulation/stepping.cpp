#include "simulation/stepping.h"

namespace quorvane {
namespace {

struct NoObserver {
  static constexpr bool kActive = false;
  void OnStep(const BodySystem& /*system*/, std::int64_t /*step*/, Extended /*clock*/) {}
};

// Calls the observer after every `interval`th step. The call is out of line
// and rare, so the values the stepping keeps in registers stay there between
// calls.
struct ForwardingObserver {
  static constexpr bool kActive = true;
  StepObserver* observer;
  std::int64_t interval;
  std::int64_t until_call = interval;
  void OnStep(const BodySystem& system, std::int64_t step, Extended clock) {
    if (--until_call == 0) [[unlikely]] {
      until_call = interval;
      observer->OnStep(system, step, clock);
    }
  }
};

template <class Observer>
RunOutcome Advance(BodySystem& system, const Extended g, const std::int32_t end_time,
                   RunTrace& trace, Observer observer) {
  auto& [b1, b2, b3] = system.bodies;
  Extended* const p[3][3] = {{&b1.x, &b2.x, &b3.x}, {&b1.y, &b2.y, &b3.y}, {&b1.z, &b2.z, &b3.z}};
  Extended* const u[3][3] = {
      {&b1.vx, &b2.vx, &b3.vx}, {&b1.vy, &b2.vy, &b3.vy}, {&b1.vz, &b2.vz, &b3.vz}};
  const Extended end = static_cast<Extended>(end_time);
  Extended t = 0;
  std::int64_t steps = 0;
  do {
    t = t + kClockStep;
    ++steps;
    for (int axis = 0; axis < 3; ++axis) {
      const Extended p1 = *p[axis][0];
      const Extended p2 = *p[axis][1];
      const Extended p3 = *p[axis][2];
      const Extended d12 = p1 - p2;
      const Extended d23 = p2 - p3;
      const Extended d31 = p3 - p1;
      const Extended distances[3] = {Abs(d12), Abs(d23), Abs(d31)};
      for (int pair = 0; pair < 3; ++pair) {
        if (distances[pair] < kCollisionDistance) {
          trace = RunTrace{steps, t, Collision{axis, pair}};
          return RunOutcome::Collided;
        }
      }
      const Extended t12 = ((distances[0] * g) / (d12 * d12)) * d12;
      const Extended t23 = ((distances[1] * g) / (d23 * d23)) * d23;
      const Extended t31 = ((distances[2] * g) / (d31 * d31)) * d31;
      const Extended a1 = t12 + t31;
      const Extended a2 = t12 + t23;
      const Extended a3 = t23 + t31;
      const Extended u1 = (a1 * t) + *u[axis][0];
      const Extended u2 = (a2 * t) + *u[axis][1];
      const Extended u3 = (a3 * t) + *u[axis][2];
      *u[axis][0] = u1;
      *u[axis][1] = u2;
      *u[axis][2] = u3;
      const Extended tt = t * t;
      // The halving is the product by 0.5: the same bits as a division by 2.
      *p[axis][0] = Halved(tt * a1) + ((u1 * t) + p1);
      *p[axis][1] = Halved(tt * a2) + ((u2 * t) + p2);
      *p[axis][2] = Halved(tt * a3) + ((u3 * t) + p3);
    }
    if constexpr (Observer::kActive) {
      observer.OnStep(system, steps, t);
    }
  } while (t < end);
  trace = RunTrace{steps, t, std::nullopt};
  return RunOutcome::Finished;
}

}  // namespace

RunOutcome AdvanceUntil(BodySystem& system, Extended g, std::int32_t end_time) {
  RunTrace trace;
  return Advance(system, g, end_time, trace, NoObserver{});
}

RunOutcome AdvanceUntil(BodySystem& system, Extended g, std::int32_t end_time, RunTrace& trace,
                        StepObserver* observer, std::int64_t observer_interval) {
  if (observer == nullptr) {
    return Advance(system, g, end_time, trace, NoObserver{});
  }
  return Advance(system, g, end_time, trace,
                 ForwardingObserver{observer, observer_interval < 1 ? 1 : observer_interval});
}

}  // namespace quorvane
