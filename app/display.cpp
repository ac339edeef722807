#include "app/display.h"

#include <QByteArray>
#include <QtGlobal>

#ifdef QUORVANE_HAVE_XCB
#include <xcb/xcb.h>
#endif

namespace quorvane {

void LeaveScalingToTheWindow() {
  qputenv("QT_ENABLE_HIGHDPI_SCALING", QByteArrayLiteral("0"));
  qunsetenv("QT_SCALE_FACTOR");
  qunsetenv("QT_SCREEN_SCALE_FACTORS");
}

std::optional<std::string> DisplayProblem() {
#ifdef QUORVANE_HAVE_XCB
  // QT_QPA_PLATFORM lists the platforms to try, separated by ";", each with
  // its options after a ":".
  const QByteArray platforms = qgetenv("QT_QPA_PLATFORM");
  if (!platforms.isEmpty() && !platforms.contains("xcb") && !platforms.contains("wayland")) {
    return std::nullopt;
  }
  const QByteArray display = qgetenv("DISPLAY");
  const QByteArray wayland_display = qgetenv("WAYLAND_DISPLAY");
  const std::string advice = "; quorvane-cli runs the simulation without a display";
  if (display.isEmpty() && wayland_display.isEmpty()) {
    return "quorvane: cannot show the window: neither DISPLAY nor WAYLAND_DISPLAY is set" + advice;
  }
  const bool x11 =
      platforms.startsWith("xcb") || (platforms.isEmpty() && wayland_display.isEmpty());
  if (!x11) return std::nullopt;
  if (display.isEmpty()) return "quorvane: cannot show the window: DISPLAY is not set" + advice;
  xcb_connection_t* const connection = xcb_connect(display.constData(), nullptr);
  const bool refused = xcb_connection_has_error(connection) != 0;
  xcb_disconnect(connection);
  if (refused) {
    return "quorvane: cannot show the window: the X display \"" + display.toStdString() +
           "\" is not running or refused the connection" + advice;
  }
#endif
  return std::nullopt;
}

}  // namespace quorvane
