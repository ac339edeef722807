#pragma once

#include <array>
#include <cstddef>
#include <cstdint>
#include <vector>

#include "simulation/body_system.h"
#include "simulation/extended.h"
#include "simulation/stepping.h"

namespace quorvane::runs {

// The positions of a run after every complete step, from step 0 (the initial
// state): x1 y1 z1 x2 y2 z2 x3 y3 z3, in double precision, which is plenty
// for a picture.
struct RunPath {
  std::vector<std::array<double, 9>> points;
};

// Records a run's path as its observer.
class PathRecorder final : public StepObserver {
 public:
  explicit PathRecorder(RunPath& path) : path_(path) {}
  void Begin(const BodySystem& initial) { Record(initial); }
  void OnStep(const BodySystem& system, std::int64_t /*step*/, Extended /*clock*/) override {
    Record(system);
  }

 private:
  void Record(const BodySystem& system) {
    std::array<double, 9>& point = path_.points.emplace_back();
    for (std::size_t i = 0; i < 3; ++i) {
      const BodyState& body = system.bodies[i];
      point[3 * i] = ToDouble(body.x);
      point[3 * i + 1] = ToDouble(body.y);
      point[3 * i + 2] = ToDouble(body.z);
    }
  }
  RunPath& path_;
};

}  // namespace quorvane::runs
