#include "app/window_placement.h"

#include <QEvent>
#include <QGuiApplication>
#include <QObject>
#include <QScreen>
#include <QWidget>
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
  return screen != nullptr ? screen->availableGeometry().size() : QSize();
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
        (type == QEvent::Move || type == QEvent::Resize || type == QEvent::Paint) &&
        window_.frameGeometry() != window_.geometry()) {
      window_.removeEventFilter(this);
      if (!window_.isMaximized() && !window_.isMinimized()) {
        const QMargins frame = FrameMargins(window_);
        const QSize client = fit_ ? fit_(AvailableSize().shrunkBy(frame)) : window_.size();
        CentreFrame(window_, client.grownBy(frame));
      }
      deleteLater();
    }
    return false;
  }

 private:
  QWidget& window_;
  FitToRoom fit_;
};

}  // namespace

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

QMargins ExpectedFrameMargins(QWidget& window) {
  if (window.isVisible() && window.frameGeometry() != window.geometry())
    return FrameMargins(window);
  window.winId();
  return RequestFrameExtents(window, kFrameRequestTimeoutMs).value_or(kFrameAllowance);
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
  const QSize available = AvailableSize();
  QSize client = window.size();
  if (fit && !available.isEmpty()) {
    const QSize with_allowance = client.grownBy(kFrameAllowance);
    if (with_allowance.width() > available.width() ||
        with_allowance.height() > available.height()) {
      client = fit(available.shrunkBy(ExpectedFrameMargins(window)));
    }
  }
  // Before the window is mapped its frame is not known: it is centred by its
  // client area, and again once the frame is there.
  CentreFrame(window, client.grownBy(FrameMargins(window)));
  new FrameCentring(window, std::move(fit));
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
}

}  // namespace quorvane
