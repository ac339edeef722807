#pragma once

#include <array>
#include <cstdint>
#include <optional>
#include <string_view>

#include "simulation/body_system.h"
#include "simulation/extended.h"

namespace quorvane {

// The extended value nearest to 0.001, slightly below it.
inline constexpr Extended kClockStep = MakeExtended(0x83126e978d4fdf3b, -73);
// The extended value nearest to 0.00000001.
inline constexpr Extended kCollisionDistance = MakeExtended(0xabcc77118461cefd, -90);

// How a run ended. The core's stepping ends a run Finished or Collided; a run
// whose arithmetic overflows is ended Overflowed by the run library's stepping
// (runs/stepping_in_pieces.h), which watches for it.
enum class RunOutcome { Finished, Collided, Overflowed };

// The outcome's name: "finished", "collided" or "overflowed".
constexpr std::string_view OutcomeName(RunOutcome outcome) {
  constexpr std::string_view kNames[3] = {"finished", "collided", "overflowed"};
  return kNames[static_cast<int>(outcome)];
}

// Which test stopped a collided run: the axis (0 = x, 1 = y, 2 = z) and the
// pair, 0 for bodies (1, 2), 1 for (2, 3), 2 for (3, 1).
struct Collision {
  int axis = 0;
  int pair = 0;
};

// The name of axis 0, 1 or 2: "x", "y" or "z".
constexpr std::string_view AxisName(int axis) {
  constexpr std::string_view kNames[3] = {"x", "y", "z"};
  return kNames[axis];
}

// The bodies (numbered from 1) of pair 0, 1 or 2: (1, 2), (2, 3) or (3, 1).
constexpr std::array<int, 2> PairBodies(int pair) {
  constexpr std::array<int, 2> kBodies[3] = {{1, 2}, {2, 3}, {3, 1}};
  return kBodies[pair];
}

// What a call of AdvanceUntil did: the steps begun (the colliding one
// included), the clock at the end, and the collision if there was one.
struct RunTrace {
  std::int64_t steps = 0;
  Extended clock = 0;
  std::optional<Collision> collision;
};

// Receives the system after every complete step, or after every Nth one
// (steps N, 2N, ...) when AdvanceUntil is given an interval N.
class StepObserver {
 public:
  virtual ~StepObserver() = default;
  virtual void OnStep(const BodySystem& system, std::int64_t step, Extended clock) = 0;
};

// Advances `system` in place in clock steps of kClockStep until the clock t
// reaches `end_time`, or stops at the first collision.
//
// A step: t += kClockStep; then for each axis x, y, z on its own, with p1..p3
// the bodies' positions and u1..u3 their velocities on that axis:
//   1. collision test on the positions before the axis is updated:
//      |p1 - p2|, |p2 - p3|, |p3 - p1| in this order; the first that is
//      strictly below kCollisionDistance returns Collided at once;
//   2. pair terms for (1,2), (2,3), (3,1): d = pi - pj,
//      Tij = ((|d| * ((G * 1) * 1)) / (d * d)) * d  (masses 1);
//   3. accelerations a1 = (T12 + T31) / 1, a2 = (T12 + T23) / 1,
//      a3 = (T23 + T31) / 1;
//   4. velocities ui = (ai * t) + ui, bodies 1, 2, 3;
//   5. positions pi = (((t * t) * ai) / 2) + ((ui * t) + pi).
// The loop ends when t is no longer below end_time (at least one step runs).
//
// Every operation is one extended operation rounded to nearest, in exactly
// this order: fusing, reordering or re-associating any of them changes the
// last bits of the result. The only rewrites are exact identities (a product
// or quotient by 1 dropped, a halving written as a product by 0.5), which
// leave every bit as it is. On Collided the system stands as at the failing
// test: the clock has advanced, the axes before the failing one are updated,
// the failing axis and those after it are not. Allocates nothing.
//
// `observer`, when given, sees the system after every `observer_interval`th
// complete step (at least 1); between its calls the stepping does nothing for
// it, so an observer that wants few steps costs the run almost nothing.
RunOutcome AdvanceUntil(BodySystem& system, Extended g, std::int32_t end_time);
RunOutcome AdvanceUntil(BodySystem& system, Extended g, std::int32_t end_time, RunTrace& trace,
                        StepObserver* observer = nullptr, std::int64_t observer_interval = 1);

// The clock of a run after `steps` steps (0 or more): the value that `steps`
// additions of kClockStep give from 0, each rounded to nearest as every step
// of AdvanceFrom rounds it. Exact for every step count, and cheap: within a
// binade every addition adds the same multiple of the binade's lowest bit,
// so the steps are counted a binade at a time (some 60 binades up to step
// 9223372036854775807, whose clock is about 9.2e15).
Extended ClockAtStep(std::int64_t steps);

// Goes on with a run from where `trace` says it stands, as AdvanceUntil
// would: `trace` holds the clock and the steps taken so far (RunTrace{} for a
// new run, whose clock is 0), and the steps continue from there, in place,
// while the clock is below `end_clock` (an end time converted exactly, or
// ExtendedInfinity() for none), for at most `most_steps` more steps, or to
// the first collision. `trace` then says where the run stands (the steps and
// clock counted from the run's start).
//
// Taking a run's steps in pieces, each piece going on from the trace the
// last one left, gives the same bits as taking them in one call: the clock
// carries the whole state of the rule besides the bodies. A new run always
// takes at least one step, as AdvanceUntil does; a run under way whose clock
// has reached `end_clock` takes none and is Finished; a run that collided
// (trace.collision set) takes none and stays Collided. The observer sees the
// steps whose number is a multiple of `observer_interval`. The step count
// never passes 9223372036854775807: a run that stands there takes no step.
RunOutcome AdvanceFrom(BodySystem& system, Extended g, Extended end_clock, std::int64_t most_steps,
                       RunTrace& trace, StepObserver* observer = nullptr,
                       std::int64_t observer_interval = 1);

}  // namespace quorvane
