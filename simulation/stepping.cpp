#include "simulation/stepping.h"

#include <algorithm>
#include <cstdint>

namespace quorvane {
namespace {

// Whether the collision test stops the step at `distance`.
template <class Real>
inline bool StopsStep(Real distance) {
  return distance < kCollisionDistance;
}

// One axis of a step at clock t, on the bodies' positions *p[i] and
// velocities *u[i] on that axis, in place, on Extended or on a faster real
// type of the backend with the same bits. Where a collision test stops it,
// calls collided(pair) and returns false (the positions and velocities are
// then as they were).
template <class Real, class OnCollision>
[[gnu::always_inline]] inline bool StepAxis(Real* const (&p)[3], Real* const (&u)[3], const Real g,
                                            const Real t, OnCollision collided) {
  const Real p1 = *p[0];
  const Real p2 = *p[1];
  const Real p3 = *p[2];
  const Real d12 = p1 - p2;
  const Real d23 = p2 - p3;
  const Real d31 = p3 - p1;
  const Real distances[3] = {Abs(d12), Abs(d23), Abs(d31)};
  for (int pair = 0; pair < 3; ++pair) {
    if (StopsStep(distances[pair])) {
      collided(pair);
      return false;
    }
  }
  const Real t12 = ((distances[0] * g) / (d12 * d12)) * d12;
  const Real t23 = ((distances[1] * g) / (d23 * d23)) * d23;
  const Real t31 = ((distances[2] * g) / (d31 * d31)) * d31;
  const Real a1 = t12 + t31;
  const Real a2 = t12 + t23;
  const Real a3 = t23 + t31;
  const Real u1 = (a1 * t) + *u[0];
  const Real u2 = (a2 * t) + *u[1];
  const Real u3 = (a3 * t) + *u[2];
  *u[0] = u1;
  *u[1] = u2;
  *u[2] = u3;
  const Real tt = t * t;
  // The halving is the product by 0.5: the same bits as a division by 2.
  *p[0] = Halved(tt * a1) + ((u1 * t) + p1);
  *p[1] = Halved(tt * a2) + ((u2 * t) + p2);
  *p[2] = Halved(tt * a3) + ((u3 * t) + p3);
  return true;
}

}  // namespace
}  // namespace quorvane

// The stepping backend, chosen by the build as extended.h chooses the number
// type's.
#if defined(QUORVANE_PORTABLE_EXTENDED)
#include "simulation/stepping_portable.inc"
#else
#include "simulation/stepping_x87.inc"
#endif

