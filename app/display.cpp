/*
 * Checks, before Qt starts, whether the program can open a window, and turns off Qt's own scaling.
 * ChooseDisplay reads QT_QPA_PLATFORM to learn which of X11 and Wayland Qt would try, connects
 * once to each candidate's server, and returns either a one-line problem or the one platform that
 * answered. PrepareDisplay writes that platform into QT_QPA_PLATFORM. Everything works through
 * environment variables, so it only takes effect before the application object exists.
 */
#include "app/display.h"

#include <QByteArray>
#include <QList>
#include <QtGlobal>

#ifdef QUORVANE_HAVE_XCB
#include <sys/socket.h>
#include <sys/un.h>
#include <unistd.h>
#include <xcb/xcb.h>

#include <cstring>
#endif

namespace quorvane {

void LeaveScalingToTheWindow() {
  qputenv("QT_ENABLE_HIGHDPI_SCALING", QByteArrayLiteral("0"));
  qunsetenv("QT_SCALE_FACTOR");
  qunsetenv("QT_SCREEN_SCALE_FACTORS");
}

#ifdef QUORVANE_HAVE_XCB

namespace {

const std::string kPrefix = "quorvane: cannot show the window: ";
const std::string kAdvice = "; quorvane-cli runs the simulation without a display";

bool XServerAnswers(const QByteArray& display) {
  // xcb_connect returns a connection object even when it fails, so the error is read from it and
  // it is always disconnected.
  xcb_connection_t* const connection = xcb_connect(display.constData(), nullptr);
  const bool answers = xcb_connection_has_error(connection) == 0;
  xcb_disconnect(connection);
  return answers;
}

// Why no compositor can be reached at `name` as libwayland reaches it, or
// nothing when one accepts a connection.
std::optional<std::string> WaylandProblem(const QByteArray& name) {
  QByteArray path = name;
  if (!name.startsWith('/')) {
    const QByteArray runtime_dir = qgetenv("XDG_RUNTIME_DIR");
    if (runtime_dir.isEmpty()) {
      return "XDG_RUNTIME_DIR is not set, so the Wayland display \"" + name.toStdString() +
             "\" cannot be found";
    }
    // A relative name is looked up in the runtime directory: "wayland-1" under "/run/user/1000"
    // becomes "/run/user/1000/wayland-1".
    path = runtime_dir + '/' + name;
  }
  sockaddr_un address{};
  address.sun_family = AF_UNIX;
  bool answers = false;
  // The strict comparison leaves room for the terminating zero that the zeroed address supplies; a
  // longer path is reported as no compositor.
  if (static_cast<std::size_t>(path.size()) < sizeof address.sun_path) {
    std::memcpy(address.sun_path, path.constData(), static_cast<std::size_t>(path.size()));
    const int fd = socket(AF_UNIX, SOCK_STREAM | SOCK_CLOEXEC, 0);
    answers =
        fd >= 0 && connect(fd, reinterpret_cast<const sockaddr*>(&address), sizeof address) == 0;
    if (fd >= 0) close(fd);
  }
  if (answers) return std::nullopt;
  return "no Wayland compositor runs at \"" + name.toStdString() + "\"";
}

}  // namespace

DisplayChoice ChooseDisplay() {
  // QT_QPA_PLATFORM lists the platforms to try, separated by ";", each with
  // its options after a ":".
  const QByteArray platforms = qgetenv("QT_QPA_PLATFORM");
  const bool named = !platforms.isEmpty();
  bool tries_x = !named;
  bool tries_wayland = !named;
  // An entry such as "wayland-egl:option" is reduced to "wayland-egl" and counts as Wayland.
  for (const QByteArray& entry : platforms.split(';')) {
    const qsizetype colon = entry.indexOf(':');
    const QByteArray name = colon < 0 ? entry : entry.left(colon);
    if (name == "xcb") {
      tries_x = true;
    } else if (name.startsWith("wayland")) {
      tries_wayland = true;
    } else if (!name.isEmpty()) {
      // Any other platform, offscreen for example, needs no display, so the check ends with no
      // problem and no platform.
      return {};
    }
  }

  const QByteArray display = qgetenv("DISPLAY");
  QByteArray wayland_display = qgetenv("WAYLAND_DISPLAY");
  if (!named && display.isEmpty() && wayland_display.isEmpty()) {
    return {kPrefix + "neither DISPLAY nor WAYLAND_DISPLAY is set" + kAdvice, {}};
  }
  // Without WAYLAND_DISPLAY, Qt's own order leaves Wayland out; a platform
  // list that names it makes libwayland try its default socket.
  if (wayland_display.isEmpty()) {
    if (named)
      wayland_display = QByteArrayLiteral("wayland-0");
    else
      tries_wayland = false;
  }

  std::optional<std::string> x_problem;
  if (tries_x) {
    if (display.isEmpty()) {
      x_problem = "DISPLAY is not set";
    } else if (!XServerAnswers(display)) {
      x_problem = "the X display \"" + display.toStdString() +
                  "\" is not running or refused the connection";
    }
  }
  const std::optional<std::string> wayland_problem =
      tries_wayland ? WaylandProblem(wayland_display) : std::nullopt;
  const bool x_works = tries_x && !x_problem;
  const bool wayland_works = tries_wayland && !wayland_problem;

  if (x_works && wayland_works) return {};
  // A set QT_QPA_PLATFORM is never overwritten; only Qt's own order is narrowed to the one working
  // platform.
  if (x_works) return {std::nullopt, named ? "" : "xcb"};
  if (wayland_works) return {std::nullopt, named ? "" : "wayland"};
  std::string why;
  if (wayland_problem) why = *wayland_problem;
  // Wayland's reason comes first; with only xcb named and DISPLAY empty the line reads "quorvane:
  // cannot show the window: DISPLAY is not set; quorvane-cli runs the simulation without a
  // display".
  if (x_problem) why += (why.empty() ? "" : " and ") + *x_problem;
  return {kPrefix + why + kAdvice, {}};
}

#else

DisplayChoice ChooseDisplay() { return {}; }

#endif

std::optional<std::string> PrepareDisplay() {
  DisplayChoice choice = ChooseDisplay();
  // An empty platform leaves QT_QPA_PLATFORM as it was.
  if (!choice.platform.empty())
    qputenv("QT_QPA_PLATFORM", QByteArray::fromStdString(choice.platform));
  return choice.problem;
}

}  // namespace quorvane
