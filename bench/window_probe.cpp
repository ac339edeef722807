// Starts a program and waits for its first top-level window to be mapped on
// the X display in DISPLAY, then for that window's last paint: the last damage
// to it (X DAMAGE) before SETTLE_MS without any. Then prints
//   <milliseconds from start to mapped> <VmHWM kB at mapping> <VmHWM kB once
//   painted and settled> <width>x<height> <milliseconds from start to the
//   last paint>
// and ends the program (SIGTERM). The window is recognised by its _NET_WM_PID,
// so window-manager frames and other clients' windows do not count; its paints
// are watched from its creation, so none is missed.
// Usage: quorvane_window_probe SETTLE_MS PROGRAM [ARGUMENTS...]
// Exits 1 when the program exits or maps nothing within 60 seconds.

#include <signal.h>
#include <sys/wait.h>
#include <unistd.h>
#include <xcb/damage.h>
#include <xcb/xcb.h>

#include <chrono>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <fstream>
#include <map>
#include <memory>
#include <string>

namespace {

using Clock = std::chrono::steady_clock;

long PeakKilobytes(pid_t pid) {
  std::ifstream status("/proc/" + std::to_string(pid) + "/status");
  std::string line;
  while (std::getline(status, line)) {
    if (line.rfind("VmHWM:", 0) == 0) return std::strtol(line.c_str() + 6, nullptr, 10);
  }
  return -1;
}

xcb_atom_t Atom(xcb_connection_t* connection, const char* name) {
  const std::unique_ptr<xcb_intern_atom_reply_t, decltype(&std::free)> reply(
      xcb_intern_atom_reply(connection, xcb_intern_atom(connection, 0, std::strlen(name), name),
                            nullptr),
      &std::free);
  return reply ? reply->atom : static_cast<xcb_atom_t>(XCB_ATOM_NONE);
}

bool BelongsTo(xcb_connection_t* connection, xcb_window_t window, xcb_atom_t pid_atom, pid_t pid) {
  const std::unique_ptr<xcb_get_property_reply_t, decltype(&std::free)> reply(
      xcb_get_property_reply(
          connection, xcb_get_property(connection, 0, window, pid_atom, XCB_ATOM_CARDINAL, 0, 1),
          nullptr),
      &std::free);
  if (!reply || xcb_get_property_value_length(reply.get()) != 4) return false;
  std::uint32_t value;
  std::memcpy(&value, xcb_get_property_value(reply.get()), sizeof value);
  return static_cast<pid_t>(value) == pid;
}

bool IsMapped(xcb_connection_t* connection, xcb_window_t window) {
  const std::unique_ptr<xcb_get_window_attributes_reply_t, decltype(&std::free)> reply(
      xcb_get_window_attributes_reply(connection, xcb_get_window_attributes(connection, window),
                                      nullptr),
      &std::free);
  return reply && reply->map_state != XCB_MAP_STATE_UNMAPPED;
}

}  // namespace

