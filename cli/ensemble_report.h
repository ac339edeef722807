#pragma once

#include <cstdint>
#include <optional>
#include <string>
#include <string_view>

#include "runs/ensemble.h"
#include "simulation/extended.h"

namespace quorvane::cli {

// What an ensemble was asked to do and how far it got.
struct EnsembleDescription {
  std::string_view constant_input;  // as given
  Extended constant = 0;
  std::int32_t end_time = 1;
  std::uint32_t first_seed = 0;
  std::uint32_t runs = 0;  // asked for
  bool interrupted = false;
  // The runs of --states FILE instead of seeds: the file as messages name
  // it; `runs` is then the file's runs, 0 when it is not known (a pipe).
  std::optional<std::string> states_file = std::nullopt;
};

// The summary as text lines, each ending in a line break:
//   runs: 100 (seeds 42 to 141)                [or "runs: 57 of 100 (seeds
//                                               42 to 141, interrupted)"]
//   finished: 97
//   collided: 3
//   [only when a run's arithmetic overflowed (runs::AdvanceInPieces):
//   "overflowed: 1 (the arithmetic passed the extended format; seeds: 77)",
//   or with "their places in the file, from 0:" for --states]
//   collided fraction: 0.03 (95% Wilson score interval 0.01026 to 0.08455)
//   collided seeds: 57 88 120                  [or "none"]
//   final distances between bodies: min M, mean M, median M, max M (291
//   distances, 3 per finished run)             [or "none: no run finished"]
// Numbers use '.' and at most six significant digits, except the fraction,
// which is exact.
std::string EnsembleSummaryText(const EnsembleDescription& description,
                                const runs::EnsembleSummary& summary);

// The summary as one JSON object (indented by two blanks, no final line
// break), keys in this order:
//   "runs", "completed", "interrupted", "first_seed", "last_seed",
//   "constant": {"input", "hex"}, "end_time", "finished", "collided",
//   "overflowed",
//   "collided_fraction": {"estimate", "low", "high", "confidence": 0.95,
//                         "method": "wilson"} or null (no run completed),
//   "collided_seeds": [...], "overflowed_seeds": [...] (for --states:
//   "collided_runs" and "overflowed_runs", the runs' places),
//   "final_distances": {"count", "min", "mean", "median", "max"} or null.
std::string EnsembleSummaryJson(const EnsembleDescription& description,
                                const runs::EnsembleSummary& summary);

// One run of --states as one line of JSON (no line break), whose "state" a
// later --states reads to go on from where the run stopped:
//   {"index": N, "constant": TEXT,
//    "outcome": "finished"|"collided"|"overflowed", "steps": N, "clock": V,
//    "final": [B, B, B], "collision": {...} | null,
//    ["overflow": {"step": N}, only for a run that overflowed,]
//    "state": the checkpoint's text (runs::RunStateText)}
// where N is the run's place in the file (from 0) and B and V are as in the
// single run's JSON ("final" holds the state as the run stopped, also after
// a collision; after an overflow, the state at the step before the one that
// overflowed).
std::string EnsembleStateJsonLine(const runs::EnsembleRun& run);

// One run as one line of JSON (no line break):
//   {"seed": N, "outcome": "finished"|"collided"|"overflowed", "steps": N,
//    "final": [P, P, P] | null, "collision": {...} | null
//    [, "overflow": {"step": N}]}
// where P is {"x": V, "y": V, "z": V} and V, like the collision, is as in the
// single run's JSON.
std::string EnsembleRunJsonLine(const runs::EnsembleRun& run);

}  // namespace quorvane::cli
