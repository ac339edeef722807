/*
 * Reads and writes X11 window-manager properties of a Qt top-level window through the xcb
 * connection of Qt's own X11 platform: Motif hints for a fixed frame, an emptied caption, the
 * frame extents the manager will draw, Xft.dpi from the root window's resources, and a test for
 * resource-change events. Each public function first fetches the connection and returns early,
 * doing nothing or giving nothing, when there is none. The helpers intern atoms, read properties
 * into replies released with std::free, and view their 32-bit values. Without QUORVANE_HAVE_XCB
 * every function is an empty stub that behaves as if there were no connection.
 */
#include "ui/x11_window.h"

#include <QGuiApplication>
#include <QWidget>

#ifdef QUORVANE_HAVE_XCB
#include <xcb/xcb.h>

#include <algorithm>
#include <charconv>
#include <chrono>
#include <cstdint>
#include <cstdlib>
#include <memory>
#include <span>
#include <string_view>
#include <thread>
#endif

namespace quorvane {

#ifdef QUORVANE_HAVE_XCB

namespace {

// The connection of the program's X11 platform, or null on any other platform.
xcb_connection_t* Connection() {
  // qGuiApp is null before the application object exists, and nativeInterface gives null on other
  // platforms; either way the result is a null connection.
  auto* x11 =
      qGuiApp != nullptr ? qGuiApp->nativeInterface<QNativeInterface::QX11Application>() : nullptr;
  return x11 != nullptr ? x11->connection() : nullptr;
}

xcb_atom_t Atom(xcb_connection_t* connection, std::string_view name) {
  // Each call is a round trip to the server; only_if_exists = 0 creates the atom when it is new,
  // and a failed reply gives XCB_ATOM_NONE (free of a null reply does nothing).
  xcb_intern_atom_reply_t* reply = xcb_intern_atom_reply(
      connection,
      xcb_intern_atom(connection, 0, static_cast<std::uint16_t>(name.size()), name.data()),
      nullptr);
  const xcb_atom_t atom = reply != nullptr ? reply->atom : xcb_atom_t{XCB_ATOM_NONE};
  std::free(reply);
  return atom;
}

xcb_window_t NativeWindow(QWidget& window) { return static_cast<xcb_window_t>(window.winId()); }

xcb_window_t RootWindow(xcb_connection_t* connection) {
  // This takes the root of the first screen in the setup, not the screen of any particular window.
  return xcb_setup_roots_iterator(xcb_get_setup(connection)).data->root;
}

using PropertyReply = std::unique_ptr<xcb_get_property_reply_t, decltype(&std::free)>;

PropertyReply GetProperty(xcb_connection_t* connection, xcb_window_t window, xcb_atom_t property,
                          xcb_atom_t type, std::uint32_t longs) {
  return PropertyReply(
      xcb_get_property_reply(
          connection, xcb_get_property(connection, 0, window, property, type, 0, longs), nullptr),
      &std::free);
}

// The 32-bit values of a property, or none when it is missing or of another type.
std::span<const std::uint32_t> Values(const PropertyReply& reply) {
  // Data of format 8 or 16 would be misread as 32-bit words, so only format 32 is viewed; the
  // value length is in bytes, hence the division by 4.
  if (!reply || reply->format != 32) return {};
  return {static_cast<const std::uint32_t*>(xcb_get_property_value(reply.get())),
          static_cast<std::size_t>(xcb_get_property_value_length(reply.get()) / 4)};
}

}  // namespace

void SetFixedDialogFrameHints(QWidget& window) {
  xcb_connection_t* const connection = Connection();
  if (connection == nullptr || !window.isWindow()) return;
  // The Motif window-manager hints: flags, functions, decorations, input mode, status.
  constexpr std::uint32_t kFunctionsAndDecorations = 1 | 2;
  constexpr std::uint32_t kMove = 4, kClose = 32;
  constexpr std::uint32_t kBorder = 2, kTitle = 8;
  // Flags 3 mark the functions and decorations fields as valid; functions are 4 | 32 = 36,
  // decorations 2 | 8 = 10, and input mode and status stay 0.
  const std::uint32_t hints[5] = {kFunctionsAndDecorations, kMove | kClose, kBorder | kTitle, 0, 0};
  const xcb_atom_t motif = Atom(connection, "_MOTIF_WM_HINTS");
  // The property's type is the hints atom itself, in format 32 with five values, replacing
  // whatever hints Qt wrote before.
  xcb_change_property(connection, XCB_PROP_MODE_REPLACE, NativeWindow(window), motif, motif, 32, 5,
                      hints);
  xcb_flush(connection);
}

void KeepEmptyCaption(QWidget& window) {
  xcb_connection_t* const connection = Connection();
  // A non-empty title returns here, leaving Qt's caption properties untouched.
  if (connection == nullptr || !window.isWindow() || !window.windowTitle().isEmpty()) return;
  const xcb_window_t native = NativeWindow(window);
  // Zero-length format-8 data keeps both properties present but empty.
  xcb_change_property(connection, XCB_PROP_MODE_REPLACE, native, Atom(connection, "_NET_WM_NAME"),
                      Atom(connection, "UTF8_STRING"), 8, 0, nullptr);
  xcb_change_property(connection, XCB_PROP_MODE_REPLACE, native, XCB_ATOM_WM_NAME, XCB_ATOM_STRING,
                      8, 0, nullptr);
  xcb_flush(connection);
}

std::optional<QMargins> RequestFrameExtents(QWidget& window, int timeout_ms) {
  xcb_connection_t* const connection = Connection();
  if (connection == nullptr || !window.isWindow()) return std::nullopt;
  const xcb_window_t native = NativeWindow(window);
  xcb_get_geometry_reply_t* geometry =
      xcb_get_geometry_reply(connection, xcb_get_geometry(connection, native), nullptr);
  if (geometry == nullptr) return std::nullopt;
  // The root comes from the window's geometry so that the request goes to that window's own
  // screen.
  const xcb_window_t root = geometry->root;
  std::free(geometry);

  const xcb_atom_t request = Atom(connection, "_NET_REQUEST_FRAME_EXTENTS");
  const xcb_atom_t extents = Atom(connection, "_NET_FRAME_EXTENTS");
  const PropertyReply supported =
      GetProperty(connection, root, Atom(connection, "_NET_SUPPORTED"), XCB_ATOM_ATOM, 4096);
  const std::span<const std::uint32_t> atoms = Values(supported);
  // A missing or empty _NET_SUPPORTED list also ends here, so a manager without the request is
  // never waited on.
  if (std::find(atoms.begin(), atoms.end(), request) == atoms.end()) return std::nullopt;

  xcb_client_message_event_t message{};
  message.response_type = XCB_CLIENT_MESSAGE;
  message.format = 32;
  message.window = native;
  message.type = request;
  // The substructure masks deliver the client message to the manager, which selects them on the
  // root.
  xcb_send_event(connection, 0, root,
                 XCB_EVENT_MASK_SUBSTRUCTURE_NOTIFY | XCB_EVENT_MASK_SUBSTRUCTURE_REDIRECT,
                 reinterpret_cast<const char*>(&message));
  xcb_flush(connection);

  // The answer is a property that the manager writes on the window: read it
  // until it is there (left, right, top, bottom).
  const auto deadline = std::chrono::steady_clock::now() + std::chrono::milliseconds(timeout_ms);
  // As a do-while, at least one read happens even when timeout_ms is zero or negative; between
  // reads the thread sleeps 2 ms.
  do {
    const PropertyReply reply = GetProperty(connection, native, extents, XCB_ATOM_CARDINAL, 4);
    const std::span<const std::uint32_t> values = Values(reply);
    if (values.size() == 4) {
      // The property holds left, right, top, bottom, while QMargins takes left, top, right,
      // bottom, hence indices 0, 2, 1, 3.
      return QMargins(static_cast<int>(values[0]), static_cast<int>(values[2]),
                      static_cast<int>(values[1]), static_cast<int>(values[3]));
    }
    std::this_thread::sleep_for(std::chrono::milliseconds(2));
  } while (std::chrono::steady_clock::now() < deadline);
  return std::nullopt;
}

std::optional<double> XftDpi() {
  xcb_connection_t* const connection = Connection();
  if (connection == nullptr) return std::nullopt;
  // The resources are text, one "name:\tvalue" a line; a megabyte is far
  // more than any desktop writes.
  const PropertyReply reply = GetProperty(connection, RootWindow(connection),
                                          XCB_ATOM_RESOURCE_MANAGER, XCB_ATOM_STRING, 1 << 18);
  // The length is in 32-bit units: 1 << 18 of them are 1 MiB of text.
  if (!reply || reply->format != 8) return std::nullopt;
  const std::string_view resources(
      static_cast<const char*>(xcb_get_property_value(reply.get())),
      static_cast<std::size_t>(xcb_get_property_value_length(reply.get())));
  constexpr std::string_view kName = "Xft.dpi:";
  std::optional<double> dpi;
  std::size_t start = 0;
  while (start < resources.size()) {
    std::size_t end = resources.find('\n', start);
    // A last line without a newline runs to the end of the text; start then passes the size and
    // the loop ends.
    if (end == std::string_view::npos) end = resources.size();
    std::string_view line = resources.substr(start, end - start);
    start = end + 1;
    if (!line.starts_with(kName)) continue;
    line.remove_prefix(kName.size());
    while (!line.empty() && (line.front() == ' ' || line.front() == '\t')) line.remove_prefix(1);
    double value = 0;
    // For "Xft.dpi:\t144" the blanks are skipped and 144 is read; text after the number is
    // ignored.
    const auto [rest, error] = std::from_chars(line.data(), line.data() + line.size(), value);
    // The last one counts, as in the X resource database.
    dpi = error == std::errc() && value > 0 ? std::optional<double>(value) : std::nullopt;
  }
  return dpi;
}

bool IsResourceChange(const void* xcb_event) {
  const auto* event = static_cast<const xcb_generic_event_t*>(xcb_event);
  // The high bit of response_type marks events sent with SendEvent, so it is masked off before the
  // type is compared.
  if (event == nullptr || (event->response_type & 0x7f) != XCB_PROPERTY_NOTIFY) return false;
  const auto* notify = static_cast<const xcb_property_notify_event_t*>(xcb_event);
  xcb_connection_t* const connection = Connection();
  // Only a change of RESOURCE_MANAGER on the root counts; other properties on the root, or any
  // property on another window, give false.
  return connection != nullptr && notify->atom == XCB_ATOM_RESOURCE_MANAGER &&
         notify->window == RootWindow(connection);
}

#else

void SetFixedDialogFrameHints(QWidget&) {}
void KeepEmptyCaption(QWidget&) {}
std::optional<QMargins> RequestFrameExtents(QWidget&, int) { return std::nullopt; }
std::optional<double> XftDpi() { return std::nullopt; }
bool IsResourceChange(const void*) { return false; }

#endif

}  // namespace quorvane
