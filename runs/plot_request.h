#pragma once

#include <string>

#include "runs/run_path.h"

// The interface of the plot module (plot/), a shared library that a front end
// loads when a plot is asked for: what it is given and what it gives back.
// Both sides include this header; neither includes the other.

namespace quorvane::runs {

// The file's format and the picture's size in pixels.
enum class PlotFormat { kSvg, kPng };
struct PlotPixels {
  int width = 1500;
  int height = 520;
};

// What to draw: the path, the title line, whether the run ended in a
// collision (its last point is then the last complete step), and the file.
struct PlotRequest {
  const RunPath* path = nullptr;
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

// The module's entry point, as a loader finds it by name.
using RenderPlotFunction = void (*)(const PlotRequest*, PlotResult*);
inline constexpr const char* kRenderPlotEntryPoint = "quorvane_render_plot";

}  // namespace quorvane::runs

// Draws the run: three panels with the x-y, x-z and y-z projections, the
// bodies' paths in dark red, yellow-green and blue, hollow circles at the
// starts and filled circles at the ends (crosses after a collision), axes
// with ticks at round numbers and their values, the title line and a legend.
// Each panel scales its two axes on their own to the path's extent. Uses Qt's
// painter with the offscreen platform (a QGuiApplication is made for the call
// when the process has none), so it needs no display. Defined by the plot
// module, which holds the command line's only Qt dependency.
extern "C" [[gnu::visibility("default")]] void quorvane_render_plot(
    const quorvane::runs::PlotRequest* request, quorvane::runs::PlotResult* result);
