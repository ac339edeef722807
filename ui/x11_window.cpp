#include "ui/x11_window.h"

#include <QGuiApplication>
#include <QWidget>

#ifdef QUORVANE_HAVE_XCB
#include <xcb/xcb.h>

#include <cstdint>
#include <cstdlib>
#include <string_view>
#endif

namespace quorvane {

#ifdef QUORVANE_HAVE_XCB

namespace {

// The connection of the program's X11 platform, or null on any other platform.
xcb_connection_t* Connection() {
  auto* x11 =
      qGuiApp != nullptr ? qGuiApp->nativeInterface<QNativeInterface::QX11Application>() : nullptr;
  return x11 != nullptr ? x11->connection() : nullptr;
}

xcb_atom_t Atom(xcb_connection_t* connection, std::string_view name) {
  xcb_intern_atom_reply_t* reply = xcb_intern_atom_reply(
      connection,
      xcb_intern_atom(connection, 0, static_cast<std::uint16_t>(name.size()), name.data()),
      nullptr);
  const xcb_atom_t atom = reply != nullptr ? reply->atom : xcb_atom_t{XCB_ATOM_NONE};
  std::free(reply);
  return atom;
}

xcb_window_t NativeWindow(QWidget& window) { return static_cast<xcb_window_t>(window.winId()); }

}  // namespace

void SetFixedDialogFrameHints(QWidget& window) {
  xcb_connection_t* const connection = Connection();
  if (connection == nullptr || !window.isWindow()) return;
  // The Motif window-manager hints: flags, functions, decorations, input mode, status.
  constexpr std::uint32_t kFunctionsAndDecorations = 1 | 2;
  constexpr std::uint32_t kMove = 4, kClose = 32;
  constexpr std::uint32_t kBorder = 2, kTitle = 8;
  const std::uint32_t hints[5] = {kFunctionsAndDecorations, kMove | kClose, kBorder | kTitle, 0, 0};
  const xcb_atom_t motif = Atom(connection, "_MOTIF_WM_HINTS");
  xcb_change_property(connection, XCB_PROP_MODE_REPLACE, NativeWindow(window), motif, motif, 32, 5,
                      hints);
  xcb_flush(connection);
}

void KeepEmptyCaption(QWidget& window) {
  xcb_connection_t* const connection = Connection();
  if (connection == nullptr || !window.isWindow() || !window.windowTitle().isEmpty()) return;
  const xcb_window_t native = NativeWindow(window);
  xcb_change_property(connection, XCB_PROP_MODE_REPLACE, native, Atom(connection, "_NET_WM_NAME"),
                      Atom(connection, "UTF8_STRING"), 8, 0, nullptr);
  xcb_change_property(connection, XCB_PROP_MODE_REPLACE, native, XCB_ATOM_WM_NAME, XCB_ATOM_STRING,
                      8, 0, nullptr);
  xcb_flush(connection);
}

#else

void SetFixedDialogFrameHints(QWidget&) {}
void KeepEmptyCaption(QWidget&) {}

#endif

}  // namespace quorvane
