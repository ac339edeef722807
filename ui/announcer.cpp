#include "ui/announcer.h"

#include <QAccessible>

namespace quorvane {

Announcer::Announcer(QWidget* parent) : QWidget(parent) {
  setFocusPolicy(Qt::NoFocus);
  // Never shown on the screen, where it would have no size, nor made a native
  // window (which X11 cannot make empty).
  hide();
}

void Announcer::Announce(const QString& text) {
  setAccessibleName(text);
  QAccessibleEvent shown(this, QAccessible::ObjectShow);
  QAccessible::updateAccessibility(&shown);
}

}  // namespace quorvane
