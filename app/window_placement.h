#pragma once

#include <QMargins>
#include <QPoint>
#include <QRect>
#include <QSize>
#include <functional>
#include <optional>

class QScreen;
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

// The rectangle that spans the screens' available areas (panels and docks
// excluded): the union of their available geometries.
QRect AvailableDesktopRect();

// `top_left` of a frame of `frame_size`, moved the least distance that puts
// the frame inside `area`; a frame larger than `area` is aligned with its
// top-left corner. A frame already inside stays where it is.
QPoint KeptInside(const QPoint& top_left, const QSize& frame_size, const QRect& area);

// The resolution a window's layout is scaled for: the screen's logical pixels
// per inch (on X11 the desktop's Xft.dpi) and its device pixel ratio.
struct ScreenResolution {
  double logical_dpi = 96;
  double device_pixel_ratio = 1;
};

// Lays a window out for a screen of `resolution` to fit the room given for its
// client area, and returns its client size.
using FitToRoom = std::function<QSize(const ScreenResolution& resolution, const QSize& room)>;

// The resolution of `screen` as the window's layout takes it: its logical DPI
// and device pixel ratio, with `xft_dpi` (the desktop's Xft.dpi, read again
// after a change) in place of the logical DPI where given. Qt reads Xft.dpi
// once, when it starts, and QT_FONT_DPI overrides it; so does it here.
ScreenResolution ResolutionOf(const QScreen& screen, std::optional<double> xft_dpi);

// The room a window may fill on `screen`: its available geometry (panels and
// docks excluded, as the window manager publishes them), less
// kUntoldPanelAllowance where the window system tells no work area (Wayland).
QRect WorkArea(const QScreen& screen);

// Where the window system tells no work area (Wayland: a compositor's panels
// are its own, and it places the windows), the room kept for a panel or dock
// of up to 48 pixels on any edge, beside a window that fills an output.
inline constexpr QSize kUntoldPanelAllowance{48, 48};

// How the launcher asked the program's first window to appear.
enum class ShowRequest { kNormal, kMaximized, kMinimized };

// The launcher's request: on Windows the show command of the process's start-up
// information; elsewhere there is none (an X11 or Wayland launcher passes no
// such request), so kNormal.
ShowRequest LauncherShowRequest();

// Shows the main window for the first time: its frame centred on the
// desktop, `focus` holding the keyboard focus, then maximised, minimised or
// shown normally as `request` says (a maximised or minimised window comes back
// to the centre when restored). A frame that the centring leaves partly
// outside the available areas (under a panel) is moved inside them.
//
// Before the window is shown, the window manager is asked which frame it will
// draw (on X11 _NET_REQUEST_FRAME_EXTENTS, waiting up to half a second for
// the answer where the manager supports it). With `fit`, the window is first
// made to fit the work area (WorkArea) of the screen it opens on, frame
// included: when its size does not fit beside that frame (or, unanswered, a
// frame of kFrameAllowance), `fit` is given the room that is left.
//
// Where the frame was not told before mapping, the window is first placed by
// its client size and moved once more when its frame becomes known, so that
// the frame, not the client area, ends up centred; with `fit`, it is then
// fitted once more to the room that this frame leaves.
//
// With `fit`, the window then follows its screen (FollowScreen).
void ShowMainWindow(QWidget& window, QWidget* focus, ShowRequest request, FitToRoom fit = {});

// Keeps `window` fitted to the screen it is on, for as long as it lives: when
// that screen changes its size, its work area or its resolution (on X11 also
// the desktop's Xft.dpi, which Qt itself reads only when it starts), or the
// window moves to another screen, `fit` lays it out again for that screen's
// resolution and the room its work area leaves beside the frame, and the
// frame is moved, the least distance, inside the work area. Changes that come
// together, or while the window is being moved, are taken at once when they
// have settled (kRefitDelayMs); a maximised, minimised or hidden window is
// left as it is. Nothing else of the window changes.
void FollowScreen(QWidget& window, FitToRoom fit);

// How long the screen and the window must stay still before a refit.
inline constexpr int kRefitDelayMs = 200;

// Fits `window` for `resolution` into `area` (frame included, its frame
// being `frame`) and moves its frame the least distance inside `area`.
void RefitInto(QWidget& window, const FitToRoom& fit, const ScreenResolution& resolution,
               const QRect& area, const QMargins& frame);

// The frame assumed for fitting a window whose frame is not told before it is
// mapped: room for a title bar of up to 64 pixels and borders of 16.
inline constexpr QMargins kFrameAllowance{16, 64, 16, 16};

}  // namespace quorvane
