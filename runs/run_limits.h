#pragma once

#include <cstdint>
#include <limits>
#include <string>
#include <string_view>

namespace quorvane::runs {

// The ranges that every front end admits, in one place: the window's
// end-time field, the command line's options and the Python module's
// arguments all take their bounds from here.

// The end time of a run, in units of 1000 clock steps. Every position and
// velocity of a run from an admitted state stays far inside the range that
// the report prints (see state_file.h) only because runs end by then.
inline constexpr std::int32_t kMinEndTime = 1;
inline constexpr std::int32_t kMaxEndTime = 10;
// A run that goes on from a checkpoint (one whose step is above 0) starts
// wherever that run stood, and may go on to any end time of the format.
inline constexpr std::int32_t kMaxContinuedEndTime = std::numeric_limits<std::int32_t>::max();
// A unit of end time is this many clock steps of 0.001 (the clock of the
// last one is just above the end time, see simulation/stepping.h).
inline constexpr std::int64_t kStepsPerEndTime = 1000;

// Seeds are the random source's whole 32-bit state.
inline constexpr std::uint32_t kMaxSeed = std::numeric_limits<std::uint32_t>::max();

// The most threads an ensemble runs on.
inline constexpr unsigned kMaxJobs = 256;
// The threads of an ensemble unless told: the machine's hardware threads,
// from 1 to kMaxJobs.
unsigned DefaultJobs();

// Why a whole-number argument is refused, as every front end words it after
// the argument's name: "'11' is not a whole number from 1 to 10".
std::string WholeNumberRefusal(std::string_view text, std::int64_t low, std::int64_t high);

// A seed from the clock, as the window reseeds its source (RandomSource's
// Reseed): the first of `runs` consecutive seeds (at least 1), brought down
// so that the last of them is at most kMaxSeed too.
std::uint32_t ClockSeed(std::uint32_t runs = 1);

}  // namespace quorvane::runs
