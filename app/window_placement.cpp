#include "app/window_placement.h"

#include <QAbstractNativeEventFilter>
#include <QCoreApplication>
#include <QEvent>
#include <QGuiApplication>
#include <QList>
#include <QObject>
#include <QScreen>
#include <QTimer>
#include <QWidget>
#include <QWindow>
#include <algorithm>
#include <utility>

#include "ui/x11_window.h"

#ifdef Q_OS_WIN
#ifndef NOMINMAX
#define NOMINMAX  // keeps std::max usable
#endif
#include <windows.h>
#endif

namespace quorvane {

namespace {

// How long the window manager may take to say what frame it will draw.
constexpr int kFrameRequestTimeoutMs = 500;

// The window's frame as margins around its client area: none before it is mapped.
QMargins FrameMargins(const QWidget& window) {
  const QRect frame = window.frameGeometry();
  const QRect client = window.geometry();
  return {client.left() - frame.left(), client.top() - frame.top(), frame.right() - client.right(),
          frame.bottom() - client.bottom()};
}

// Centres a frame of `frame_size` on the desktop, inside the available areas.
void CentreFrame(QWidget& window, const QSize& frame_size) {
  window.move(KeptInside(CentredFramePosition(DesktopRect(), frame_size), frame_size,
                         AvailableDesktopRect()));
}

// The screen the window opens on: the one at the desktop's centre.
const QScreen* OpeningScreen() {
  const QScreen* screen = QGuiApplication::screenAt(DesktopRect().center());
  return screen != nullptr ? screen : QGuiApplication::primaryScreen();
}

QSize AvailableSize() {
  const QScreen* screen = OpeningScreen();
  return screen != nullptr ? WorkArea(*screen).size() : QSize();
}

ScreenResolution OpeningResolution() {
  const QScreen* screen = OpeningScreen();
  return screen != nullptr ? ResolutionOf(*screen, std::nullopt) : ScreenResolution{};
}

// Centres the window again once the window manager has put its frame around
// it, after fitting it once more to the room that frame leaves; then it deletes
// itself.
class FrameCentring : public QObject {
 public:
  FrameCentring(QWidget& window, FitToRoom fit)
      : QObject(&window), window_(window), fit_(std::move(fit)) {
    window.installEventFilter(this);
  }

  bool eventFilter(QObject* watched, QEvent* event) override {
    // The manager's frame shows as a move of the client area, or, where the
    // client area keeps its place, by the first paint of the mapped window.
    const QEvent::Type type = event->type();
    if (watched == &window_ &&
        (type == QEvent::Move || type == QEvent::Resize || type == QEvent::Paint)) {
      CentreOnceFramed();
    }
    return false;
  }

  // Fits and centres the window if its frame is known, once.
  void CentreOnceFramed() {
    if (done_ || window_.frameGeometry() == window_.geometry()) return;
    done_ = true;
    window_.removeEventFilter(this);
    if (!window_.isMaximized() && !window_.isMinimized()) {
      const QMargins frame = FrameMargins(window_);
      const QSize client =
          fit_ ? fit_(OpeningResolution(), AvailableSize().shrunkBy(frame)) : window_.size();
      CentreFrame(window_, client.grownBy(frame));
    }
    deleteLater();
  }

 private:
  QWidget& window_;
  FitToRoom fit_;
  bool done_ = false;
};

// Refits the window when its screen changes; see FollowScreen.
class ScreenFollowing : public QObject, public QAbstractNativeEventFilter {
 public:
  ScreenFollowing(QWidget& window, FitToRoom fit)
      : QObject(&window), window_(window), fit_(std::move(fit)) {
    timer_.setSingleShot(true);
    timer_.setInterval(kRefitDelayMs);
    connect(&timer_, &QTimer::timeout, this, &ScreenFollowing::Refit);
    window.installEventFilter(this);
    window.winId();
    connect(window.windowHandle(), &QWindow::screenChanged, this, [this](QScreen* screen) {
      Watch(screen);
      timer_.start();
    });
    Watch(window.screen());
    QCoreApplication::instance()->installNativeEventFilter(this);
  }
  ~ScreenFollowing() override { QCoreApplication::instance()->removeNativeEventFilter(this); }

  bool eventFilter(QObject* watched, QEvent* event) override {
    // A window that is being moved settles first.
    if (watched == &window_ && event->type() == QEvent::Move && timer_.isActive()) timer_.start();
    return false;
  }

  bool nativeEventFilter(const QByteArray& type, void* message, qintptr*) override {
    if (type == "xcb_generic_event_t" && IsResourceChange(message) &&
        qEnvironmentVariableIntValue("QT_FONT_DPI") <= 0) {
      const std::optional<double> dpi = XftDpi();
      // Qt takes 96 where the desktop sets no resolution.
      const double now = dpi.value_or(96);
      if (!xft_dpi_ || *xft_dpi_ != now) {
        xft_dpi_ = now;
        timer_.start();
      }
    }
    return false;
  }