namespace quorvane {
namespace {

// The interface of both stepping backends, which define everything declared
// here (each file's contract says how it computes the steps).
//
// What the backend keeps for a run, made once per run by
// PrepareStepContext(g) and handed to every call below.
struct StepContext;
StepContext PrepareStepContext(Extended g);
// One clock step at clock t, on the bodies' positions *p[axis][i] and
// velocities *u[axis][i], in place: StepAxis for the axes x, y, z in turn,
// computed as the backend computes it fastest with exactly its bits. Returns
// whether the step was completed; when it was not, it has called
// collided(axis, pair) once, with the axis and pair that StepAxis on
// Extended reports, updated the axes before that one and left that axis and
// those after it as they were.
template <class OnCollision>
bool AdvanceStep(Extended* const (&p)[3][3], Extended* const (&u)[3][3], StepContext& context,
                 Extended t, OnCollision collided);
// Up to `budget` (at least 1) steps at once from clock t, each advancing t
// by kClockStep and then the axes as AdvanceStep does, ending early after a
// step that leaves t not below `end` or at a collision, or before a step
// that the backend leaves to AdvanceStep. Returns the steps begun, the
// colliding one included, and has then updated the positions, velocities
// and t exactly as those steps one by one would; `fired` is -1, or
// axis * 3 + pair of the collision. Returns 0 and changes nothing where the
// backend refuses to take these steps at once: the caller then takes them
// one by one.
std::int64_t AdvanceSteps(Extended* const (&p)[3][3], Extended* const (&u)[3][3],
                          const StepContext& context, Extended& t, Extended end,
                          std::int64_t budget, int& fired);

struct NoObserver {
  static std::int64_t StepsBeforeCall(std::int64_t most) { return most; }
  void AfterSteps(const BodySystem& /*system*/, std::int64_t /*step*/, Extended /*clock*/,
                  std::int64_t /*count*/) {}
};

// Calls the observer after every `interval`th step. The call is out of line
// and rare, so the values the stepping keeps in registers stay there between
// calls.
struct ForwardingObserver {
  ForwardingObserver(StepObserver* observer, std::int64_t interval, std::int64_t steps_taken)
      : observer(observer), interval(interval), until_call(interval - steps_taken % interval) {}
  StepObserver* observer;
  std::int64_t interval;
  std::int64_t until_call;
  // How many of at most `most` steps may run before the observer is due.
  std::int64_t StepsBeforeCall(std::int64_t most) const { return std::min(most, until_call); }
  // After `count` more steps (no more than StepsBeforeCall allowed), the last
  // of them `step`.
  void AfterSteps(const BodySystem& system, std::int64_t step, Extended clock, std::int64_t count) {
    until_call -= count;
    if (until_call == 0) [[unlikely]] {
      until_call = interval;
      observer->OnStep(system, step, clock);
    }
  }
};

// The most steps the backend takes at once (AdvanceSteps), and the fewest
// worth taking so: below that, preparing the steps costs more than it saves,
// and the steps go one by one.
constexpr std::int64_t kMostStepsAtOnce = 4096;
constexpr std::int64_t kFewestStepsAtOnce = 32;

template <class Observer>
RunOutcome Advance(BodySystem& system, const Extended g, const Extended end,
                   const std::int64_t most_steps, RunTrace& trace, Observer observer) {
  if (trace.collision) {
    return RunOutcome::Collided;
  }
  // The count of steps stops at the largest int64 rather than overflow.
  const std::int64_t room = INT64_MAX - std::max<std::int64_t>(trace.steps, 0);
  if (most_steps <= 0 || room == 0 || (trace.steps > 0 && !(trace.clock < end))) {
    return RunOutcome::Finished;
  }
  auto& [b1, b2, b3] = system.bodies;
  Extended* const p[3][3] = {{&b1.x, &b2.x, &b3.x}, {&b1.y, &b2.y, &b3.y}, {&b1.z, &b2.z, &b3.z}};
  Extended* const u[3][3] = {
      {&b1.vx, &b2.vx, &b3.vx}, {&b1.vy, &b2.vy, &b3.vy}, {&b1.vz, &b2.vz, &b3.vz}};
  StepContext context = PrepareStepContext(g);
  Extended t = trace.clock;
  std::int64_t steps = trace.steps;
  std::int64_t left = std::min(most_steps, room);
  for (;;) {
    const std::int64_t budget = observer.StepsBeforeCall(std::min(kMostStepsAtOnce, left));
    int fired = -1;
    const std::int64_t taken =
        budget >= kFewestStepsAtOnce ? AdvanceSteps(p, u, context, t, end, budget, fired) : 0;
    if (taken > 0) {
      steps += taken;
      left -= taken;
      if (fired >= 0) {
        trace = RunTrace{steps, t, Collision{fired / 3, fired % 3}};
        return RunOutcome::Collided;
      }
      observer.AfterSteps(system, steps, t, taken);
    } else {
      for (std::int64_t i = 0; i < budget; ++i) {
        t = t + kClockStep;
        ++steps;
        --left;
        const auto collided = [&trace, steps, t](int axis, int pair) {
          trace = RunTrace{steps, t, Collision{axis, pair}};
        };
        if (!AdvanceStep(p, u, context, t, collided)) {
          return RunOutcome::Collided;
        }
        observer.AfterSteps(system, steps, t, 1);
        if (!(t < end)) {
          break;
        }
      }
    }
    if (!(t < end) || left == 0) {
      break;
    }
  }
  trace = RunTrace{steps, t, std::nullopt};
  return RunOutcome::Finished;
}

// The end time as the clock value that ends a run.
Extended EndClock(std::int32_t end_time) { return static_cast<Extended>(end_time); }

// No run takes more steps than this (its clock would be far beyond any end).
constexpr std::int64_t kUnlimitedSteps = INT64_MAX;

// From this clock on (step 4) no addition of kClockStep rounds a tie (see
// ClockAtStep); below it one may, and the first steps are taken one by one.
constexpr Extended kFirstTieFreeClock = MakeExtended(1, -8);

}  // namespace

Extended ClockAtStep(std::int64_t steps) {
  Extended clock = 0;
  std::int64_t left = steps;
  for (; left > 0 && clock < kFirstTieFreeClock; --left) {
    clock = clock + kClockStep;
  }
  // kClockStep is H * 2^-73, H its 64-bit significand. In the binade of the
  // clock every value is a multiple M of its lowest bit u = 2^e (M of 64
  // bits), so clock + kClockStep = (M + H * 2^(-73 - e)) * u, which rounds to
  // (M + R) * u with R = H * 2^(-73 - e) rounded to nearest, while M + R
  // stays below 2^64. From 2^-8 on, -73 - e <= -2 and H is odd: the bits
  // shifted out are never exactly one half, so R is the same for every step
  // of the binade and no tie's parity comes in. The step that leaves the
  // binade is taken as the run takes it.
  const std::uint64_t h = Decompose(kClockStep).significand;
  while (left > 0) {
    const ExtendedFields fields = Decompose(clock);
    const int lowest = LowestBitExponent(fields.biased_exponent);
    const int shift = lowest + 73;  // R = h / 2^shift, rounded; shift >= 2
    const std::uint64_t increment = shift >= 64
                                        ? (shift == 64 && h > (std::uint64_t{1} << 63) ? 1 : 0)
                                        : (h >> shift) + ((h >> (shift - 1)) & 1);
    if (increment == 0) {
      return clock;  // kClockStep is below half the lowest bit: the clock stays
    }
    const std::uint64_t in_binade = (UINT64_MAX - fields.significand) / increment;
    const std::uint64_t taken =
        std::min<std::uint64_t>(in_binade, static_cast<std::uint64_t>(left));
    clock = Ldexp(static_cast<Extended>(fields.significand + taken * increment), lowest);
    left -= static_cast<std::int64_t>(taken);
    if (left > 0) {
      clock = clock + kClockStep;
      --left;
    }
  }
  return clock;
}

RunOutcome AdvanceUntil(BodySystem& system, Extended g, std::int32_t end_time) {
  RunTrace trace;
  return Advance(system, g, EndClock(end_time), kUnlimitedSteps, trace, NoObserver{});
}

RunOutcome AdvanceUntil(BodySystem& system, Extended g, std::int32_t end_time, RunTrace& trace,
                        StepObserver* observer, std::int64_t observer_interval) {
  trace = RunTrace{};
  return AdvanceFrom(system, g, EndClock(end_time), kUnlimitedSteps, trace, observer,
                     observer_interval);
}

RunOutcome AdvanceFrom(BodySystem& system, Extended g, Extended end_clock, std::int64_t most_steps,
                       RunTrace& trace, StepObserver* observer, std::int64_t observer_interval) {
  if (observer == nullptr) {
    return Advance(system, g, end_clock, most_steps, trace, NoObserver{});
  }
  return Advance(
      system, g, end_clock, most_steps, trace,
      ForwardingObserver{observer, observer_interval < 1 ? 1 : observer_interval, trace.steps});
}

}  // namespace quorvane
