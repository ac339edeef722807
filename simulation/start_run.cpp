/*
 * Turns a constant text into a run of the three-body stepping and the report it writes to an
 * output pane. A text is parsed and admitted first (AdmitConstant, or ReadConstant for the refusal
 * reason), then RecordRun advances a copy of the initial system, and WriteReport rewrites the pane
 * from the resulting RunRecord. StartRun chains these steps for the window: a refused constant
 * stops everything before the initial state is drawn.
 */
#include "simulation/start_run.h"

#include <cstdint>
#include <string>

#include "simulation/constant_parser.h"
#include "simulation/coordinate_format.h"

namespace quorvane {
namespace {

// Two blanks, used both as the separator line and as the prefix of every coordinate line.
constexpr std::u16string_view kSeparatorLine = u"  ";
constexpr std::u16string_view kInitialHeading = u"  初始位置：";
constexpr std::u16string_view kFinalHeading = u"  最终位置：";
constexpr std::u16string_view kBodyHeadings[3] = {u"  天体1：", u"  天体2：", u"  天体3："};

// A heading line and three coordinate lines per body, with a separator line
// before each body.
void WriteSystem(OutputPane& pane, std::u16string_view heading, const BodySystem& system,
                 char16_t decimal_separator) {
  pane.AddLine(heading);
  for (std::size_t i = 0; i < 3; ++i) {
    const BodyState& body = system.bodies[i];
    pane.AddLine(kSeparatorLine);
    pane.AddLine(kBodyHeadings[i]);
    // Lines go in the order x, y, z, so each body takes its heading and three lines.
    for (const Extended& coordinate : {body.x, body.y, body.z}) {
      std::u16string line(kSeparatorLine);
      line += FormatCoordinate(coordinate, decimal_separator);
      pane.AddLine(line);
    }
  }
}

}  // namespace

std::optional<Extended> AdmitConstant(std::u16string_view constant_text) {
  const std::optional<Extended> constant = ParseConstant(constant_text);
  if (!constant || !IsAdmittedConstant(*constant)) {
    return std::nullopt;
  }
  return constant;
}

// Unlike AdmitConstant, this keeps the reason: an unparsable text is kNotANumber, and a parsed
// value is judged by AdmitConstantValue.
std::variant<Extended, ConstantRefusal> ReadConstant(std::u16string_view constant_text) {
  const std::optional<Extended> constant = ParseConstant(constant_text);
  if (!constant) {
    return ConstantRefusal::kNotANumber;
  }
  return AdmitConstantValue(*constant);
}

std::variant<Extended, ConstantRefusal> AdmitConstantValue(Extended value) {
  if (IsAdmittedConstant(value)) {
    return value;
  }
  if (IsNan(value)) {
    return ConstantRefusal::kNotANumber;
  }
  // Only non-NaN values outside the admitted range reach here, so the sign alone decides. For
  // example, -1 gives kBelowZero, while 25 or positive infinity gives kAboveTwenty.
  return value < 0 ? ConstantRefusal::kBelowZero : ConstantRefusal::kAboveTwenty;
}

std::string_view RefusalReason(ConstantRefusal refusal) {
  switch (refusal) {
    case ConstantRefusal::kNotANumber:
      return "not a number";
    case ConstantRefusal::kBelowZero:
      return "below 0";
    case ConstantRefusal::kAboveTwenty:
      return "above 20";
  }
  // Reached only for a value that is none of the three enumerators, which reads as not a number.
  return "not a number";
}

RunRecord RecordRun(Extended constant, const BodySystem& initial, std::int32_t end_time,
                    StepObserver* observer, std::int64_t observer_interval) {
  // An empty RunTrace is clock 0, step 0, so this is a fresh run to the end time converted
  // exactly.
  return RecordRun(constant, initial, RunTrace{}, static_cast<Extended>(end_time), observer,
                   observer_interval);
}

RunRecord RecordStart(Extended constant, const BodySystem& initial, const RunTrace& start) {
  RunRecord record;
  record.constant = constant;
  record.initial = initial;
  record.start = start;
  // The final state and trace start as the starting point, so that AdvanceFrom can go on from them
  // in place.
  record.final = initial;
  record.trace = start;
  return record;
}

RunRecord RecordRun(Extended constant, const BodySystem& initial, const RunTrace& start,
                    Extended end_clock, StepObserver* observer, std::int64_t observer_interval) {
  RunRecord record = RecordStart(constant, initial, start);
  // INT64_MAX lifts the step limit: the run stops only when the clock reaches end_clock or at a
  // collision.
  record.outcome = AdvanceFrom(record.final, constant, end_clock, INT64_MAX, record.trace, observer,
                               observer_interval);
  return record;
}

void WriteReport(OutputPane& pane, const RunRecord& record, char16_t decimal_separator) {
  pane.Clear();
  WriteSystem(pane, kInitialHeading, record.initial, decimal_separator);
  // Any outcome other than Finished leaves only the 16 initial-system lines.
  if (record.outcome == RunOutcome::Finished) {
    pane.AddLine(kSeparatorLine);
    WriteSystem(pane, kFinalHeading, record.final, decimal_separator);
  }
}

std::optional<RunRecord> StartRun(std::u16string_view constant_text, std::int32_t end_time,
                                  const RunEnvironment& environment) {
  const std::optional<Extended> constant = AdmitConstant(constant_text);
  if (!constant) {
    environment.notices.ShowNotice(kBadConstantNotice);
    return std::nullopt;
  }
  RunRecord record = RecordRun(*constant, environment.initial_state(), end_time,
                               environment.observer, environment.observer_interval);
  WriteReport(environment.pane, record, environment.decimal_separator);
  // The report is already written when this modal notice shows, so the pane holds the initial
  // system by then.
  if (record.outcome == RunOutcome::Collided) {
    environment.notices.ShowNotice(kCollisionNotice);
  }
  return record;
}

void StartRun(std::u16string_view constant_text, std::int32_t end_time, OutputPane& pane,
              NoticeSink& notices, RandomSource& random, char16_t decimal_separator) {
  // The lambda holds `random` by reference and reseeds it before each draw.
  const RunEnvironment environment{pane, notices, decimal_separator, [&random] {
                                     random.Reseed();
                                     return GenerateInitialState(random);
                                   }};
  StartRun(constant_text, end_time, environment);
}

}  // namespace quorvane