 private:
  void Watch(QScreen* screen) {
    for (const QMetaObject::Connection& connection : screen_connections_) disconnect(connection);
    screen_connections_.clear();
    if (screen == nullptr) return;
    const auto later = [this] { timer_.start(); };
    screen_connections_ = {
        connect(screen, &QScreen::geometryChanged, this, later),
        connect(screen, &QScreen::availableGeometryChanged, this, later),
        connect(screen, &QScreen::logicalDotsPerInchChanged, this, later),
    };
  }

  void Refit() {
    const QScreen* screen = window_.screen();
    if (screen == nullptr || !window_.isVisible() || window_.isMaximized() ||
        window_.isMinimized() || window_.isFullScreen()) {
      return;
    }
    RefitInto(window_, fit_, ResolutionOf(*screen, xft_dpi_), WorkArea(*screen),
              FrameMargins(window_));
  }

  QWidget& window_;
  FitToRoom fit_;
  QTimer timer_;
  QList<QMetaObject::Connection> screen_connections_;
  std::optional<double> xft_dpi_;
};

}  // namespace

ScreenResolution ResolutionOf(const QScreen& screen, std::optional<double> xft_dpi) {
  return {xft_dpi.value_or(screen.logicalDotsPerInchY()), screen.devicePixelRatio()};
}

QRect WorkArea(const QScreen& screen) {
  const QRect available = screen.availableGeometry();
  if (!QGuiApplication::platformName().startsWith(QLatin1String("wayland"))) return available;
  return {available.topLeft(), available.size() - kUntoldPanelAllowance};
}

void RefitInto(QWidget& window, const FitToRoom& fit, const ScreenResolution& resolution,
               const QRect& area, const QMargins& frame) {
  const QSize client = fit(resolution, area.size().shrunkBy(frame));
  const QPoint top_left = window.frameGeometry().topLeft();
  const QPoint inside = KeptInside(top_left, client.grownBy(frame), area);
  if (inside != top_left) window.move(inside);
}

void FollowScreen(QWidget& window, FitToRoom fit) { new ScreenFollowing(window, std::move(fit)); }

QRect DesktopRect() {
  QRect desktop;
  for (const QScreen* screen : QGuiApplication::screens()) desktop |= screen->geometry();
  return desktop;
}

QRect AvailableDesktopRect() {
  QRect available;
  for (const QScreen* screen : QGuiApplication::screens()) available |= screen->availableGeometry();
  return available;
}

QPoint KeptInside(const QPoint& top_left, const QSize& frame_size, const QRect& area) {
  if (area.isEmpty()) return top_left;
  const int left =
      std::max(area.left(), std::min(top_left.x(), area.right() + 1 - frame_size.width()));
  const int top =
      std::max(area.top(), std::min(top_left.y(), area.bottom() + 1 - frame_size.height()));
  return {left, top};
}

QPoint CentredFramePosition(const QRect& desktop, const QSize& frame_size) {
  const int left = desktop.left() + desktop.width() / 2 - frame_size.width() / 2;
  const int top = desktop.top() + desktop.height() / 2 - frame_size.height() / 2;
  return {std::max(left, desktop.left()), std::max(top, desktop.top())};
}

ShowRequest LauncherShowRequest() {
#ifdef Q_OS_WIN
  STARTUPINFOW info{};
  info.cb = sizeof info;
  GetStartupInfoW(&info);
  if (info.dwFlags & STARTF_USESHOWWINDOW) {
    switch (info.wShowWindow) {
      case SW_SHOWMAXIMIZED:
        return ShowRequest::kMaximized;
      case SW_SHOWMINIMIZED:
      case SW_MINIMIZE:
      case SW_SHOWMINNOACTIVE:
        return ShowRequest::kMinimized;
      default:
        break;
    }
  }
#endif
  return ShowRequest::kNormal;
}

void ShowMainWindow(QWidget& window, QWidget* focus, ShowRequest request, FitToRoom fit) {
  window.ensurePolished();
  // The frame the window manager will draw, where it says so before the
  // window is mapped: the window is fitted and centred with it from the start,
  // so that nothing moves it once it is shown.
  window.winId();
  const std::optional<QMargins> frame = RequestFrameExtents(window, kFrameRequestTimeoutMs);
  const QSize available = AvailableSize();
  QSize client = window.size();
  if (fit && !available.isEmpty()) {
    const QSize room = available.shrunkBy(frame.value_or(kFrameAllowance));
    if (client.width() > room.width() || client.height() > room.height())
      client = fit(OpeningResolution(), room);
  }
  // Centred with that frame; without one, by its client area, and again once
  // the frame is there.
  CentreFrame(window, client.grownBy(frame.value_or(QMargins())));
  auto* centring = new FrameCentring(window, fit);
  if (focus != nullptr) focus->setFocus(Qt::OtherFocusReason);
  switch (request) {
    case ShowRequest::kMaximized:
      window.showMaximized();
      break;
    case ShowRequest::kMinimized:
      window.showMinimized();
      break;
    case ShowRequest::kNormal:
      window.show();
      break;
  }
  // Where the toolkit draws the frame itself (Qt's decorations under a
  // Wayland compositor), the frame is known once the window is shown, before
  // its first picture reaches the compositor, which places the window by the
  // size of that picture: the window takes its size now.
  centring->CentreOnceFramed();
  if (fit) FollowScreen(window, std::move(fit));
}

}  // namespace quorvane
