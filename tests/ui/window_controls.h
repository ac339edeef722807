#pragma once

#include <QString>
#include <QWidget>

#include "ui/picture_box.h"
#include "ui/push_button.h"
#include "ui/read_only_pane.h"
#include "ui/spin_field.h"
#include "ui/tbody.h"

namespace quorvane {

// The window's controls by their names, for tables of tests: the twelve
// members, "window" for the window itself and "UpArrow", "DownArrow" for the
// spin field's arrows; null for any other name.
inline QWidget* ControlNamed(TTBodyForm& window, const char* name) {
  const QString n = QString::fromLatin1(name);
  if (n == "window") return &window;
  if (n == "Memo") return window.Memo;
  if (n == "Label1") return window.Label1;
  if (n == "Edit1") return window.Edit1;
  if (n == "Label2") return window.Label2;
  if (n == "Label3") return window.Label3;
  if (n == "SpinEdit") return window.SpinEdit;
  if (n == "UpArrow") return window.SpinEdit->UpArrow();
  if (n == "DownArrow") return window.SpinEdit->DownArrow();
  if (n == "Label5") return window.Label5;
  if (n == "Label4") return window.Label4;
  if (n == "Image1") return window.Image1;
  if (n == "Button1") return window.Button1;
  if (n == "Button2") return window.Button2;
  if (n == "TBodyOutMemo") return window.TBodyOutMemo;
  return nullptr;
}

}  // namespace quorvane
