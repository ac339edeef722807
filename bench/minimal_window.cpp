// The smallest Qt 6 Widgets window, the yardstick for the program's start-up
// (bench/window-startup): an empty fixed-size window, shown at once.
// Usage: quorvane_minimal_window WIDTH HEIGHT [TEXT]
// With TEXT the window shows it in a label, in Qt's default font: the cost of
// loading a font and drawing text, which the empty window does not have.

#include <QApplication>
#include <QLabel>
#include <QWidget>
#include <cstdlib>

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
  if (argc > 3) new QLabel(QString::fromUtf8(argv[3]), &window);
  window.show();
  return application.exec();
}
