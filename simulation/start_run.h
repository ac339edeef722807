#pragma once

#include <cstdint>
#include <functional>
#include <optional>
#include <string_view>
#include <variant>

#include "simulation/body_system.h"
#include "simulation/extended.h"
#include "simulation/random_source.h"
#include "simulation/stepping.h"

namespace quorvane {

// The texts a run shows and writes.
inline constexpr std::u16string_view kBadConstantNotice = u"数据错误!";
inline constexpr std::u16string_view kCollisionNotice = u"天体碰撞!";

// The ordered lines of the output pane. A line holds no line break.
class OutputPane {
 public:
  virtual ~OutputPane() = default;
  virtual void Clear() = 0;
  virtual void AddLine(std::u16string_view text) = 0;
};

// Shows a modal notice with one text and returns when it is dismissed.
class NoticeSink {
 public:
  virtual ~NoticeSink() = default;
  virtual void ShowNotice(std::u16string_view text) = 0;
};

// Everything a run produced.
struct RunRecord {
  Extended constant = 0;
  BodySystem initial;
  RunTrace start;    // where the run started: clock 0, step 0 unless it went on from a checkpoint
  BodySystem final;  // the system as AdvanceUntil left it
  RunOutcome outcome = RunOutcome::Finished;
  RunTrace trace;
};

// A run in three steps, which front ends compose: AdmitConstant, RecordRun,
// WriteReport. StartRun below composes them for the window.

// The value of `constant_text` when a run may start with it: ParseConstant's
// value when it is admitted (IsAdmittedConstant: 0 <= g <= 20), else nullopt.
std::optional<Extended> AdmitConstant(std::u16string_view constant_text);

// Why AdmitConstant refuses a text.
enum class ConstantRefusal {
  kNotANumber,  // ParseConstant fails
  kBelowZero,   // below 0 (negative zero is admitted)
  kAboveTwenty  // above 20, infinity included
};
// AdmitConstant's value, or why it refuses the text.
std::variant<Extended, ConstantRefusal> ReadConstant(std::u16string_view constant_text);
// `value` when a run may start with it (IsAdmittedConstant), or why not
// (kBelowZero or kAboveTwenty; a NaN is kNotANumber).
std::variant<Extended, ConstantRefusal> AdmitConstantValue(Extended value);
// The refusal in words: "not a number", "below 0", "above 20".
std::string_view RefusalReason(ConstantRefusal refusal);

// The record of a run with `constant` from `initial`, standing at `start`
// (where a checkpoint stood, or clock 0, step 0), before its steps: its
// final state and trace are where it starts.
RunRecord RecordStart(Extended constant, const BodySystem& initial, const RunTrace& start);

// Advances a copy of `initial` with the constant g = `constant` until
// `end_time` (AdvanceUntil, which `observer` sees every `observer_interval`
// steps when given) and records what the run produced.
RunRecord RecordRun(Extended constant, const BodySystem& initial, std::int32_t end_time,
                    StepObserver* observer = nullptr, std::int64_t observer_interval = 1);
// The same for a run that goes on from `start` (where a checkpoint stood, see
// AdvanceFrom) until the clock reaches `end_clock`.
RunRecord RecordRun(Extended constant, const BodySystem& initial, const RunTrace& start,
                    Extended end_clock, StepObserver* observer = nullptr,
                    std::int64_t observer_interval = 1);

// Replaces the pane's lines with the report of `record`: the 16-line report
// of the initial system and, for a finished run, a separator line and the
// 16-line report of the final system (33 lines); a collided run's report
// stops after the initial system. Each system's report is a heading line and,
// for each body, a separator line, the body's heading and three coordinate
// lines: two blanks and FormatCoordinate of the position with
// `decimal_separator`.
void WriteReport(OutputPane& pane, const RunRecord& record, char16_t decimal_separator);

// What one run writes to and draws from.
struct RunEnvironment {
  OutputPane& pane;
  NoticeSink& notices;
  // The decimal separator of the report's coordinates.
  char16_t decimal_separator = u'.';
  // Gives the run's initial system; called once, only for an admitted
  // constant. The window reseeds its random source from the clock and draws.
  std::function<BodySystem()> initial_state;
  // Sees the system after complete steps; may be null.
  StepObserver* observer = nullptr;
  // The observer sees every this many steps (see AdvanceUntil).
  std::int64_t observer_interval = 1;
};

// The Start command: one complete run.
//
// A constant text that AdmitConstant refuses shows kBadConstantNotice and
// returns nullopt without touching the pane or calling `initial_state`.
// Otherwise it takes the initial state, runs it to `end_time` (RecordRun) and
// writes the report (WriteReport): 33 lines for a finished run; a collided
// run leaves the 16 lines of the initial system and then shows
// kCollisionNotice.
std::optional<RunRecord> StartRun(std::u16string_view constant_text, std::int32_t end_time,
                                  const RunEnvironment& environment);

// The window's form: reseeds `random` from the clock once per admitted run,
// before drawing the initial state.
void StartRun(std::u16string_view constant_text, std::int32_t end_time, OutputPane& pane,
              NoticeSink& notices, RandomSource& random, char16_t decimal_separator);

}  // namespace quorvane
