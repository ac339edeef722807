#pragma once

#include <string>
#include <variant>

#include "runs/run_path.h"

namespace quorvane::cli {

// The file's format and the picture's size in pixels.
enum class PlotFormat { kSvg, kPng };
struct PlotPixels {
  int width = 1500;
  int height = 520;
};

// What to draw: the path, the title line, whether the run ended in a
// collision (its last point is then the last complete step), and the file.
struct PlotRequest {
  const runs::RunPath* path = nullptr;
  std::string title;
  bool collided = false;
  PlotFormat format = PlotFormat::kSvg;
  PlotPixels size;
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
