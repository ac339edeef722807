#pragma once

#include <optional>
#include <string>

namespace quorvane {

// Leaves all scaling to the window's own layout rule: turns Qt's device-pixel
// scaling off, so that every screen has a device pixel ratio of 1, and drops
// the variables with which Qt would still scale by a factor of its own
// (QT_SCALE_FACTOR, QT_SCREEN_SCALE_FACTORS). The screen's logical resolution,
// by which the window scales its layout, stays the one the desktop sets: on
// X11 the Xft.dpi resource, 96 without it. Must run before the application
// object exists.
void LeaveScalingToTheWindow();

// Why no display can be opened, as one line for standard error that names what
// is missing and points to quorvane-cli; nothing when a display can be opened
// or when Qt is asked for a platform that needs none (offscreen, for example).
// Where Qt would take X11 (QT_QPA_PLATFORM unset without WAYLAND_DISPLAY, or
// naming xcb first), the X server that DISPLAY names is connected to once, so
// that a server that is not running or refuses the connection is reported
// too. Elsewhere than on X11 and Wayland systems there is nothing to check.
std::optional<std::string> DisplayProblem();

}  // namespace quorvane
