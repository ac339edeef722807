#pragma once

#include <QString>
#include <QWidget>

namespace quorvane {

// Tells screen readers a short message without taking the focus: a hidden,
// unfocusable widget that assistive technology sees as a visible notification
// (role Notification; AT-SPI's "notification"; see accessibility.h) named by
// the last message. Each Announce names it anew and reports it shown
// (QAccessible::ObjectShow, AT-SPI's object:state-changed:showing), which
// screen readers such as Orca speak for a notification wherever the focus is.
// Qt 6.4 has no announcement event of its own and passes no "live" attribute
// to AT-SPI. It never appears on the screen.
class Announcer : public QWidget {
 public:
  explicit Announcer(QWidget* parent);

  // Names the notification `text` and reports it shown, even when the text is
  // the same as the last one.
  void Announce(const QString& text);
};

}  // namespace quorvane
