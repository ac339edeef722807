#pragma once

#include <QMessageBox>
#include <QShowEvent>

#include "ui/x11_window.h"

namespace quorvane {

// A message box whose empty caption stays empty: the window manager is told
// so each time the box is shown, rather than putting the program's name there.
class MessageBox : public QMessageBox {
 public:
  using QMessageBox::QMessageBox;

 protected:
  void showEvent(QShowEvent* event) override {
    QMessageBox::showEvent(event);
    KeepEmptyCaption(*this);
  }
};

}  // namespace quorvane
