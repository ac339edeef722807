#pragma once

#include <QPushButton>

class QKeyEvent;

namespace quorvane {

// A push button that a focused user clicks with Enter as well as with Space.
// It is never a default or auto-default button, so Enter pressed elsewhere in
// the window does not reach it.
class PushButton : public QPushButton {
 public:
  explicit PushButton(const QString& text, QWidget* parent = nullptr);

 protected:
  void keyPressEvent(QKeyEvent* event) override;
};

}  // namespace quorvane
