/*
 * Applies the rules for starting a run and turns each broken rule into a message. ChooseConstant
 * settles the constant: first it admits a checkpoint's own constant, then the given one, then the
 * default. StartFromState checks a state's collision, end time and step before it calls
 * ChooseConstant, and CheckAdvanceTo and CheckAdvance guard a run already under way. Error builds
 * each broken rule as a StartError with the run's trace, and StartErrorText words it with the
 * caller's argument names and the state's place.
 */
#include "runs/run_start.h"

#include "runs/constant_text.h"
#include "runs/run_limits.h"
#include "runs/utf.h"
#include "simulation/real_text.h"

namespace quorvane::runs {
namespace {

// Gives " in at1.txt" for a place and nothing for an empty one, so a sentence reads either "the
// run in at1.txt" or "the run".
std::string InWhere(std::string_view where) {
  return where.empty() ? std::string() : " in " + std::string(where);
}

// Each StartError starts here with its rule and trace; callers then fill only the fields their
// rule's message reads.
StartError Error(StartError::Rule rule, const RunTrace& trace) {
  StartError error;
  error.rule = rule;
  error.trace = trace;
  return error;
}

// Whether two values are the same value (9.8 and 9.80 are; -0 and 0 are not,
// as the constant's text tells them apart).
bool SameValue(Extended a, Extended b) { return HexText(a) == HexText(b); }

}  // namespace

// Dereferences trace.collision, so call it only for a trace that collided; PairBodies gives the
// two body numbers of the stored pair.
std::string CollisionText(const RunTrace& trace) {
  const auto [i, j] = PairBodies(trace.collision->pair);
  return "collided in step " + std::to_string(trace.steps) + " (" +
         std::string(AxisName(trace.collision->axis)) + " axis, bodies " + std::to_string(i) +
         " and " + std::to_string(j) + ")";
}

std::string StartErrorText(const StartError& error, const ArgumentNames& names,
                           std::string_view where) {
  // The place leads the messages whose rule is about the file itself (a refused saved constant, a
  // collision); the other messages name the place inside the sentence through InWhere.
  const std::string prefix = where.empty() ? std::string() : std::string(where) + ": ";
  const std::string stands = "the run" + InWhere(where) + " stands at clock " +
                             ShortestText(error.trace.clock) + " (step " +
                             std::to_string(error.trace.steps) + ")";
  switch (error.rule) {
    case StartError::Rule::kConstantRefused:
      return ConstantRefusalText(error.constant, error.refusal);
    case StartError::Rule::kSavedConstantRefused:
      return prefix + ConstantRefusalText(error.saved_constant, error.refusal);
    case StartError::Rule::kOtherConstant:
      return std::string(names.constant) + " " + QuoteForMessage(error.constant) + ": the run" +
             InWhere(where) + " went with the constant " + QuoteForMessage(error.saved_constant) +
             "; leave " + std::string(names.constant) + " out to go on with it";
    case StartError::Rule::kCollided:
      return prefix + "the run " + CollisionText(error.trace) + "; it cannot go on";
    case StartError::Rule::kInitialStateEndTime:
      return std::string(names.end_time) + ": " +
             WholeNumberRefusal(ShortestText(error.end_time), kMinEndTime, kMaxEndTime) + " (" +
             std::string(where) + " is an initial state; only a checkpoint goes on beyond " +
             std::to_string(kMaxEndTime) + ")";
    case StartError::Rule::kEndTimeReached:
      return std::string(names.end_time) + " " + ShortestText(error.end_time) + ": " + stands +
             " already";
    case StartError::Rule::kTooManySteps:
      return std::string(names.steps) + " " + std::to_string(error.steps) + ": the run" +
             InWhere(where) + " stands at step " + std::to_string(error.trace.steps) + "; " +
             std::to_string(error.steps) + " more steps would pass step " +
             std::to_string(INT64_MAX);
  }
  // Reached only for a rule value outside the enumerators, because each listed rule returns from
  // the switch.
  return {};
}

std::variant<RunConstant, StartError> ChooseConstant(const std::optional<std::string>& given,
                                                     const RunState* state) {
  const auto admit = [](const std::string& text) -> std::variant<RunConstant, ConstantRefusal> {
    const std::variant<Extended, ConstantRefusal> read = ReadConstantText(text);
    if (const ConstantRefusal* refusal = std::get_if<ConstantRefusal>(&read)) {
      return *refusal;
    }
    return RunConstant{text, std::get<Extended>(read)};
  };
  std::optional<RunConstant> saved;
  // The checkpoint's constant is checked before `given`, so a bad saved constant is refused even
  // when another constant is given.
  if (state != nullptr && state->constant) {
    std::variant<RunConstant, ConstantRefusal> read = admit(*state->constant);
    if (const ConstantRefusal* refusal = std::get_if<ConstantRefusal>(&read)) {
      StartError error = Error(StartError::Rule::kSavedConstantRefused, state->trace);
      error.saved_constant = *state->constant;
      error.refusal = *refusal;
      return error;
    }
    saved = std::get<RunConstant>(std::move(read));
  }
  if (!given) {
    if (saved) {
      return *std::move(saved);
    }
    // std::get assumes kDefaultConstant is admitted; if it were refused, the get would throw
    // std::bad_variant_access.
    return std::get<RunConstant>(admit(std::string(kDefaultConstant)));
  }
  std::variant<RunConstant, ConstantRefusal> read = admit(*given);
  if (const ConstantRefusal* refusal = std::get_if<ConstantRefusal>(&read)) {
    StartError error = Error(StartError::Rule::kConstantRefused, {});
    error.constant = *given;
    error.refusal = *refusal;
    return error;
  }
  RunConstant constant = std::get<RunConstant>(std::move(read));
  // The same value in other text passes, and the given text is returned: saved "9.8" with given
  // "9.80" starts with the text "9.80".
  if (saved && !SameValue(saved->value, constant.value)) {
    StartError error = Error(StartError::Rule::kOtherConstant, state->trace);
    error.constant = *given;
    error.saved_constant = saved->text;
    return error;
  }
  return constant;
}

std::variant<RunStart, StartError> StartFromState(const RunState& state, std::int32_t end_time,
                                                  const std::optional<std::string>& given,
                                                  StandingCheckpoint standing) {
  const RunTrace& trace = state.trace;
  // With kDelivered, neither a collision nor a reached end time is refused here; the checkpoint
  // goes back as it stands.
  if (standing == StandingCheckpoint::kRefused && trace.collision) {
    return Error(StartError::Rule::kCollided, trace);
  }
  if (trace.steps == 0 && end_time > kMaxEndTime) {
    StartError error = Error(StartError::Rule::kInitialStateEndTime, trace);
    error.end_time = end_time;
    return error;
  }
  // Step 0 is left out because its clock of 0 is below every admitted end time. At step 2000 with
  // clock 2.000000000000000016, end time 2 is not above the clock, so the run is refused.
  if (standing == StandingCheckpoint::kRefused && trace.steps > 0 &&
      !(trace.clock < static_cast<Extended>(end_time))) {
    StartError error = Error(StartError::Rule::kEndTimeReached, trace);
    error.end_time = end_time;
    return error;
  }
  std::variant<RunConstant, StartError> constant = ChooseConstant(given, &state);
  if (StartError* error = std::get_if<StartError>(&constant)) {
    return std::move(*error);
  }
  return RunStart{state.system, trace, std::get<RunConstant>(std::move(constant))};
}

std::optional<StartError> CheckAdvanceTo(const RunTrace& trace, Extended end_time) {
  if (trace.collision) {
    return Error(StartError::Rule::kCollided, trace);
  }
  // The run passed the end time before its last step when the clock of the
  // step before had reached it already.
  if (trace.steps > 0 && !(ClockAtStep(trace.steps - 1) < end_time)) {
    // With end time 2, where step 2000 is the first step whose clock passes 2, a trace at step
    // 2000 checks ClockAtStep(1999), which is below 2, and is let through to take no step; a trace
    // at step 2001 checks step 2000's clock and is refused.
    StartError error = Error(StartError::Rule::kEndTimeReached, trace);
    error.end_time = end_time;
    return error;
  }
  return std::nullopt;
}

std::optional<StartError> CheckAdvance(const RunTrace& trace, std::int64_t steps) {
  if (trace.collision) {
    return Error(StartError::Rule::kCollided, trace);
  }
  // Written as a subtraction so the check cannot overflow while trace.steps is not negative: at
  // step 9223372036854775800, 7 more steps pass and 10 are refused.
  if (steps > INT64_MAX - trace.steps) {
    StartError error = Error(StartError::Rule::kTooManySteps, trace);
    error.steps = steps;
    return error;
  }
  return std::nullopt;
}

}  // namespace quorvane::runs
