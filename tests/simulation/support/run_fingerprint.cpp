/*
 * Builds exact text records of a run. Fingerprint joins the step count, the final clock, any
 * collision's axis and pair, and each body's six hex values into one string. StepLog keeps one
 * entry per observed step.
 */
#include "tests/simulation/support/run_fingerprint.h"

#include "tests/simulation/support/hex.h"

namespace quorvane::testing {

std::string Fingerprint(const BodySystem& system, const RunTrace& trace) {
  std::string text = std::to_string(trace.steps) + " " + Hex(trace.clock);
  if (trace.collision) {
    text += " collided " + std::to_string(trace.collision->axis) + " " +
            std::to_string(trace.collision->pair);
  }
  for (const BodyState& b : system.bodies) {
    // A body's six texts are joined with no separator, with one space before each body.
    text += " " + Hex(b.x) + Hex(b.y) + Hex(b.z) + Hex(b.vx) + Hex(b.vy) + Hex(b.vz);
  }
  return text;
}

void StepLog::OnStep(const BodySystem& system, std::int64_t step, Extended clock) {
  // Only body 1's x goes into each entry, alongside the step and the clock.
  entries.push_back(std::to_string(step) + " " + Hex(clock) + " " + Hex(system.bodies[0].x));
}

}  // namespace quorvane::testing
