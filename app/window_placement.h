#pragma once

#include <QPoint>
#include <QRect>
#include <QSize>

class QWidget;

namespace quorvane {

// The rectangle that spans all screens: the union of their geometries.
QRect DesktopRect();

// The top-left corner of a window frame of `frame_size` centred on `desktop`:
// left = desktop left + desktop width / 2 - frame width / 2, and likewise for
// top, each half an integer division that drops the remainder; a left or top
// smaller than the desktop's own is raised to it, so a frame larger than the
// desktop starts at its top-left corner.
QPoint CentredFramePosition(const QRect& desktop, const QSize& frame_size);

// How the launcher asked the program's first window to appear.
enum class ShowRequest { kNormal, kMaximized, kMinimized };

// The launcher's request: on Windows the show command of the process's start-up
// information; elsewhere there is none (an X11 or Wayland launcher passes no
// such request), so kNormal.
ShowRequest LauncherShowRequest();

// Shows the main window for the first time: its frame centred on the
// desktop, `focus` holding the keyboard focus, then maximised, minimised or
// shown normally as `request` says (a maximised or minimised window comes back
// to the centre when restored).
//
// Where the window system adds the frame only once the window is mapped (X11),
// the window is first placed by its client size and moved once more when its
// frame becomes known, so that the frame, not the client area, ends up centred.
void ShowMainWindow(QWidget& window, QWidget* focus, ShowRequest request);

}  // namespace quorvane
