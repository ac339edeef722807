#pragma once

#include <optional>
#include <string>

namespace quorvane {

// Leaves all scaling to the window's own layout rule: turns Qt's device-pixel
// scaling off, so that on X11 every screen has a device pixel ratio of 1, and
// drops the variables with which Qt would still scale by a factor of its own
// (QT_SCALE_FACTOR, QT_SCREEN_SCALE_FACTORS). The screen's logical resolution,
// by which the window scales its layout, stays the one the desktop sets: on
// X11 the Xft.dpi resource, 96 without it. A Wayland compositor's output scale
// still reaches the window as its device pixel ratio, which its layout takes
// into account. Must run before the application object exists.
void LeaveScalingToTheWindow();

// Which display the program can show its window on.
struct DisplayChoice {
  // Why no display can be opened: one line for standard error that names
  // what is missing and points to quorvane-cli. Nothing when one can.
  std::optional<std::string> problem;
  // The platform to give Qt ("xcb" or "wayland") when only one of the two
  // works and QT_QPA_PLATFORM names none, so that Qt neither tries the other
  // first nor, with only that one in its own order, aborts; empty to leave
  // Qt's choice.
  std::string platform;
};

// Looks for a display the way Qt's platforms will, before Qt starts:
// - QT_QPA_PLATFORM, when set, lists the platforms Qt tries in turn; one that
//   needs no display (offscreen, for example) ends the check;
// - an X server is tried where DISPLAY is set, by connecting to it once;
// - a Wayland compositor where WAYLAND_DISPLAY is set (or, with wayland named
//   in QT_QPA_PLATFORM, at wayland-0): by connecting to its socket, the name
//   taken inside XDG_RUNTIME_DIR unless it is an absolute path.
// There is a problem when none of the platforms that Qt would try works.
// Elsewhere than on X11 and Wayland systems there is nothing to check.
DisplayChoice ChooseDisplay();

// Applies ChooseDisplay: sets QT_QPA_PLATFORM to its platform, if any, and
// returns its problem.
std::optional<std::string> PrepareDisplay();

}  // namespace quorvane
