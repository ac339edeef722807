#include "runs/run_json.h"

#include <nlohmann/json.hpp>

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

Json ValueJson(Extended value) {
  return Json{{"text", Utf16ToUtf8(FormatCoordinate(value, u'.'))}, {"hex", HexText(value)}};
}

Json CollisionJson(const Collision& collision, std::int64_t step) {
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
  json["constant"] =
      Json{{"input", std::string(constant_input)}, {"hex", HexText(record.constant)}};
  json["seed"] = seed ? Json(*seed) : Json(nullptr);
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

}  // namespace quorvane::runs
