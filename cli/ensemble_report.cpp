/*
 * Formats an ensemble's results for output: a text summary and a JSON summary built from an
 * EnsembleDescription and a runs::EnsembleSummary, and one JSON line per run. When the description
 * holds a states file, runs are named by their place in that file; otherwise they are named by
 * seed, and LastSeed gives the range's end. Short and Exact turn doubles into text with '.'
 * whatever the locale, through std::to_chars, and Numbers writes lists of integers. Both per-run
 * line builders use AddOverflow, which adds "overflow" after "collision".
 */
#include "cli/ensemble_report.h"

#include <charconv>

#include "runs/run_json.h"
#include "runs/state_file.h"
#include "simulation/real_text.h"

namespace quorvane::cli {

using runs::CollisionJson;
using runs::DumpJson;
using runs::EnsembleRun;
using runs::EnsembleSummary;
using runs::Json;
using runs::ValueJson;
namespace {

// At most six significant digits, '.' whatever the locale.
std::string Short(double value) {
  char buffer[32];
  // General format with precision 6: 0.0102564 stays 0.0102564 but 0.084551234 becomes 0.0845512;
  // 32 chars hold any such result.
  const auto end =
      std::to_chars(buffer, buffer + sizeof buffer, value, std::chars_format::general, 6).ptr;
  return std::string(buffer, end);
}

// The shortest text that reads back to the same double.
std::string Exact(double value) {
  char buffer[32];
  // Without a format, to_chars gives the shortest round-trip text; 32 chars hold the longest
  // double this can produce.
  const auto end = std::to_chars(buffer, buffer + sizeof buffer, value).ptr;
  return std::string(buffer, end);
}

// The numbers, each after a blank.
template <class Number>
std::string Numbers(const std::vector<Number>& numbers) {
  std::string text;
  for (const Number number : numbers) {
    // std::to_string, so plain decimal integers; an empty vector gives "".
    text += " " + std::to_string(number);
  }
  return text;
}

std::uint32_t LastSeed(const EnsembleDescription& description) {
  // Only used without a states file; e.g. first seed 42 and 100 runs give 141.
  return description.first_seed + (description.runs - 1);  // wraps as the seeds do
}

}  // namespace

std::string EnsembleSummaryText(const EnsembleDescription& description,
                                const EnsembleSummary& summary) {
  std::string text = "runs: ";
  // Computed up front because both the interrupted and the uninterrupted line use it.
  const std::string seeds = description.states_file
                                ? "states from " + *description.states_file
                                : "seeds " + std::to_string(description.first_seed) + " to " +
                                      std::to_string(LastSeed(description));
  if (description.interrupted) {
    text += std::to_string(summary.completed()) +
            (description.runs > 0 ? " of " + std::to_string(description.runs) : std::string()) +
            " (" + seeds + ", interrupted)\n";
  } else {
    text += std::to_string(summary.completed()) + " (" + seeds + ")\n";
  }
  text += "finished: " + std::to_string(summary.finished()) + "\n";
  text += "collided: " + std::to_string(summary.collided()) + "\n";
  // The overflowed line appears only when some run overflowed; the list names indices for a states
  // file and seeds otherwise.
  if (summary.overflowed() > 0) {
    text += "overflowed: " + std::to_string(summary.overflowed()) +
            " (the arithmetic passed the extended format; " +
            (description.states_file
                 ? "their places in the file, from 0:" + Numbers(summary.overflowed_indices())
                 : "seeds:" + Numbers(summary.overflowed_seeds())) +
            ")\n";
  }
  if (const auto fraction = summary.CollidedFraction()) {
    text += "collided fraction: " + Exact(fraction->estimate) + " (95% Wilson score interval " +
            Short(fraction->low) + " to " + Short(fraction->high) + ")\n";
  } else {
    text += "collided fraction: none: no run completed\n";
  }
  // Numbers yields "" for no collisions, so " none" is appended below to keep the line readable.
  text += description.states_file ? "collided runs (their places in the file, from 0):" +
                                        Numbers(summary.collided_indices())
                                  : "collided seeds:" + Numbers(summary.collided_seeds());
  if (summary.collided() == 0) {
    text += " none";
  }
  text += "\n";
  text += "final distances between bodies: ";
  if (const auto distances = summary.FinalDistances()) {
    text += "min " + Short(distances->min) + ", mean " + Short(distances->mean) + ", median " +
            Short(distances->median) + ", max " + Short(distances->max) + " (" +
            std::to_string(distances->count) + " distances, 3 per finished run)\n";
  } else {
    text += "none: no run finished\n";
  }
  return text;
}

std::string EnsembleSummaryJson(const EnsembleDescription& description,
                                const EnsembleSummary& summary) {
  Json json;
  // With a states file of unknown size (runs 0) the completed count stands in, so "runs" is never
  // 0 after runs completed.
  json["runs"] = description.states_file && description.runs == 0 ? Json(summary.completed())
                                                                  : Json(description.runs);
  json["completed"] = summary.completed();
  json["interrupted"] = description.interrupted;
  // Exactly one of "states" or the seed pair is written, matching how the runs were named.
  if (description.states_file) {
    json["states"] = *description.states_file;
  } else {
    json["first_seed"] = description.first_seed;
    json["last_seed"] = LastSeed(description);
  }
  json["constant"] = Json{{"input", std::string(description.constant_input)},
                          {"hex", HexText(description.constant)}};
  json["end_time"] = description.end_time;
  json["finished"] = summary.finished();
  json["collided"] = summary.collided();
  json["overflowed"] = summary.overflowed();
  if (const auto fraction = summary.CollidedFraction()) {
    json["collided_fraction"] = Json{{"estimate", fraction->estimate},
                                     {"low", fraction->low},
                                     {"high", fraction->high},
                                     {"confidence", 0.95},
                                     {"method", "wilson"}};
  } else {
    // null when CollidedFraction has no value; the text form prints "none: no run completed"
    // instead.
    json["collided_fraction"] = nullptr;
  }
  if (description.states_file) {
    json["collided_runs"] = summary.collided_indices();
    json["overflowed_runs"] = summary.overflowed_indices();
  } else {
    json["collided_seeds"] = summary.collided_seeds();
    json["overflowed_seeds"] = summary.overflowed_seeds();
  }
  if (const auto distances = summary.FinalDistances()) {
    json["final_distances"] = Json{{"count", distances->count},
                                   {"min", distances->min},
                                   {"mean", distances->mean},
                                   {"median", distances->median},
                                   {"max", distances->max}};
  } else {
    json["final_distances"] = nullptr;
  }
  // Indent 2 gives the multi-line object; the per-run lines use -1 for a single line.
  return DumpJson(json, 2);
}

namespace {

// The step that overflowed, after "collision", only for a run that did.
void AddOverflow(const EnsembleRun& run, Json& json) {
  if (run.outcome == RunOutcome::Overflowed) {
    // The recorded steps are those completed, so the failing step is the next: steps 499 gives
    // step 500.
    json["overflow"] = Json{{"step", run.steps + 1}};
  }
}

}  // namespace

std::string EnsembleStateJsonLine(const EnsembleRun& run) {
  const bool collided = run.outcome == RunOutcome::Collided;
  Json json;
  json["index"] = run.index;
  json["constant"] = run.constant_text;
  json["outcome"] = OutcomeName(run.outcome);
  json["steps"] = run.steps;
  json["clock"] = ValueJson(run.clock);
  json["final"] = runs::SystemJson(run.final);
  // A collision object only when the outcome is Collided and a collision was recorded; any other
  // case writes null.
  json["collision"] =
      collided && run.collision ? CollisionJson(*run.collision, run.steps) : Json(nullptr);
  AddOverflow(run, json);
  // The trace holds where the run stopped, so the "state" text resumes from that step and clock,
  // not from the start.
  RunTrace stopped{run.steps, run.clock, run.collision};
  json["state"] = runs::RunStateText(runs::RunState{run.final, stopped, run.constant_text});
  return DumpJson(json, -1);
}

std::string EnsembleRunJsonLine(const EnsembleRun& run) {
  const bool collided = run.outcome == RunOutcome::Collided;
  Json json;
  json["seed"] = run.seed;
  json["outcome"] = OutcomeName(run.outcome);
  json["steps"] = run.steps;
  // Positions only for a finished run; collided and overflowed runs get null here, unlike the
  // states line, which always has "final".
  if (run.outcome != RunOutcome::Finished) {
    json["final"] = nullptr;
  } else {
    Json bodies = Json::array();
    for (const BodyState& body : run.final.bodies) {
      bodies.push_back(
          Json{{"x", ValueJson(body.x)}, {"y", ValueJson(body.y)}, {"z", ValueJson(body.z)}});
    }
    json["final"] = bodies;
  }
  json["collision"] =
      collided && run.collision ? CollisionJson(*run.collision, run.steps) : Json(nullptr);
  AddOverflow(run, json);
  return DumpJson(json, -1);
}

}  // namespace quorvane::cli
