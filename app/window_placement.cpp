#include "app/window_placement.h"

#include <QEvent>
#include <QGuiApplication>
#include <QObject>
#include <QScreen>
#include <QWidget>
#include <algorithm>

#ifdef Q_OS_WIN
#ifndef NOMINMAX
#define NOMINMAX  // keeps std::max usable
#endif
#include <windows.h>
#endif

namespace quorvane {

namespace {

void CentreFrame(QWidget& window) {
  window.move(CentredFramePosition(DesktopRect(), window.frameGeometry().size()));
}

// Centres the window again once the window manager has put its frame around
// it, which shows as the first move whose frame differs from the client area;
// then it deletes itself.
class FrameCentring : public QObject {
 public:
  explicit FrameCentring(QWidget& window) : QObject(&window), window_(window) {
    window.installEventFilter(this);
  }

  bool eventFilter(QObject* watched, QEvent* event) override {
    if (watched == &window_ && (event->type() == QEvent::Move || event->type() == QEvent::Resize) &&
        window_.frameGeometry() != window_.geometry()) {
      window_.removeEventFilter(this);
      if (!window_.isMaximized() && !window_.isMinimized()) CentreFrame(window_);
      deleteLater();
    }
    return false;
  }

 private:
  QWidget& window_;
};

}  // namespace

QRect DesktopRect() {
  QRect desktop;
  for (const QScreen* screen : QGuiApplication::screens()) desktop |= screen->geometry();
  return desktop;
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

void ShowMainWindow(QWidget& window, QWidget* focus, ShowRequest request) {
  window.ensurePolished();
  CentreFrame(window);
  new FrameCentring(window);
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
