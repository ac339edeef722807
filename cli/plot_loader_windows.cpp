#include "cli/plot_loader.h"

namespace quorvane::cli {

// The plot module is drawn with Qt, which this build for Windows does not
// have.
std::variant<runs::RenderPlotFunction, std::string> LoadPlotRenderer() {
  return std::string("this build for Windows draws no plots");
}

}  // namespace quorvane::cli
