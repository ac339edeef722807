#pragma once

#include <string>
#include <variant>

#include "runs/plot_request.h"

namespace quorvane::cli {

// The plot module's renderer (quorvane_render_plot, see runs/plot_request.h):
// already in the process (when linked in), or loaded from
// libquorvane_plot.so next to the executable or in its installed place, so
// that runs without a plot never load Qt. On failure the reason; the build
// for Windows, which has no plot module, always fails.
std::variant<runs::RenderPlotFunction, std::string> LoadPlotRenderer();

}  // namespace quorvane::cli
