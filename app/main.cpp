#include <QApplication>

#include "simulation/random_source.h"
#include "ui/tbody.h"

int main(int argc, char** argv) {
  QApplication application(argc, argv);
  quorvane::RandomSource random;
  quorvane::TTBodyForm window(random);
  window.show();
  return application.exec();
}
