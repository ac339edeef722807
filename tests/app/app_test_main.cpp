// The app tests run inside the program's own application object, on Qt's
// offscreen platform so that no display is needed.

#include <gtest/gtest.h>

#include <QByteArray>

#include "app/application.h"

int main(int argc, char** argv) {
  testing::InitGoogleTest(&argc, argv);
  qputenv("QT_QPA_PLATFORM", QByteArrayLiteral("offscreen"));
  int qt_argc = 1;
  char* qt_argv[] = {argv[0], nullptr};
  quorvane::Application application(qt_argc, qt_argv);
  return RUN_ALL_TESTS();
}
