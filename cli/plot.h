#pragma once

#include <array>
#include <cstdint>
#include <string>
#include <variant>
#include <vector>

#include "cli/options.h"
#include "simulation/body_system.h"
#include "simulation/stepping.h"

namespace quorvane::cli {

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

// What to draw: the path, the title line, whether the run ended in a
// collision (its last point is then the last complete step), and the file.
struct PlotRequest {
  const RunPath* path = nullptr;
  std::string title;
  bool collided = false;
  PlotKind kind = PlotKind::kSvg;
  PlotSize size;
};

// The bytes of the SVG or PNG file, or why there are none.
struct PlotResult {
  std::string bytes;
  std::string error;  // empty on success
};

// Draws the run: three panels with the x-y, x-z and y-z projections, the
// bodies' paths in dark red, yellow-green and blue, hollow circles at the
// starts and filled circles at the ends (crosses after a collision), axes
// with ticks at round numbers and their values, the title line and a legend.
// Each panel scales its two axes on their own to the path's extent. Uses Qt's
// painter with the offscreen platform (a QGuiApplication is made for the call
// when the process has none), so it needs no display. Lives in the plot
// module, which holds the program's only Qt dependency.
extern "C" [[gnu::visibility("default")]] void quorvane_render_plot(const PlotRequest* request,
                                                                    PlotResult* result);

using RenderPlotFunction = void (*)(const PlotRequest*, PlotResult*);

// The plot module's renderer: already in the process (when linked in), or
// loaded from libquorvane_plot.so next to the executable or in its installed
// place, so that runs without a plot never load Qt. On failure the reason.
std::variant<RenderPlotFunction, std::string> LoadPlotRenderer();

}  // namespace quorvane::cli
