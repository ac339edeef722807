#include "ui/picture_box.h"

#include <gtest/gtest.h>

#include <QImage>
#include <QPalette>

namespace quorvane {
namespace {

// Four single-colour quadrants, so that where each lands after stretching shows.
QImage Quadrants() {
  QImage image(2, 2, QImage::Format_RGB32);
  image.setPixel(0, 0, qRgb(255, 0, 0));
  image.setPixel(1, 0, qRgb(0, 255, 0));
  image.setPixel(0, 1, qRgb(0, 0, 255));
  image.setPixel(1, 1, qRgb(255, 255, 0));
  return image;
}

TEST(PictureBox, StretchesThePictureOverTheWholeControl) {
  PictureBox box;
  box.SetPicture(Quadrants());
  box.resize(120, 40);  // a different aspect ratio from the picture's
  const QImage shown = box.grab().toImage();
  ASSERT_EQ(shown.size(), QSize(120, 40));
  // Each quadrant fills a quarter of the control, corners included.
  EXPECT_EQ(shown.pixel(2, 2), qRgb(255, 0, 0));
  EXPECT_EQ(shown.pixel(117, 2), qRgb(0, 255, 0));
  EXPECT_EQ(shown.pixel(2, 37), qRgb(0, 0, 255));
  EXPECT_EQ(shown.pixel(117, 37), qRgb(255, 255, 0));
}

TEST(PictureBox, AMissingPictureShowsTheBackground) {
  QWidget parent;
  QPalette palette = parent.palette();
  palette.setColor(QPalette::Window, QColor(10, 20, 30));
  parent.setPalette(palette);
  parent.setAutoFillBackground(true);
  parent.resize(100, 100);
  auto* box = new PictureBox(&parent);
  box->setGeometry(10, 10, 50, 50);
  box->SetPicture(Quadrants());
  box->SetPicture(QImage());
  EXPECT_TRUE(box->picture().isNull());
  const QImage shown = parent.grab(QRect(10, 10, 50, 50)).toImage();
  EXPECT_EQ(shown.pixel(25, 25), qRgb(10, 20, 30));
  EXPECT_EQ(box->focusPolicy(), Qt::NoFocus);
}

}  // namespace
}  // namespace quorvane
