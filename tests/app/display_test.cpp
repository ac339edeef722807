#include "app/display.h"

#include <gtest/gtest.h>
#include <sys/socket.h>
#include <sys/un.h>
#include <unistd.h>

#include <QByteArray>
#include <QFile>
#include <QTemporaryDir>
#include <QtGlobal>
#include <cstring>
#include <optional>
#include <ostream>
#include <string>

namespace quorvane {
namespace {

struct DisplayCase {
  const char* name;
  const char* platform;  // QT_QPA_PLATFORM; null: unset
  const char* display;   // DISPLAY; null: unset
  const char* wayland;   // WAYLAND_DISPLAY; null: unset
  bool runtime_dir;      // XDG_RUNTIME_DIR set to a folder where "wl-live" listens
  const char* problem;   // a part of the message; null: no problem
  const char* chosen;    // the platform given to Qt; "" for Qt's own choice
};

void PrintTo(const DisplayCase& c, std::ostream* os) { *os << c.name; }

// A socket that accepts connections, as a compositor's does.
class ListeningSocket {
 public:
  explicit ListeningSocket(const QString& path) : fd_(socket(AF_UNIX, SOCK_STREAM, 0)) {
    sockaddr_un address{};
    address.sun_family = AF_UNIX;
    const QByteArray bytes = QFile::encodeName(path);
    std::memcpy(address.sun_path, bytes.constData(), static_cast<std::size_t>(bytes.size()));
    if (bind(fd_, reinterpret_cast<const sockaddr*>(&address), sizeof address) != 0 ||
        listen(fd_, 8) != 0) {
      ADD_FAILURE() << "cannot listen at " << path.toStdString();
    }
  }
  ~ListeningSocket() { close(fd_); }
  ListeningSocket(const ListeningSocket&) = delete;
  ListeningSocket& operator=(const ListeningSocket&) = delete;

 private:
  int fd_;
};

// Sets or unsets one variable for the life of the object.
class ScopedVariable {
 public:
  ScopedVariable(const char* name, const char* value)
      : name_(name), had_(qEnvironmentVariableIsSet(name)), old_(qgetenv(name)) {
    if (value != nullptr) {
      qputenv(name, value);
    } else {
      qunsetenv(name);
    }
  }
  ~ScopedVariable() {
    if (had_) {
      qputenv(name_, old_);
    } else {
      qunsetenv(name_);
    }
  }
  ScopedVariable(const ScopedVariable&) = delete;
  ScopedVariable& operator=(const ScopedVariable&) = delete;

 private:
  const char* name_;
  bool had_;
  QByteArray old_;
};

class ChooseDisplayTest : public testing::TestWithParam<DisplayCase> {};

TEST_P(ChooseDisplayTest, FindsAWorkingDisplayOrSaysWhy) {
  const DisplayCase& c = GetParam();
  QTemporaryDir runtime_dir;
  ASSERT_TRUE(runtime_dir.isValid());
  const ListeningSocket compositor(runtime_dir.filePath(QStringLiteral("wl-live")));
  const QByteArray runtime_path = QFile::encodeName(runtime_dir.path());
  const ScopedVariable platform("QT_QPA_PLATFORM", c.platform);
  const ScopedVariable display("DISPLAY", c.display);
  const ScopedVariable wayland("WAYLAND_DISPLAY", c.wayland);
  const ScopedVariable runtime("XDG_RUNTIME_DIR",
                               c.runtime_dir ? runtime_path.constData() : nullptr);
  const DisplayChoice choice = ChooseDisplay();
  EXPECT_EQ(choice.platform, c.chosen);
  if (c.problem == nullptr) {
    EXPECT_FALSE(choice.problem.has_value()) << *choice.problem;
    return;
  }
  ASSERT_TRUE(choice.problem.has_value());
  const std::string& problem = *choice.problem;
  EXPECT_NE(problem.find(c.problem), std::string::npos) << problem;
  EXPECT_NE(problem.find("quorvane-cli"), std::string::npos) << problem;
  EXPECT_EQ(problem.find('\n'), std::string::npos) << problem;
}

// ":64998" is a display where no X server runs, "wl-dead" a Wayland display
// where no compositor listens, "wl-live" one where one does.
INSTANTIATE_TEST_SUITE_P(
    Platforms, ChooseDisplayTest,
    testing::Values(
        // A platform that needs no display is never checked.
        DisplayCase{"Offscreen", "offscreen", nullptr, nullptr, true, nullptr, ""},
        DisplayCase{"WaylandOrOffscreen", "wayland;offscreen", nullptr, "wl-dead", true, nullptr,
                    ""},
        DisplayCase{"NothingSet", nullptr, nullptr, nullptr, true,
                    "neither DISPLAY nor WAYLAND_DISPLAY", ""},
        DisplayCase{"XcbWithoutDisplay", "xcb", nullptr, "wl-live", true, "DISPLAY is not set", ""},
        DisplayCase{"NoXServer", nullptr, ":64998", nullptr, true, "\":64998\" is not running", ""},
        DisplayCase{"NoXServerForXcb", "xcb:nograb", ":64998", "wl-live", true, "\":64998\"", ""},
        // A compositor alone is enough, and Qt is sent to it.
        DisplayCase{"WaylandAlone", nullptr, nullptr, "wl-live", true, nullptr, "wayland"},
        DisplayCase{"WaylandBesideADeadX", nullptr, ":64998", "wl-live", true, nullptr, "wayland"},
        DisplayCase{"WaylandFirstBesideADeadX", "wayland;xcb", ":64998", "wl-live", true, nullptr,
                    ""},
        // No compositor at WAYLAND_DISPLAY and no X server: one line naming both.
        DisplayCase{"DeadWaylandAlone", nullptr, nullptr, "wl-dead", true,
                    "no Wayland compositor runs at \"wl-dead\"", ""},
        DisplayCase{"DeadWaylandAndDeadX", nullptr, ":64998", "wl-dead", true,
                    "\"wl-dead\" and the X display \":64998\" is not running", ""},
        DisplayCase{"NamedWaylandDead", "wayland", nullptr, nullptr, true,
                    "no Wayland compositor runs at \"wayland-0\"", ""},
        DisplayCase{"NoRuntimeDir", nullptr, nullptr, "wl-live", false,
                    "XDG_RUNTIME_DIR is not set", ""}),
    [](const testing::TestParamInfo<DisplayCase>& info) { return info.param.name; });

}  // namespace
}  // namespace quorvane
