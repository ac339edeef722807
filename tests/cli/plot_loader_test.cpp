#include "cli/plot_loader.h"

#include <gtest/gtest.h>

#include <string>
#include <variant>

namespace quorvane::cli {
namespace {

// A module that is part of the process already (linked into this test) is the
// one used, with nothing loaded beside it.
TEST(LoadPlotRenderer, TakesTheRendererAlreadyInTheProcess) {
  const std::variant<runs::RenderPlotFunction, std::string> renderer = LoadPlotRenderer();
  ASSERT_TRUE(std::holds_alternative<runs::RenderPlotFunction>(renderer))
      << std::get<std::string>(renderer);
  EXPECT_EQ(std::get<runs::RenderPlotFunction>(renderer), &quorvane_render_plot);
}

}  // namespace
}  // namespace quorvane::cli
