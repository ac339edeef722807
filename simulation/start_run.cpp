#include "simulation/start_run.h"

#include <string>

#include "simulation/constant_parser.h"
#include "simulation/coordinate_format.h"

namespace quorvane {
namespace {

constexpr std::u16string_view kSeparatorLine = u"  ";
constexpr std::u16string_view kInitialHeading = u"  初始位置：";
constexpr std::u16string_view kFinalHeading = u"  最终位置：";
constexpr std::u16string_view kBodyHeadings[3] = {u"  天体1：", u"  天体2：", u"  天体3："};

}  // namespace

void WriteReport(OutputPane& pane, std::u16string_view heading, const BodySystem& system,
                 char16_t decimal_separator) {
  pane.AddLine(heading);
  for (std::size_t i = 0; i < 3; ++i) {
    const BodyState& body = system.bodies[i];
    pane.AddLine(kSeparatorLine);
    pane.AddLine(kBodyHeadings[i]);
    for (const Extended& coordinate : {body.x, body.y, body.z}) {
      std::u16string line(kSeparatorLine);
      line += FormatCoordinate(coordinate, decimal_separator);
      pane.AddLine(line);
    }
  }
}

std::optional<RunRecord> StartRun(std::u16string_view constant_text, std::int32_t end_time,
                                  const RunEnvironment& environment) {
  const std::optional<Extended> constant = ParseConstant(constant_text);
  if (!constant || !IsAdmittedConstant(*constant)) {
    environment.notices.ShowNotice(kBadConstantNotice);
    return std::nullopt;
  }
  RunRecord record;
  record.constant = *constant;
  record.initial = environment.initial_state();
  record.final = record.initial;

  environment.pane.Clear();
  WriteReport(environment.pane, kInitialHeading, record.initial, environment.decimal_separator);
  record.outcome = AdvanceUntil(record.final, record.constant, end_time, record.trace,
                                environment.observer, environment.observer_interval);
  if (record.outcome == RunOutcome::Collided) {
    environment.notices.ShowNotice(kCollisionNotice);
    return record;
  }
  environment.pane.AddLine(kSeparatorLine);
  WriteReport(environment.pane, kFinalHeading, record.final, environment.decimal_separator);
  return record;
}

void StartRun(std::u16string_view constant_text, std::int32_t end_time, OutputPane& pane,
              NoticeSink& notices, RandomSource& random, char16_t decimal_separator) {
  const RunEnvironment environment{pane, notices, decimal_separator, [&random] {
                                     random.Reseed();
                                     return GenerateInitialState(random);
                                   }};
  StartRun(constant_text, end_time, environment);
}

}  // namespace quorvane
