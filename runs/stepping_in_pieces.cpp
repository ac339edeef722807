#include "runs/stepping_in_pieces.h"

#include <algorithm>

namespace quorvane::runs {
namespace {

// A piece cannot overflow when it starts with |p|, |u| <= 2^8000, t <= 2^61
// and |G| <= 2^16 and takes K <= 2^24 steps. Each operation rounds with a
// relative error of at most 2^-64, and (1 + 2^-64)^(3 * 2^24) < 1 + 2^-38.
// During the piece t stays below 2^62 (each step adds less than 2^-9). In a
// step a pair term is ((|d| G) / (d d)) d, of magnitude |G| up to rounding,
// so |a| < 2^18 and |a t| < 2^80: over the piece |u| < 2^8000 + 2^24 * 2^81
// < 2^8001. A position moves by (t t a) / 2 + u t < 2^143 + 2^8063 per
// step, so |p| < 2^8000 + 2^24 * 2^8064 < 2^8089. Then |d| < 2^8090,
// |d| |G| < 2^8106 and d d < 2^16180, all below the largest finite value
// (just under 2^16384): no operation of the piece overflows. Nor does one
// divide by zero (a term is computed only when the collision test let the
// distance pass, so d d > 0), so no NaN arises either.
constexpr Extended kSafeMagnitude = MakeExtended(1, 8000);
constexpr Extended kSafeClock = MakeExtended(1, 61);
constexpr Extended kSafeConstant = MakeExtended(1, 16);

bool PieceCannotOverflow(const BodySystem& system, Extended g, Extended clock, std::int64_t steps) {
  if (steps > kMostStepsPerPiece || !(clock <= kSafeClock) || !(Abs(g) <= kSafeConstant)) {
    return false;
  }
  for (const BodyState& body : system.bodies) {
    for (const Extended value : {body.x, body.y, body.z, body.vx, body.vy, body.vz}) {
      if (!(Abs(value) <= kSafeMagnitude)) {
        return false;
      }
    }
  }
  return true;
}

// The position and the velocity of a body on each axis.
constexpr Extended BodyState::*kPositions[3] = {&BodyState::x, &BodyState::y, &BodyState::z};
constexpr Extended BodyState::*kVelocities[3] = {&BodyState::vx, &BodyState::vy, &BodyState::vz};

// Whether the step from `before` (every value finite) to `after` overflowed,
// `collision` the collision that stopped it if any. The axes are computed in
// turn, each from its own values: an axis that the collision stopped, and
// those after it, computed nothing. In an axis that was computed, an
// overflow shows in its new values (an infinity or a NaN made from one),
// except where a distance's square overflowed: the term (|d| G) / (d d) is
// then 0, finite and wrong, so the distances are checked as the step
// squared them.
bool StepOverflowed(const BodySystem& before, const BodySystem& after, Extended g,
                    const std::optional<Collision>& collision) {
  for (int axis = 0; axis < 3; ++axis) {
    if (collision && collision->axis == axis) {
      return false;
    }
    for (int pair = 0; pair < 3; ++pair) {
      const auto [i, j] = PairBodies(pair);
      const Extended d = before.bodies[static_cast<std::size_t>(i - 1)].*kPositions[axis] -
                         before.bodies[static_cast<std::size_t>(j - 1)].*kPositions[axis];
      if (!IsFinite(d * d) || !IsFinite(Abs(d) * g)) {
        return true;
      }
    }
    for (const BodyState& body : after.bodies) {
      if (!IsFinite(body.*kPositions[axis]) || !IsFinite(body.*kVelocities[axis])) {
        return true;
      }
    }
  }
  return false;
}

// A piece of at most `steps` steps, one at a time, each checked before it
// is kept.
RunOutcome CheckedSteps(BodySystem& system, Extended g, Extended end_clock, std::int64_t steps,
                        RunTrace& trace, StepObserver* observer, std::int64_t observer_interval) {
  for (std::int64_t i = 0; i < steps; ++i) {
    BodySystem next = system;
    RunTrace next_trace = trace;
    const RunOutcome outcome = AdvanceFrom(next, g, end_clock, 1, next_trace);
    if (next_trace.steps == trace.steps) {
      return outcome;  // no step was due
    }
    if (StepOverflowed(system, next, g, next_trace.collision)) {
      return RunOutcome::Overflowed;
    }
    system = next;
    trace = next_trace;
    if (outcome == RunOutcome::Collided) {
      return outcome;
    }
    if (observer != nullptr && trace.steps % observer_interval == 0) {
      observer->OnStep(system, trace.steps, trace.clock);
    }
    if (!(trace.clock < end_clock)) {
      break;
    }
  }
  return RunOutcome::Finished;
}

}  // namespace

std::optional<RunOutcome> AdvanceInPieces(BodySystem& system, Extended g, Extended end_clock,
                                          std::int64_t most_steps, RunTrace& trace,
                                          const Pieces& pieces, StepObserver* observer,
                                          std::int64_t observer_interval) {
  const std::int64_t piece_steps = std::clamp<std::int64_t>(pieces.steps, 1, kMostStepsPerPiece);
  observer_interval = std::max<std::int64_t>(observer_interval, 1);
  std::int64_t left = most_steps;
  for (bool first = true;; first = false) {
    if (!first && pieces.stop && pieces.stop()) {
      return std::nullopt;
    }
    const std::int64_t piece = std::min(left, piece_steps);
    const std::int64_t before = trace.steps;
    const RunOutcome outcome =
        trace.collision || PieceCannotOverflow(system, g, trace.clock, piece)
            ? AdvanceFrom(system, g, end_clock, piece, trace, observer, observer_interval)
            : CheckedSteps(system, g, end_clock, piece, trace, observer, observer_interval);
    left -= trace.steps - before;
    if (outcome != RunOutcome::Finished || left <= 0 || !(trace.clock < end_clock) ||
        trace.steps == before) {
      return outcome;
    }
  }
}

std::optional<RunRecord> RecordRunInPieces(Extended constant, const BodySystem& initial,
                                           const RunTrace& start, Extended end_clock,
                                           const Pieces& pieces, StepObserver* observer,
                                           std::int64_t observer_interval) {
  RunRecord record = RecordStart(constant, initial, start);
  const std::optional<RunOutcome> outcome =
      AdvanceInPieces(record.final, constant, end_clock, INT64_MAX, record.trace, pieces, observer,
                      observer_interval);
  if (!outcome) {
    return std::nullopt;
  }
  record.outcome = *outcome;
  return record;
}

std::string OverflowText(std::int64_t step) {
  return "the run's arithmetic overflows in step " + std::to_string(step) +
         " (a value beyond the largest of the extended format, about 1.19e+4932)";
}

}  // namespace quorvane::runs
