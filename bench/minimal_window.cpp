// The smallest Qt 6 Widgets window, the yardstick for the program's start-up
// (bench/window-startup): an empty fixed-size window, shown at once.
// Usage: quorvane_minimal_window WIDTH HEIGHT [TEXT | --assumptions]
// With TEXT the window shows it in a label, in Qt's default font: the cost of
// loading a font and drawing text, which the empty window does not have. With
// --assumptions it shows the program's assumptions pane, its seven lines in
// the program's control font, in a label where the program has the pane: the
// text the program must lay out and draw before anything else of its own.

#include <QApplication>
#include <QLabel>
#include <QStringList>
#include <QWidget>
#include <cstdlib>
#include <cstring>

#include "ui/window_text.h"

int main(int argc, char** argv) {
  const int width = argc > 2 ? std::atoi(argv[1]) : 968;
  const int height = argc > 2 ? std::atoi(argv[2]) : 806;
  // Pixels as the program takes them: no scaling of Qt's own on top of the
  // size given, whatever the desktop's resolution.
  qputenv("QT_ENABLE_HIGHDPI_SCALING", QByteArrayLiteral("0"));
  // Given the program's name alone, as the program itself is.
  int qt_argc = 1;
  QApplication application(qt_argc, argv);
  QWidget window;
  window.setWindowTitle(QStringLiteral("Minimal"));
  window.setFixedSize(width, height);
  if (argc > 3 && std::strcmp(argv[3], "--assumptions") == 0) {
    QStringList lines;
    for (const char16_t* line : quorvane::kAssumptions) lines << QString::fromUtf16(line);
    auto* label = new QLabel(lines.join(u'\n'), &window);
    label->setFont(quorvane::ControlFont(quorvane::kControlFontPixelSize));
    label->setGeometry(21, 26, 441, 237);
    label->setAlignment(Qt::AlignLeft | Qt::AlignTop);
  } else if (argc > 3) {
    new QLabel(QString::fromUtf8(argv[3]), &window);
  }
  window.show();
  return application.exec();
}
