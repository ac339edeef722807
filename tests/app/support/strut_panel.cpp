// A panel for the X11 tests: a dock window along the bottom edge of the
// screen that reserves its height through _NET_WM_STRUT and
// _NET_WM_STRUT_PARTIAL, as desktop panels do, so that the window manager
// takes it off the work area (_NET_WORKAREA). Runs until it is killed.
// Usage: quorvane_strut_panel HEIGHT

#include <xcb/xcb.h>

#include <csignal>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <memory>

namespace {

xcb_atom_t Atom(xcb_connection_t* connection, const char* name) {
  const std::unique_ptr<xcb_intern_atom_reply_t, decltype(&std::free)> reply(
      xcb_intern_atom_reply(
          connection,
          xcb_intern_atom(connection, 0, static_cast<std::uint16_t>(std::strlen(name)), name),
          nullptr),
      &std::free);
  return reply ? reply->atom : static_cast<xcb_atom_t>(XCB_ATOM_NONE);
}

}  // namespace

int main(int argc, char** argv) {
  const int height = argc == 2 ? std::atoi(argv[1]) : 0;
  if (height <= 0) {
    std::fprintf(stderr, "usage: %s HEIGHT\n", argv[0]);
    return 2;
  }
  xcb_connection_t* const connection = xcb_connect(nullptr, nullptr);
  if (xcb_connection_has_error(connection)) {
    std::fprintf(stderr, "cannot connect to the X display\n");
    return 1;
  }
  const xcb_screen_t* const screen = xcb_setup_roots_iterator(xcb_get_setup(connection)).data;
  const std::uint16_t width = screen->width_in_pixels;
  const std::int16_t top = static_cast<std::int16_t>(screen->height_in_pixels - height);

  const xcb_window_t panel = xcb_generate_id(connection);
  // A grey bar, so that screenshots show where it is.
  const std::uint32_t values[] = {0x808080};
  xcb_create_window(connection, XCB_COPY_FROM_PARENT, panel, screen->root, 0, top, width,
                    static_cast<std::uint16_t>(height), 0, XCB_WINDOW_CLASS_INPUT_OUTPUT,
                    screen->root_visual, XCB_CW_BACK_PIXEL, values);
  const xcb_atom_t type = Atom(connection, "_NET_WM_WINDOW_TYPE");
  const xcb_atom_t dock = Atom(connection, "_NET_WM_WINDOW_TYPE_DOCK");
  xcb_change_property(connection, XCB_PROP_MODE_REPLACE, panel, type, XCB_ATOM_ATOM, 32, 1, &dock);
  // left, right, top, bottom, then the start and end of each strut.
  const std::uint32_t strut[12] = {0, 0, 0, static_cast<std::uint32_t>(height),   0, 0, 0, 0,
                                   0, 0, 0, static_cast<std::uint32_t>(width - 1)};
  xcb_change_property(connection, XCB_PROP_MODE_REPLACE, panel, Atom(connection, "_NET_WM_STRUT"),
                      XCB_ATOM_CARDINAL, 32, 4, strut);
  xcb_change_property(connection, XCB_PROP_MODE_REPLACE, panel,
                      Atom(connection, "_NET_WM_STRUT_PARTIAL"), XCB_ATOM_CARDINAL, 32, 12, strut);
  // Its place, as the program gave it (USPosition, USSize), so that the
  // manager keeps it there rather than placing it.
  std::uint32_t size_hints[18] = {1 | 2, 0, static_cast<std::uint32_t>(top), width,
                                  static_cast<std::uint32_t>(height)};
  xcb_change_property(connection, XCB_PROP_MODE_REPLACE, panel, XCB_ATOM_WM_NORMAL_HINTS,
                      XCB_ATOM_WM_SIZE_HINTS, 32, 18, size_hints);
  xcb_map_window(connection, panel);
  xcb_flush(connection);

  // Keeps the connection, and so the panel, until a signal ends the process.
  sigset_t signals;
  sigemptyset(&signals);
  sigaddset(&signals, SIGTERM);
  sigaddset(&signals, SIGINT);
  sigprocmask(SIG_BLOCK, &signals, nullptr);
  int received = 0;
  sigwait(&signals, &received);
  xcb_disconnect(connection);
  return 0;
}
