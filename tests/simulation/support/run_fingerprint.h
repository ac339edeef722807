#pragma once

#include <cstdint>
#include <string>
#include <vector>

#include "simulation/body_system.h"
#include "simulation/stepping.h"

namespace quorvane::testing {

// The bodies, the steps, the clock and the collision of a run, as exact text.
std::string Fingerprint(const BodySystem& system, const RunTrace& trace);

// Records the steps an observer is shown, with the system's x of body 1.
class StepLog final : public StepObserver {
 public:
  void OnStep(const BodySystem& system, std::int64_t step, Extended clock) override;
  std::vector<std::string> entries;
};

}  // namespace quorvane::testing
