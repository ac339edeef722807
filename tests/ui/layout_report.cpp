// Prints the window's layout for a screen of the given logical resolution and
// device pixel ratio (1 unless given; a Wayland compositor's output scale), as
// the window computes it off-screen: the client size, then one line per
// control, "Name WxH+X+Y", in the window's logical pixels. The real-window
// tests compare a window on an X server or a compositor of that resolution
// against it.
//   quorvane_layout_report DPI [DEVICE_PIXEL_RATIO]

#include <QApplication>
#include <QByteArray>
#include <QLabel>
#include <QLineEdit>
#include <QWidget>
#include <cstdio>
#include <cstdlib>
#include <utility>

#include "simulation/random_source.h"
#include "ui/picture_box.h"
#include "ui/push_button.h"
#include "ui/read_only_pane.h"
#include "ui/spin_field.h"
#include "ui/tbody.h"

int main(int argc, char** argv) {
  if (argc < 2 || argc > 3 || std::atof(argv[1]) <= 0) {
    std::fprintf(stderr, "usage: %s DPI [DEVICE_PIXEL_RATIO]\n", argv[0]);
    return 2;
  }
  const double ratio = argc == 3 ? std::atof(argv[2]) : 1.0;
  qputenv("QT_QPA_PLATFORM", QByteArrayLiteral("offscreen"));
  int qt_argc = 1;
  QApplication application(qt_argc, argv);
  quorvane::RandomSource random(1);
  quorvane::TTBodyForm window(
      random, quorvane::TTBodyForm::ScaleFactorForScreen(std::atof(argv[1]), ratio));

  std::printf("client %dx%d\n", window.width(), window.height());
  const std::pair<const char*, QWidget*> controls[] = {
      {"Memo", window.Memo},       {"Label1", window.Label1},
      {"Edit1", window.Edit1},     {"Label2", window.Label2},
      {"Label3", window.Label3},   {"SpinEdit", window.SpinEdit},
      {"Label5", window.Label5},   {"Label4", window.Label4},
      {"Image1", window.Image1},   {"Button1", window.Button1},
      {"Button2", window.Button2}, {"TBodyOutMemo", window.TBodyOutMemo},
  };
  for (const auto& [name, control] : controls) {
    const QRect r = control->geometry();
    std::printf("%s %dx%d+%d+%d\n", name, r.width(), r.height(), r.x(), r.y());
  }
  return 0;
}
