// Quorvane's desktop program: one window, on one thread, until it is closed.

#include <cstdio>

#include "app/application.h"
#include "app/display.h"
#include "app/termination_signals.h"
#include "app/window_placement.h"
#include "simulation/random_source.h"
#include "ui/push_button.h"
#include "ui/tbody.h"

int main(int argc, char** argv) {
  quorvane::LeaveScalingToTheWindow();
  if (const auto problem = quorvane::PrepareDisplay()) {
    std::fprintf(stderr, "%s\n", problem->c_str());
    return 1;
  }
  // The program takes no arguments. Qt would read options such as -style or
  // -platform from them, so it is given the program's own name alone.
  char fallback_name[] = "quorvane";
  char* qt_argv[] = {argc > 0 && argv[0] != nullptr ? argv[0] : fallback_name, nullptr};
  int qt_argc = 1;
  quorvane::Application application(qt_argc, qt_argv);

  quorvane::RandomSource random;
  quorvane::TTBodyForm window(random);
  window.SetNoticeCaption(application.Title());
  const quorvane::TerminationSignals termination(window);
  quorvane::ShowMainWindow(window, window.Button1, quorvane::LauncherShowRequest(),
                           [&window](const quorvane::ScreenResolution& screen, const QSize& room) {
                             return window.FitInto(
                                 room, quorvane::TTBodyForm::ScaleFactorForScreen(
                                           screen.logical_dpi, screen.device_pixel_ratio));
                           });

  // Closing the window by any path ends the loop; the program has no failure
  // of its own to report through the exit status.
  application.exec();
  return 0;
}
