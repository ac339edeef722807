#include "app/display.h"

#include <gtest/gtest.h>

#include <QByteArray>
#include <QtGlobal>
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
  const char* problem;   // a part of the message; null: no problem
};

void PrintTo(const DisplayCase& c, std::ostream* os) { *os << c.name; }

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

class DisplayProblemTest : public testing::TestWithParam<DisplayCase> {};

TEST_P(DisplayProblemTest, NamesWhatIsMissing) {
  const DisplayCase& c = GetParam();
  const ScopedVariable platform("QT_QPA_PLATFORM", c.platform);
  const ScopedVariable display("DISPLAY", c.display);
  const ScopedVariable wayland("WAYLAND_DISPLAY", c.wayland);
  const std::optional<std::string> problem = DisplayProblem();
  if (c.problem == nullptr) {
    EXPECT_FALSE(problem.has_value()) << *problem;
    return;
  }
  ASSERT_TRUE(problem.has_value());
  EXPECT_NE(problem->find(c.problem), std::string::npos) << *problem;
  EXPECT_NE(problem->find("quorvane-cli"), std::string::npos) << *problem;
  EXPECT_EQ(problem->find('\n'), std::string::npos) << *problem;
}

// ":64998" is a display where no X server runs.
INSTANTIATE_TEST_SUITE_P(
    Platforms, DisplayProblemTest,
    testing::Values(
        // A platform that needs no display is never checked.
        DisplayCase{"Offscreen", "offscreen", nullptr, nullptr, nullptr},
        DisplayCase{"NothingSet", nullptr, nullptr, nullptr, "neither DISPLAY nor WAYLAND_DISPLAY"},
        DisplayCase{"XcbWithoutDisplay", "xcb", nullptr, "wayland-0", "DISPLAY is not set"},
        DisplayCase{"NoXServer", nullptr, ":64998", nullptr, "\":64998\" is not running"},
        DisplayCase{"NoXServerForXcb", "xcb:nograb", ":64998", "wayland-0", "\":64998\""},
        // Where Qt may take Wayland, the X server is not tried.
        DisplayCase{"WaylandFirst", "wayland;xcb", ":64998", "wayland-0", nullptr},
        DisplayCase{"WaylandBeside", nullptr, ":64998", "wayland-0", nullptr}),
    [](const testing::TestParamInfo<DisplayCase>& info) { return info.param.name; });

}  // namespace
}  // namespace quorvane
