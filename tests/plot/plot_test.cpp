// The plot module's drawing, called in-process through its entry point.
#include <gtest/gtest.h>

#include <QByteArray>
#include <QColor>
#include <QImage>
#include <QXmlStreamReader>
#include <map>
#include <string>
#include <utility>
#include <vector>

#include "runs/ensemble.h"
#include "runs/plot_request.h"
#include "tests/simulation/support/hex.h"

namespace quorvane::plot {
namespace {

using quorvane::testing::FromHex;
using runs::DrawInitialState;
using runs::PathRecorder;
using runs::PlotFormat;
using runs::PlotPixels;
using runs::PlotRequest;
using runs::PlotResult;
using runs::RunPath;

// The three bodies' stroke colours as hex text. The SVG test compares them as strings with stroke
// attributes, so they must be spelled exactly as the output writes them. The PNG test turns each
// into an opaque RGB value to count pixels.
const char* const kBodyColours[3] = {"#8b0000", "#9acd32", "#0000ff"};

// Records the path of the run that the seed's initial state takes under constant g up to end_time.
// The recorder sees the starting state through Begin before AdvanceUntil is given it.
RunPath PathOfRun(std::uint32_t seed, Extended g, std::int32_t end_time) {
  RunPath path;
  PathRecorder recorder(path);
  BodySystem system = DrawInitialState(seed);
  recorder.Begin(system);
  // AdvanceUntil needs a trace, but only the recorded path is returned.
  RunTrace trace;
  AdvanceUntil(system, g, end_time, trace, &recorder);
  return path;
}

// The request points at the caller's path, so the path must outlive the call. The title is the
// same whatever the run, and the SVG test looks for its start in the output.
PlotResult Render(const RunPath& path, PlotFormat format, PlotPixels size, bool collided = false) {
  PlotRequest request;
  request.path = &path;
  request.title = "G = 9.8   end time 10   seed 42   finished after 10000 steps";
  request.collided = collided;
  request.format = format;
  request.size = size;
  PlotResult result;
  // The entry point takes pointers to the request and the result. It reports failure through
  // result.error, which the tests expect to be empty on success.
  quorvane_render_plot(&request, &result);
  return result;
}

// The SVG's <path> elements that draw a line of many points, by the stroke
// colour they get from themselves or the groups around them; empty when the
// text is not well-formed XML.
std::map<std::string, int> LongPathsByStroke(const std::string& svg) {
  QXmlStreamReader xml(QByteArray::fromStdString(svg));
  // A stack of inherited strokes, seeded with an empty string for elements outside any stroked
  // group. Each start element pushes the stroke it uses and each end element pops one, so the back
  // is the enclosing element's stroke.
  std::vector<QString> strokes = {QString()};
  std::map<std::string, int> paths;
  while (!xml.atEnd()) {
    xml.readNext();
    if (xml.isStartElement()) {
      const auto attributes = xml.attributes();
      const QString stroke = attributes.hasAttribute("stroke")
                                 ? attributes.value("stroke").toString()
                                 : strokes.back();
      // Only paths with more than 50 line-to commands count, so short paths drawn with few points
      // are left out.
      if (xml.name() == QStringLiteral("path") &&
          attributes.value("d").count(QLatin1Char('L')) > 50) {
        ++paths[stroke.toStdString()];
      }
      strokes.push_back(stroke);
    } else if (xml.isEndElement()) {
      strokes.pop_back();
    }
  }
  // A parse error also ends the loop, so the check comes after it. The empty map it returns then
  // gives every colour a count of 0.
  if (xml.hasError()) {
    ADD_FAILURE() << xml.errorString().toStdString();
    return {};
  }
  return paths;
}

int PixelsOfColour(const QImage& image, const char* colour) {
  // QColor gives an opaque RGB with full alpha, so exact equality with pixel() counts only fully
  // opaque pixels of exactly that colour.
  const QRgb wanted = QColor(QString::fromLatin1(colour)).rgb();
  int count = 0;
  for (int y = 0; y < image.height(); ++y) {
    for (int x = 0; x < image.width(); ++x) {
      count += image.pixel(x, y) == wanted ? 1 : 0;
    }
  }
  return count;
}

// Well-formed XML holding each body's path once in each of the three panels.
TEST(RenderPlot, SvgHoldsThreePathsPerBody) {
  const PlotResult plot = Render(PathOfRun(42, FromHex("9.8"), 10), PlotFormat::kSvg, PlotPixels{});
  ASSERT_EQ(plot.error, "");
  const std::map<std::string, int> paths = LongPathsByStroke(plot.bytes);
  for (const char* colour : kBodyColours) {
    SCOPED_TRACE(colour);
    // at() would throw for a colour with no paths, so a missing colour counts as 0 and fails as a
    // plain mismatch.
    EXPECT_EQ(paths.count(colour) ? paths.at(colour) : 0, 3);
  }
  EXPECT_NE(plot.bytes.find("<desc>G = 9.8   end time 10   seed 42"), std::string::npos);
  // PlotPixels{} asks for the default size, which this viewBox shows is 1500 by 520.
  EXPECT_NE(plot.bytes.find("viewBox=\"0 0 1500 520\""), std::string::npos);
}

struct Picture {
  const char* name;
  PlotPixels size;
};

class PngPlot : public ::testing::TestWithParam<Picture> {};

// The default size, the smallest and an odd one.
INSTANTIATE_TEST_SUITE_P(Sizes, PngPlot,
                         ::testing::Values(Picture{"Default", PlotPixels{}},
                                           Picture{"Smallest", PlotPixels{300, 200}},
                                           Picture{"Tall", PlotPixels{641, 977}}),
                         [](const auto& info) { return info.param.name; });

TEST_P(PngPlot, DecodesAtTheRequestedSizeWithEveryBodysColour) {
  const PlotResult plot =
      Render(PathOfRun(42, FromHex("9.8"), 10), PlotFormat::kPng, GetParam().size);
  ASSERT_EQ(plot.error, "");
  // A PNG file starts with byte 0x89 and then "PNG". Checking this before decoding tells a wrong
  // format apart from a broken image.
  ASSERT_TRUE(plot.bytes.starts_with("\x89PNG"));
  const QImage image = QImage::fromData(QByteArray::fromStdString(plot.bytes), "PNG");
  ASSERT_FALSE(image.isNull());
  EXPECT_EQ(image.width(), GetParam().size.width);
  EXPECT_EQ(image.height(), GetParam().size.height);
  for (const char* colour : kBodyColours) {
    EXPECT_GT(PixelsOfColour(image, colour), 0) << colour;
  }
}

// A run that hardly moves (G = 0) and one that flies far (G = 20) both draw,
// and so does one that ends in a collision after a single step.
TEST(RenderPlot, DrawsBothExtentsAndAShortCollidedRun) {
  // Both runs use seed 7: G = 0 runs to end time 1, and G = 20 runs to end time 10.
  for (const auto& [g, end_time] : {std::pair{Extended{0}, 1}, std::pair{Extended{20}, 10}}) {
    EXPECT_EQ(Render(PathOfRun(7, g, end_time), PlotFormat::kPng, PlotPixels{}).error, "");
  }
  RunPath only_the_start;
  // A path of a single point with collided set must draw without error, yet it holds no long path.
  only_the_start.points.push_back({1, 2, 3, 4, 5, 6, 7, 8, 9});
  const PlotResult plot = Render(only_the_start, PlotFormat::kSvg, PlotPixels{}, true);
  EXPECT_EQ(plot.error, "");
  EXPECT_TRUE(LongPathsByStroke(plot.bytes).empty());
}

TEST(RenderPlot, RefusesAnEmptyPath) {
  // With no points at all, rendering fails and result.error carries this message.
  EXPECT_EQ(Render(RunPath{}, PlotFormat::kPng, PlotPixels{}).error, "the run has no path to draw");
}

}  // namespace
}  // namespace quorvane::plot
