/*
 * Writes a run record as an ordered JSON object and reads such an object back. The writer
 * (ValueJson, SystemJson, CollisionJson, RunJson) builds keys in a fixed order, and DumpJson
 * serialises the result. The reader (ParseRunJson) parses without exceptions, then ReadRunObject
 * walks the keys through Member, WholeMember, TextMember and ValueMember. Each of these throws a
 * JsonProblem naming the dotted path, and ParseRunJson returns that as its message. Values are
 * read back only from their "hex" text.
 */
#include "runs/run_json.h"

#include <nlohmann/json.hpp>

#include "runs/constant_text.h"
#include "runs/run_limits.h"
#include "runs/utf.h"
#include "simulation/coordinate_format.h"
#include "simulation/real_text.h"

namespace quorvane::runs {

using runs::Utf16ToUtf8;

Json SystemJson(const BodySystem& system) {
  Json bodies = Json::array();
  for (const BodyState& body : system.bodies) {
    bodies.push_back(Json{{"x", ValueJson(body.x)},
                          {"y", ValueJson(body.y)},
                          {"z", ValueJson(body.z)},
                          {"vx", ValueJson(body.vx)},
                          {"vy", ValueJson(body.vy)},
                          {"vz", ValueJson(body.vz)}});
  }
  return bodies;
}

// The decimal "text" may be approximate and only the "hex" is ever read back, so both are written.
Json ValueJson(Extended value) {
  return Json{{"text", Utf16ToUtf8(FormatCoordinate(value, u'.'))}, {"hex", HexText(value)}};
}

Json CollisionJson(const Collision& collision, std::int64_t step) {
  // PairBodies gives the two body numbers of a pair index; CollisionMember inverts this by trying
  // all three pairs.
  const auto [i, j] = PairBodies(collision.pair);
  return Json{{"step", step}, {"axis", AxisName(collision.axis)}, {"pair", Json::array({i, j})}};
}

std::string DumpJson(const Json& json, int indent) {
  // The input text may hold any bytes; never let a stray one stop the output.
  return json.dump(indent, ' ', false, Json::error_handler_t::replace);
}

std::string RunJson(std::string_view constant_input, std::optional<std::uint32_t> seed,
                    const RunRecord& record) {
  const bool collided = record.outcome == RunOutcome::Collided;
  Json json;
  json["outcome"] = collided ? "collided" : "finished";
  json["steps"] = record.trace.steps;
  json["clock"] = ValueJson(record.trace.clock);
  // The raw input is kept beside its exact value; the reader reads the input again and demands the
  // same hex.
  json["constant"] =
      Json{{"input", std::string(constant_input)}, {"hex", HexText(record.constant)}};
  json["seed"] = seed ? Json(*seed) : Json(nullptr);
  // "start" is written only for a start past step 0; the reader then requires a step of at least
  // 1, so a start at step 0 is carried by the key's absence.
  if (record.start.steps > 0) {
    json["start"] = Json{{"step", record.start.steps}, {"clock", ValueJson(record.start.clock)}};
  }
  json["initial"] = SystemJson(record.initial);
  json["final"] = collided ? Json(nullptr) : SystemJson(record.final);
  json["collision"] = collided && record.trace.collision
                          ? CollisionJson(*record.trace.collision, record.trace.steps)
                          : Json(nullptr);
  return DumpJson(json, 2);
}

namespace {

// What is wrong with the object, at `where`.
struct JsonProblem {
  std::string message;
};

// Top-level lookups pass an empty `where`, giving "steps: missing"; nested ones give e.g.
// "initial[1].x: missing".
const Json& Member(const Json& object, const std::string& where, const char* key) {
  if (!object.is_object()) {
    throw JsonProblem{where + ": not an object"};
  }
  const auto found = object.find(key);
  if (found == object.end()) {
    throw JsonProblem{(where.empty() ? "" : where + ".") + key + ": missing"};
  }
  return *found;
}

std::string Path(const std::string& where, const char* key) {
  return where.empty() ? key : where + "." + key;
}

std::int64_t WholeMember(const Json& object, const std::string& where, const char* key,
                         std::int64_t low, std::int64_t high) {
  const Json& value = Member(object, where, key);
  // Unsigned numbers are checked against `high` before the cast, so 18446744073709551615 cannot
  // turn negative; floats such as 3.0 pass neither test and are refused.
  const bool in_range = value.is_number_unsigned()
                            ? value.get<std::uint64_t>() <= static_cast<std::uint64_t>(high) &&
                                  static_cast<std::int64_t>(value.get<std::uint64_t>()) >= low
                            : value.is_number_integer() && value.get<std::int64_t>() >= low &&
                                  value.get<std::int64_t>() <= high;
  if (!in_range) {
    throw JsonProblem{Path(where, key) + ": not a whole number from " + std::to_string(low) +
                      " to " + std::to_string(high)};
  }
  // The range check above guarantees the value fits an int64.
  return value.get<std::int64_t>();
}

std::string TextMember(const Json& object, const std::string& where, const char* key) {
  const Json& value = Member(object, where, key);
  if (!value.is_string()) {
    throw JsonProblem{Path(where, key) + ": not a string"};
  }
  return value.get<std::string>();
}

// V: {"text": ..., "hex": exact hex-float text}; only the hex is read.
Extended ValueMember(const Json& object, const std::string& where, const char* key) {
  const std::string path = Path(where, key);
  // For `path` "initial[0].x" a bad member is reported as "initial[0].x.hex: ...".
  const std::string hex = TextMember(Member(object, where, key), path, "hex");
  // Only hex-float text is taken, and only with a lowercase "0x", so decimal text or "0X1p+0" is
  // refused here even if ParseRealText could read it.
  if (!hex.starts_with("0x") && !hex.starts_with("-0x")) {
    throw JsonProblem{path + ".hex: " + QuoteForMessage(hex) + " is not hex-float text"};
  }
  const std::optional<Extended> value = ParseRealText(hex);
  if (!value) {
    throw JsonProblem{path + ".hex: " + QuoteForMessage(hex) + " is not a finite value"};
  }
  return *value;
}

BodySystem SystemMember(const Json& object, const char* key) {
  const Json& bodies = Member(object, "", key);
  if (!bodies.is_array() || bodies.size() != 3) {
    throw JsonProblem{std::string(key) + ": not a list of three bodies"};
  }
  BodySystem system;
  for (std::size_t i = 0; i < 3; ++i) {
    const std::string where = std::string(key) + "[" + std::to_string(i) + "]";
    BodyState& body = system.bodies[i];
    body.x = ValueMember(bodies[i], where, "x");
    body.y = ValueMember(bodies[i], where, "y");
    body.z = ValueMember(bodies[i], where, "z");
    body.vx = ValueMember(bodies[i], where, "vx");
    body.vy = ValueMember(bodies[i], where, "vy");
    body.vz = ValueMember(bodies[i], where, "vz");
  }
  return system;
}

Collision CollisionMember(const Json& object) {
  const Json& collision = Member(object, "", "collision");
  const std::string axis = TextMember(collision, "collision", "axis");
  Collision read;
  // Axis names map to 0, 1, 2; anything else becomes -1 and is refused.
  read.axis = axis == "x" ? 0 : axis == "y" ? 1 : axis == "z" ? 2 : -1;
  if (read.axis < 0) {
    throw JsonProblem{"collision.axis: " + QuoteForMessage(axis) + " is not x, y or z"};
  }
  const Json& pair = Member(collision, "collision", "pair");
  read.pair = -1;
  for (int p = 0; p < 3; ++p) {
    const auto [i, j] = PairBodies(p);
    // The whole array is compared, so [2, 1] or [1, 2, 3] match no pair.
    if (pair == Json::array({i, j})) {
      read.pair = p;
    }
  }
  if (read.pair < 0) {
    throw JsonProblem{"collision.pair: not [1, 2], [2, 3] or [3, 1]"};
  }
  return read;
}

RunJsonContent ReadRunObject(const Json& json) {
  RunJsonContent content;
  RunRecord& record = content.record;
  const std::string outcome = TextMember(json, "", "outcome");
  if (outcome != "finished" && outcome != "collided") {
    throw JsonProblem{"outcome: " + QuoteForMessage(outcome) + " is not finished or collided"};
  }
  record.outcome = outcome == "collided" ? RunOutcome::Collided : RunOutcome::Finished;
  record.trace.steps = WholeMember(json, "", "steps", 0, INT64_MAX);
  record.trace.clock = ValueMember(json, "", "clock");

  content.constant_input = TextMember(Member(json, "", "constant"), "constant", "input");
  record.constant = ValueMember(json, "", "constant");
  // Reading the input with ReadConstantText and comparing HexText strings checks that the input
  // yields exactly the stored value; a refused input fails the same way.
  const auto admitted = ReadConstantText(content.constant_input);
  const Extended* value = std::get_if<Extended>(&admitted);
  if (value == nullptr || HexText(*value) != HexText(record.constant)) {
    throw JsonProblem{"constant: the input " + QuoteForMessage(content.constant_input) +
                      " does not give " + HexText(record.constant)};
  }

  if (!Member(json, "", "seed").is_null()) {
    // The cast cannot lose bits, since the range is 0 to kMaxSeed.
    content.seed = static_cast<std::uint32_t>(WholeMember(json, "", "seed", 0, kMaxSeed));
  }
  // Without "start", record.start keeps its default.
  if (json.contains("start")) {
    record.start.steps = WholeMember(json.at("start"), "start", "step", 1, INT64_MAX);
    record.start.clock = ValueMember(json.at("start"), "start", "clock");
  }
  record.initial = SystemMember(json, "initial");

  const bool collided = record.outcome == RunOutcome::Collided;
  // "final" must be null exactly when the run collided.
  if (Member(json, "", "final").is_null() != collided) {
    throw JsonProblem{collided ? "final: not null after a collision"
                               : "final: null for a finished run"};
  }
  // A collided object holds no final system, so the initial one fills `final`.
  record.final = collided ? record.initial : SystemMember(json, "final");
  if (Member(json, "", "collision").is_null() == collided) {
    throw JsonProblem{collided ? "collision: null for a collided run"
                               : "collision: not null for a finished run"};
  }
  if (collided) {
    record.trace.collision = CollisionMember(json);
    // The collision must fall in the run's last step: a stored "steps" of 120 requires
    // "collision.step" 120.
    if (WholeMember(json.at("collision"), "collision", "step", 0, INT64_MAX) !=
        record.trace.steps) {
      throw JsonProblem{"collision.step: not the run's last step " +
                        std::to_string(record.trace.steps)};
    }
  }
  // Steps count from the run's start, so they cannot be fewer than the start's step.
  if (record.trace.steps < record.start.steps) {
    throw JsonProblem{"steps: fewer than the start's " + std::to_string(record.start.steps)};
  }
  return content;
}

}  // namespace

std::variant<RunJsonContent, std::string> ParseRunJson(std::string_view text) {
  // With exceptions off, bad syntax yields a discarded value instead of a throw.
  const Json json = Json::parse(text, nullptr, false);
  if (json.is_discarded()) {
    return std::string("not JSON text");
  }
  try {
    return ReadRunObject(json);
  } catch (const JsonProblem& problem) {
    return problem.message;
  }
}

}  // namespace quorvane::runs
