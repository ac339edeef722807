/*
 * Keeps one image and repaints the whole control from it with smooth scaling into the widget's
 * rectangle; SetPicture schedules that repaint through update().
 */
#include "ui/picture_box.h"

#include <QPainter>

namespace quorvane {

PictureBox::PictureBox(QWidget* parent) : QWidget(parent) { setFocusPolicy(Qt::NoFocus); }

void PictureBox::SetPicture(QImage picture) {
  picture_ = std::move(picture);
  update();
}

void PictureBox::paintEvent(QPaintEvent*) {
  if (picture_.isNull()) return;
  QPainter painter(this);
  painter.setRenderHint(QPainter::SmoothPixmapTransform);
  painter.drawImage(rect(), picture_);
}

}  // namespace quorvane
