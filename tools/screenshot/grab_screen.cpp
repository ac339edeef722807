// Saves a rectangle of the X screen as a PNG:
//   grab_screen LEFT TOP WIDTH HEIGHT OUTPUT.png

#include <QGuiApplication>
#include <QPixmap>
#include <QScreen>
#include <cstdio>
#include <cstdlib>

int main(int argc, char** argv) {
  if (argc != 6) {
    std::fprintf(stderr, "usage: %s LEFT TOP WIDTH HEIGHT OUTPUT.png\n", argv[0]);
    return 2;
  }
  QGuiApplication application(argc, argv);
  QScreen* screen = QGuiApplication::primaryScreen();
  if (screen == nullptr) {
    std::fprintf(stderr, "no screen\n");
    return 1;
  }
  const QPixmap shot = screen->grabWindow(0, std::atoi(argv[1]), std::atoi(argv[2]),
                                          std::atoi(argv[3]), std::atoi(argv[4]));
  if (shot.isNull() || !shot.save(QString::fromLocal8Bit(argv[5]), "PNG")) {
    std::fprintf(stderr, "cannot grab or save %s\n", argv[5]);
    return 1;
  }
  return 0;
}