int main(int argc, char** argv) {
  if (argc < 3) {
    std::fprintf(stderr, "usage: %s SETTLE_MS PROGRAM [ARGUMENTS...]\n", argv[0]);
    return 2;
  }
  const auto settle = std::chrono::milliseconds(std::atoi(argv[1]));
  xcb_connection_t* const connection = xcb_connect(nullptr, nullptr);
  if (xcb_connection_has_error(connection)) {
    std::fprintf(stderr, "cannot connect to the X display\n");
    return 1;
  }
  const xcb_query_extension_reply_t* const damage =
      xcb_get_extension_data(connection, &xcb_damage_id);
  if (damage == nullptr || !damage->present) {
    std::fprintf(stderr, "the X server has no DAMAGE extension\n");
    return 1;
  }
  std::free(xcb_damage_query_version_reply(
      connection,
      xcb_damage_query_version(connection, XCB_DAMAGE_MAJOR_VERSION, XCB_DAMAGE_MINOR_VERSION),
      nullptr));
  const xcb_window_t root = xcb_setup_roots_iterator(xcb_get_setup(connection)).data->root;
  const xcb_atom_t pid_atom = Atom(connection, "_NET_WM_PID");
  const std::uint32_t root_events = XCB_EVENT_MASK_SUBSTRUCTURE_NOTIFY;
  xcb_change_window_attributes(connection, root, XCB_CW_EVENT_MASK, &root_events);
  xcb_flush(connection);

  const Clock::time_point start = Clock::now();
  const pid_t pid = fork();
  if (pid < 0) return 1;
  if (pid == 0) {
    execvp(argv[2], argv + 2);
    std::perror(argv[2]);
    _exit(127);
  }

  // Each new top-level window is watched for its own MapNotify and for its
  // paints; one already mapped by the time the watch is set shows in its
  // attributes.
  const int fd = xcb_get_file_descriptor(connection);
  xcb_window_t mapped = XCB_WINDOW_NONE;
  Clock::time_point mapped_at;
  long peak_at_map = -1;
  std::map<xcb_window_t, Clock::time_point> last_damage;
  const auto painted_at = [&] {
    const auto found = last_damage.find(mapped);
    return found != last_damage.end() ? found->second : mapped_at;
  };
  // Until the window is mapped, and then until it has not been painted for the
  // settle time.
  const auto waiting = [&] {
    const Clock::time_point now = Clock::now();
    if (mapped == XCB_WINDOW_NONE) return now - start < std::chrono::seconds(60);
    return now - painted_at() < settle && now - mapped_at < std::chrono::seconds(30);
  };
  while (waiting()) {
    xcb_generic_event_t* event = xcb_poll_for_event(connection);
    if (event == nullptr) {
      if (xcb_connection_has_error(connection)) break;
      int status = 0;
      if (waitpid(pid, &status, WNOHANG) == pid) {
        std::fprintf(stderr, "%s exited before its window settled\n", argv[2]);
        return 1;
      }
      fd_set read_set;
      FD_ZERO(&read_set);
      FD_SET(fd, &read_set);
      timeval timeout{0, 10000};
      select(fd + 1, &read_set, nullptr, nullptr, &timeout);
      continue;
    }
    const Clock::time_point now = Clock::now();
    const std::uint8_t type = event->response_type & 0x7f;
    if (type == damage->first_event + XCB_DAMAGE_NOTIFY) {
      last_damage[reinterpret_cast<xcb_damage_notify_event_t*>(event)->drawable] = now;
    } else if (type == XCB_CREATE_NOTIFY && mapped == XCB_WINDOW_NONE) {
      const auto* created = reinterpret_cast<xcb_create_notify_event_t*>(event);
      if (created->parent == root) {
        const std::uint32_t events = XCB_EVENT_MASK_STRUCTURE_NOTIFY;
        xcb_change_window_attributes(connection, created->window, XCB_CW_EVENT_MASK, &events);
        xcb_damage_create(connection, xcb_generate_id(connection), created->window,
                          XCB_DAMAGE_REPORT_LEVEL_RAW_RECTANGLES);
        if (IsMapped(connection, created->window) &&
            BelongsTo(connection, created->window, pid_atom, pid)) {
          mapped = created->window;
          mapped_at = Clock::now();
          peak_at_map = PeakKilobytes(pid);
        }
      }
    } else if (type == XCB_MAP_NOTIFY && mapped == XCB_WINDOW_NONE) {
      const auto* map = reinterpret_cast<xcb_map_notify_event_t*>(event);
      if (BelongsTo(connection, map->window, pid_atom, pid)) {
        mapped = map->window;
        mapped_at = now;
        peak_at_map = PeakKilobytes(pid);
      }
    }
    std::free(event);
  }

  int status = 0;
  if (mapped == XCB_WINDOW_NONE) {
    std::fprintf(stderr, "%s mapped no window within 60 seconds\n", argv[2]);
    kill(pid, SIGKILL);
    waitpid(pid, &status, 0);
    return 1;
  }
  const long peak_settled = PeakKilobytes(pid);
  int width = 0;
  int height = 0;
  if (xcb_get_geometry_reply_t* geometry =
          xcb_get_geometry_reply(connection, xcb_get_geometry(connection, mapped), nullptr)) {
    width = geometry->width;
    height = geometry->height;
    std::free(geometry);
  }
  kill(pid, SIGTERM);
  waitpid(pid, &status, 0);
  xcb_disconnect(connection);

  const auto ms = [&start](Clock::time_point at) {
    return std::chrono::duration<double, std::milli>(at - start).count();
  };
  std::printf("%.2f %ld %ld %dx%d %.2f\n", ms(mapped_at), peak_at_map, peak_settled, width, height,
              ms(painted_at()));
  return 0;
}
