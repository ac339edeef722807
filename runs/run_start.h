#pragma once

#include <cstdint>
#include <optional>
#include <string>
#include <string_view>
#include <variant>

#include "runs/state_file.h"
#include "simulation/body_system.h"
#include "simulation/extended.h"
#include "simulation/start_run.h"
#include "simulation/stepping.h"

// How a run starts, for every front end: the constant it runs with, how far
// a state or a checkpoint may go, and how many more steps a run may take.
// Each rule lives here once. A broken one is a StartError carrying its
// numbers, which a front end words with the names of its own arguments
// (StartErrorText): the command line with --end-time and --constant, Python
// with end_time and constant. What a checkpoint may hold is ParseRunState's
// (state_file.h); the ranges are in run_limits.h.

namespace quorvane::runs {

// The constant of a run that names none and goes on from no checkpoint that
// names one: the window's.
inline constexpr std::string_view kDefaultConstant = "9.8";

// The names a front end gives its arguments in messages.
struct ArgumentNames {
  std::string_view end_time;  // "--end-time", "end_time"
  std::string_view constant;  // "--constant", "constant", "\"constant\"" (a batch line's key)
  std::string_view steps;     // "steps" (how many more steps a run is asked to take)
};

// A rule of a run's start that the arguments broke, with its numbers.
struct StartError {
  enum class Rule {
    kConstantRefused,       // the constant given is not admitted (`refusal`)
    kSavedConstantRefused,  // the checkpoint names a constant that is not admitted
    kOtherConstant,         // the constant given has another value than the checkpoint's
    kCollided,              // the checkpoint's run collided: it cannot go on
    kInitialStateEndTime,   // an initial state runs to kMaxEndTime at most
    kEndTimeReached,        // the run stands at or past the end time already
    kTooManySteps,          // more steps than the step count can take
  };
  Rule rule = Rule::kConstantRefused;
  std::string constant;        // the constant given, as given
  std::string saved_constant;  // the checkpoint's
  ConstantRefusal refusal = ConstantRefusal::kNotANumber;
  Extended end_time = 0;   // the end time (the end clock) asked for
  std::int64_t steps = 0;  // the steps asked for
  RunTrace trace;          // where the run stands
};

// The message of `error`, naming the front end's arguments with `names` and
// the state or checkpoint with `where` (a file's name, "state",
// "states[3]"; empty for a run under way that came from none):
//   constant '21' refused: above 20 (数据错误!)
//   at1.txt: constant '21' refused: above 20 (数据错误!)
//   --constant '5': the run in at1.txt went with the constant '9.8'; leave
//     --constant out to go on with it
//   at1.txt: the run collided in step 3163 (x axis, bodies 1 and 2); it
//     cannot go on
//   --end-time: '11' is not a whole number from 1 to 10 (start.txt is an
//     initial state; only a checkpoint goes on beyond 10)
//   end_time 1: the run in state stands at clock 2.000000000000000016 (step
//     2000) already
//   steps 10: the run stands at step 9223372036854775800; 10 more steps would
//     pass step 9223372036854775807
std::string StartErrorText(const StartError& error, const ArgumentNames& names,
                           std::string_view where);

// A collision in words: "collided in step 3163 (x axis, bodies 1 and 2)".
std::string CollisionText(const RunTrace& trace);

// The constant a run starts with: its text and its value.
struct RunConstant {
  std::string text;
  Extended value = 0;
};

// The constant rule. A checkpoint that names a constant goes on with it: a
// constant given besides (`given`: from an option, an argument or a batch
// line) must have the same value, and then its text is kept; another value
// is refused (kOtherConstant). Otherwise the run takes `given`, else
// kDefaultConstant. `state` is null for a run drawn from a seed.
std::variant<RunConstant, StartError> ChooseConstant(const std::optional<std::string>& given,
                                                     const RunState* state);

// What a run from a state does with a checkpoint that cannot go on (one that
// collided, or whose clock has reached the end time): a single run refuses
// it; a batch delivers it as it stands, without a step.
enum class StandingCheckpoint { kRefused, kDelivered };

// Where a run starts and with which constant.
struct RunStart {
  BodySystem initial;
  RunTrace start;  // clock 0, step 0 for an initial state
  RunConstant constant;
};

// The start of a run from `state` (an initial state or a checkpoint) to
// `end_time` (from 1 to kMaxContinuedEndTime, checked at the front end's
// edge) with the constant `given` (ChooseConstant). An initial state runs to
// kMaxEndTime at most; a checkpoint goes on to any end time, and with
// `standing` kRefused it is refused when it collided or its clock is not
// below the end time. (A checkpoint's step count cannot overflow on the way:
// its clock is its step's (ParseRunState), so a clock below 2^31 stands
// below step 2.2e12, and the run to an end time below 2^31 ends there too.)
std::variant<RunStart, StartError> StartFromState(const RunState& state, std::int32_t end_time,
                                                  const std::optional<std::string>& given,
                                                  StandingCheckpoint standing);

// Whether a run under way, standing at `trace`, may advance until its clock
// reaches `end_time` (any end clock, whole or not): not once it collided,
// nor when it passed the end time before its last step (kEndTimeReached). A
// run standing at the end time's own step (the first whose clock reached it)
// takes no step and is not refused.
std::optional<StartError> CheckAdvanceTo(const RunTrace& trace, Extended end_time);

// Whether a run under way, standing at `trace`, may take `steps` more steps
// (0 or more): not once it collided, nor past step 9223372036854775807
// (kTooManySteps).
std::optional<StartError> CheckAdvance(const RunTrace& trace, std::int64_t steps);

}  // namespace quorvane::runs
