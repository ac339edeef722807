#pragma once

#include <QMargins>
#include <optional>

class QWidget;

namespace quorvane {

// What X11 window managers read about a top-level window, written where Qt
// would write something else. Each function needs the window's native window,
// so it is called from showEvent(), which comes before the window is mapped;
// it does nothing unless the program runs on X11.

// Asks for a fixed dialog frame: _MOTIF_WM_HINTS with the functions move and
// close alone, and the decorations border and title alone (no window-menu
// button, which shows the icon, no resize handles, no minimise or maximise
// button). Qt would add resizing to the functions and resize handles to the
// decorations. Together with a fixed size (minimum = maximum) it leaves Move
// and Close as the only window-menu entries where a manager honours the hints.
void SetFixedDialogFrameHints(QWidget& window);

// Keeps an empty caption empty: when the window's caption is empty, empties
// _NET_WM_NAME and WM_NAME, where Qt writes the application name instead. Any
// other caption is left as Qt writes it.
void KeepEmptyCaption(QWidget& window);

// Asks the window manager, before the window is mapped, for the frame it will
// put around it (_NET_REQUEST_FRAME_EXTENTS) and waits up to `timeout_ms` for
// the answer in _NET_FRAME_EXTENTS. Nothing when the program does not run on
// X11, or the manager does not support the request or does not answer in time.
// The window's own hints should be written first: the frame depends on them.
std::optional<QMargins> RequestFrameExtents(QWidget& window, int timeout_ms);

// The resolution that X11 desktops set for every program: Xft.dpi among the
// resources of the root window (RESOURCE_MANAGER, which xrdb and a desktop's
// scaling setting write), read anew on each call. Nothing when the program
// does not run on X11 or the resources hold no positive Xft.dpi.
std::optional<double> XftDpi();

// Whether `xcb_event` (an xcb_generic_event_t, as a native event filter gets
// it on X11) tells that the root window's resources changed.
bool IsResourceChange(const void* xcb_event);

}  // namespace quorvane
