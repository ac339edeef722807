#pragma once

#include <cstdint>
#include <functional>
#include <optional>
#include <string_view>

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

// Everything an admitted run produced.
struct RunRecord {
  Extended constant = 0;
  BodySystem initial;
  BodySystem final;  // the system as AdvanceUntil left it
  RunOutcome outcome = RunOutcome::Finished;
  RunTrace trace;
};

// The Start command: one complete run.
//
// Parses `constant_text` (ParseConstant); a text that fails or whose value is
// outside 0..20 shows kBadConstantNotice and returns nullopt without touching
// the pane or calling `initial_state`. Otherwise it takes the initial state,
// clears the pane and writes the 16-line initial report, advances the system
// to `end_time`, and then either writes the 17-line final report (Finished,
// 33 lines in all) or shows kCollisionNotice, leaving the 16 lines (Collided).
// A coordinate line is two blanks and FormatCoordinate of the position.
std::optional<RunRecord> StartRun(std::u16string_view constant_text, std::int32_t end_time,
                                  const RunEnvironment& environment);

// The window's form: reseeds `random` from the clock once per admitted run,
// before drawing the initial state.
void StartRun(std::u16string_view constant_text, std::int32_t end_time, OutputPane& pane,
              NoticeSink& notices, RandomSource& random, char16_t decimal_separator);

// Appends the report lines of `system` (a heading line and three coordinate
// lines per body, with a separator line before each body) to `pane`.
void WriteReport(OutputPane& pane, std::u16string_view heading, const BodySystem& system,
                 char16_t decimal_separator);

}  // namespace quorvane
