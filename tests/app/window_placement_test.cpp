#include "app/window_placement.h"

#include <gtest/gtest.h>

#include <QApplication>
#include <QLineEdit>
#include <QPushButton>
#include <QTest>
#include <QVBoxLayout>
#include <QWidget>
#include <ostream>

namespace quorvane {
namespace {

struct PlacementCase {
  const char* name;
  QRect desktop;
  QSize frame;
  QPoint top_left;
};

void PrintTo(const PlacementCase& c, std::ostream* os) { *os << c.name; }

class CentredFramePositionTest : public testing::TestWithParam<PlacementCase> {};

TEST_P(CentredFramePositionTest, CentresTheFrameOnTheDesktop) {
  EXPECT_EQ(CentredFramePosition(GetParam().desktop, GetParam().frame), GetParam().top_left);
}

INSTANTIATE_TEST_SUITE_P(
    Desktops, CentredFramePositionTest,
    testing::Values(
        // One screen: each half drops its remainder on its own (673 / 2 = 336,
        // 1279 / 2 = 639, 775 / 2 = 387).
        PlacementCase{"OneScreen", {0, 0, 1280, 1024}, {776, 673}, {252, 176}},
        PlacementCase{"OddSizes", {0, 0, 1279, 1023}, {775, 674}, {252, 174}},
        // Two screens side by side: the window straddles them.
        PlacementCase{"TwoScreens", {0, 0, 3840, 1080}, {1000, 800}, {1420, 140}},
        // A desktop that starts left of and above the origin.
        PlacementCase{"NegativeOrigin", {-1920, -200, 3840, 1280}, {1000, 800}, {-500, 40}},
        // A frame larger than the desktop starts at the desktop's own corner.
        PlacementCase{"TooWide", {0, 0, 800, 600}, {1000, 500}, {0, 50}},
        PlacementCase{"TooTall", {100, 50, 800, 600}, {400, 700}, {300, 50}},
        PlacementCase{"TooLargeNegative", {-1024, -10, 1024, 768}, {1200, 900}, {-1024, -10}}),
    [](const testing::TestParamInfo<PlacementCase>& info) { return info.param.name; });

struct InsideCase {
  const char* name;
  QPoint top_left;
  QSize frame;
  QRect area;
  QPoint expected;
};

void PrintTo(const InsideCase& c, std::ostream* os) { *os << c.name; }

class KeptInsideTest : public testing::TestWithParam<InsideCase> {};

TEST_P(KeptInsideTest, MovesTheFrameTheLeastIntoTheArea) {
  const InsideCase& c = GetParam();
  EXPECT_EQ(KeptInside(c.top_left, c.frame, c.area), c.expected);
}

INSTANTIATE_TEST_SUITE_P(
    Frames, KeptInsideTest,
    testing::Values(
        // A frame inside the area stays where the centring put it.
        InsideCase{"Inside", {156, 99}, {970, 827}, {0, 0, 1280, 994}, {156, 99}},
        // Centred on a 768-pixel screen, it would reach under a 30-pixel panel.
        InsideCase{"UnderABottomPanel", {251, 15}, {863, 738}, {0, 0, 1366, 738}, {251, 0}},
        InsideCase{"UnderATopPanel", {100, 10}, {800, 600}, {0, 32, 1280, 768}, {100, 32}},
        InsideCase{"PastTheRight", {900, 100}, {500, 400}, {0, 0, 1280, 1024}, {780, 100}},
        // Larger than the area: its top-left corner.
        InsideCase{"LargerThanTheArea", {-20, -30}, {1400, 900}, {0, 24, 1280, 776}, {0, 24}},
        InsideCase{"NoArea", {5, 6}, {100, 100}, {}, {5, 6}}),
    [](const testing::TestParamInfo<InsideCase>& info) { return info.param.name; });

// A window like the main one: a fixed size, and a Start button that is not
// the first control in the focus chain.
class Window : public QWidget {
 public:
  Window() {
    auto* layout = new QVBoxLayout(this);
    layout->addWidget(new QLineEdit(this));
    start = new QPushButton(QStringLiteral("Start"), this);
    layout->addWidget(start);
    setFixedSize(420, 310);
  }
  QPushButton* start;
};

TEST(ShowMainWindow, CentresTheFrameAndFocusesTheGivenControl) {
  Window window;
  ShowMainWindow(window, window.start, ShowRequest::kNormal);
  ASSERT_TRUE(QTest::qWaitForWindowActive(&window));
  EXPECT_EQ(window.frameGeometry().topLeft(),
            CentredFramePosition(DesktopRect(), window.frameGeometry().size()));
  EXPECT_EQ(window.size(), QSize(420, 310));
  EXPECT_EQ(QApplication::focusWidget(), window.start);
}

// A refit gives the layout the screen's resolution and the room the frame
// leaves in the work area, then moves the frame the least distance into it.
TEST(RefitInto, FitsTheRoomAndKeepsTheFrameInside) {
  Window window;
  window.move(900, 700);
  window.show();
  ASSERT_TRUE(QTest::qWaitForWindowExposed(&window));
  ScreenResolution given{};
  QSize room;
  const FitToRoom fit = [&](const ScreenResolution& resolution, const QSize& r) {
    given = resolution;
    room = r;
    window.setFixedSize(300, 200);
    return QSize(300, 200);
  };
  RefitInto(window, fit, {144, 1.5}, {0, 24, 1024, 744}, {2, 20, 2, 2});
  EXPECT_EQ(given.logical_dpi, 144);
  EXPECT_EQ(given.device_pixel_ratio, 1.5);
  EXPECT_EQ(room, QSize(1020, 722));
  EXPECT_EQ(window.frameGeometry().topLeft(), QPoint(1024 - 304, 24 + 744 - 222));

  // A frame already inside stays where it is.
  window.move(100, 100);
  RefitInto(window, fit, {96, 1}, {0, 24, 1024, 744}, {2, 20, 2, 2});
  EXPECT_EQ(window.frameGeometry().topLeft(), QPoint(100, 100));
}

struct RequestCase {
  const char* name;
  ShowRequest request;
  Qt::WindowStates states;
};

void PrintTo(const RequestCase& c, std::ostream* os) { *os << c.name; }

class ShowRequestTest : public testing::TestWithParam<RequestCase> {};

// The launcher's request decides the first state; a normal show is neither
// maximised nor minimised.
TEST_P(ShowRequestTest, FirstShowFollowsTheRequest) {
  Window window;
  ShowMainWindow(window, window.start, GetParam().request);
  EXPECT_TRUE(window.isVisible());
  EXPECT_EQ(window.windowState() & (Qt::WindowMaximized | Qt::WindowMinimized), GetParam().states);
}

INSTANTIATE_TEST_SUITE_P(
    Requests, ShowRequestTest,
    testing::Values(RequestCase{"Normal", ShowRequest::kNormal, {}},
                    RequestCase{"Maximized", ShowRequest::kMaximized, Qt::WindowMaximized},
                    RequestCase{"Minimized", ShowRequest::kMinimized, Qt::WindowMinimized}),
    [](const testing::TestParamInfo<RequestCase>& info) { return info.param.name; });

#ifndef Q_OS_WIN
TEST(LauncherShowRequest, IsNormalWhereThePlatformPassesNone) {
  EXPECT_EQ(LauncherShowRequest(), ShowRequest::kNormal);
}
#endif

}  // namespace
}  // namespace quorvane
