#pragma once

#include <QImage>
#include <QWidget>

class QPaintEvent;

namespace quorvane {

// Shows a picture stretched over the whole control, without keeping its aspect
// ratio. A null picture shows nothing: the window's background stays visible.
// Takes no focus.
class PictureBox : public QWidget {
 public:
  explicit PictureBox(QWidget* parent = nullptr);

  const QImage& picture() const { return picture_; }
  void SetPicture(QImage picture);

 protected:
  void paintEvent(QPaintEvent* event) override;

 private:
  QImage picture_;
};

}  // namespace quorvane
