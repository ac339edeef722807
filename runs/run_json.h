#pragma once

#include <cstdint>
#include <nlohmann/json.hpp>
#include <optional>
#include <string>
#include <string_view>
#include <variant>

#include "simulation/start_run.h"

namespace quorvane::runs {

// An admitted run as one JSON object (indented by two blanks, no final line
// break), its keys in this order:
//   "outcome": "finished" or "collided",
//   "steps": the steps begun, the colliding one included,
//   "clock": V,
//   "constant": {"input": the constant's text, "hex": the exact G},
//   "seed": the seed the initial state was drawn with, or null,
//   "start": {"step": N, "clock": V}, only for a run that went on from a
//            checkpoint (record.start at a step above 0),
//   "initial": [B, B, B] for bodies 1 to 3 (where the run started),
//   "final": [B, B, B], or null after a collision,
//   "collision": {"step": N, "axis": "x"|"y"|"z", "pair": [i, j]} or null,
// where B is {"x": V, "y": V, "z": V, "vx": V, "vy": V, "vz": V}, V is
// {"text": FormatCoordinate with ".", "hex": HexText, the exact value as
// printf's "%La" writes it} (the text is approximate where a value does not
// fit the report, FitsTheReport; the hex is always exact), the steps and the
// collision's step count from the run's start, and the pair is the one
// whose test fired: [1, 2], [2, 3] or [3, 1].
std::string RunJson(std::string_view constant_input, std::optional<std::uint32_t> seed,
                    const RunRecord& record);

// A run as RunJson described it.
struct RunJsonContent {
  std::string constant_input;
  std::optional<std::uint32_t> seed;
  // Every field of the object; `final` is the initial system for a collided
  // run, whose object does not hold the system at the collision.
  RunRecord record;
};

// Reads the object that RunJson writes, in any layout, back to the run it
// describes, bit for bit: every value from its "hex" text (the "text" fields
// are not read), the keys in any order. Returns what is wrong, naming the
// key ("initial[1].vy: ..."), when the text is not such an object: not JSON,
// a key missing or of the wrong type, a value that is not finite hex-float
// text, a constant whose input AdmitConstant does not read as its "hex", a
// seed out of range, "final" and "collision" that do not match the outcome,
// or a collision in another step than the last.
std::variant<RunJsonContent, std::string> ParseRunJson(std::string_view text);

using Json = nlohmann::ordered_json;

// V of the object above: {"text": FormatCoordinate with ".", "hex": HexText}.
Json ValueJson(Extended value);

// [B, B, B] of the object above: the bodies' positions and velocities.
Json SystemJson(const BodySystem& system);

// The collision object above, for a run that collided in `step`.
Json CollisionJson(const Collision& collision, std::int64_t step);

// The object as a string, with bytes that are not UTF-8 replaced rather than
// refused; `indent` as nlohmann::json::dump takes it (-1: one line).
std::string DumpJson(const Json& json, int indent);

}  // namespace quorvane::runs
