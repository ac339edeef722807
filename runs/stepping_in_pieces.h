#pragma once

#include <cstdint>
#include <functional>
#include <optional>
#include <string>

#include "simulation/body_system.h"
#include "simulation/extended.h"
#include "simulation/start_run.h"
#include "simulation/stepping.h"

namespace quorvane::runs {

// The steps of a piece unless told: about 30 ms on the hardware backend, so
// that a stop is seen at once and a run of the window's length takes one
// piece.
inline constexpr std::int64_t kStepsPerPiece = std::int64_t{1} << 18;
// The most steps a piece may take (the bound that watching the arithmetic
// relies on, see AdvanceInPieces).
inline constexpr std::int64_t kMostStepsPerPiece = std::int64_t{1} << 24;

// How a run is taken in pieces: the steps of a piece, and what is asked
// between two pieces.
struct Pieces {
  std::int64_t steps = kStepsPerPiece;  // 1 to kMostStepsPerPiece
  // Called on the calling thread between two pieces (not before the first,
  // not after the last), with the run standing where the last piece left
  // it; returns true to stop the run there. May be empty.
  std::function<bool()> stop;
};

// The interruptible stepping of every front end: AdvanceFrom in pieces,
// which give the bits of one call, with a look at `pieces.stop` between two
// pieces and the arithmetic watched. Goes on with the run in `system` and
// `trace` while the clock is below `end_clock`, for at most `most_steps`
// more steps, or to the first collision, as AdvanceFrom does, and returns
// Finished or Collided as it would; `observer` sees the steps as AdvanceFrom
// shows them.
//
// Returns Overflowed when an operation of step trace.steps + 1 would give a
// value beyond the largest finite one of the format (about 1.19e+4932; an
// infinity, or a NaN made from one, in its place, or a pair term of 0 where
// the square of a distance overflows): the run then stands at the step
// before, the last whose every operation was exact to the rule, and the
// observer has not seen the overflowing step. Overflow is never a value: a
// run either gives the rule's finite values or ends so.
//
// Returns nullopt when `pieces.stop` stopped the run; it stands where the
// last piece left it.
//
// Watching costs a piece a few comparisons: a piece that starts with every
// position and velocity at most 2^8000 in magnitude, a clock of at most
// 2^61 and |G| at most 2^16 cannot overflow in its at most 2^24 steps (the
// bound is worked out in stepping_in_pieces.cpp) and runs at full speed;
// only a piece beyond that is taken one step at a time, each step checked.
std::optional<RunOutcome> AdvanceInPieces(BodySystem& system, Extended g, Extended end_clock,
                                          std::int64_t most_steps, RunTrace& trace,
                                          const Pieces& pieces, StepObserver* observer = nullptr,
                                          std::int64_t observer_interval = 1);

// RecordRun (simulation/start_run.h) through AdvanceInPieces: the record of
// the run with `constant` from `initial`, standing at `start`, until the
// clock reaches `end_clock`; nullopt when `pieces.stop` stopped it. Its
// outcome may be Overflowed: then `final` and `trace` stand at the step
// before the one that overflowed.
std::optional<RunRecord> RecordRunInPieces(Extended constant, const BodySystem& initial,
                                           const RunTrace& start, Extended end_clock,
                                           const Pieces& pieces, StepObserver* observer = nullptr,
                                           std::int64_t observer_interval = 1);

// Why a run ended Overflowed in `step`, the step that overflowed:
//   the run's arithmetic overflows in step 5012 (a value beyond the largest
//   of the extended format, about 1.19e+4932)
std::string OverflowText(std::int64_t step);

}  // namespace quorvane::runs
