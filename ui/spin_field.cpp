/*
 * Implements whole-number parsing and a line edit with two child arrow widgets. The field keeps
 * its value only as text: Value re-reads it through ReadInteger, Step rewrites it, and the key
 * filter, the focus-out clamp and the textChanged notice all act on that text. Each SpinArrow
 * holds a reference to its field and calls Step on it, from its release and from its repeat timer;
 * resizeEvent places both arrows inside the right frame edge.
 */
#include "ui/spin_field.h"

#include <QAccessible>
#include <QApplication>
#include <QFocusEvent>
#include <QKeyEvent>
#include <QMouseEvent>
#include <QPainter>
#include <QStyle>
#include <QStyleOptionButton>
#include <algorithm>
#include <limits>

namespace quorvane {

std::optional<std::int32_t> ReadInteger(QStringView text) {
  qsizetype i = 0;
  while (i < text.size() && text[i] == u' ') ++i;
  bool negative = false;
  if (i < text.size() && (text[i] == u'+' || text[i] == u'-')) {
    negative = text[i] == u'-';
    ++i;
  }
  // Returns here when nothing follows the blanks and sign, since the digit loop would otherwise
  // run zero times and yield 0.
  if (i == text.size()) return std::nullopt;
  // Accumulated as a magnitude in 64 bits, stopping as soon as it leaves the
  // 32-bit range, so that digits of any length are read without overflow.
  constexpr std::int64_t kLimit = std::int64_t{std::numeric_limits<std::int32_t>::max()} + 1;
  std::int64_t magnitude = 0;
  for (; i < text.size(); ++i) {
    const char16_t c = text[i].unicode();
    if (c < u'0' || c > u'9') return std::nullopt;
    magnitude = magnitude * 10 + (c - u'0');
    // The limit is one above INT32_MAX so that "-2147483648" reads: its magnitude 2147483648
    // equals kLimit and passes here, while "2147483648" passes here too but is refused below.
    if (magnitude > kLimit) return std::nullopt;
  }
  const std::int64_t value = negative ? -magnitude : magnitude;
  if (value > std::numeric_limits<std::int32_t>::max()) return std::nullopt;
  return static_cast<std::int32_t>(value);
}

// The arrows are children of the field (SpinArrow passes it as parent), so Qt deletes them with
// it.
SpinField::SpinField(QWidget* parent)
    : QLineEdit(parent),
      beep_(&QApplication::beep),
      up_(new SpinArrow(*this, +1)),
      down_(new SpinArrow(*this, -1)) {
  setText(QStringLiteral("1"));
  // Composed text would bypass the key filter; every character arrives as a key instead.
  setAttribute(Qt::WA_InputMethodEnabled, false);
  up_->setAccessibleName(QStringLiteral("增加"));
  down_->setAccessibleName(QStringLiteral("减少"));
  // Every change, typed, pasted, stepped or clamped, reports Value(), so unreadable text is
  // reported as kMinimum.
  connect(this, &QLineEdit::textChanged, this, [this] {
    if (!QAccessible::isActive()) return;
    QAccessibleValueChangeEvent change(this, Value());
    QAccessible::updateAccessibility(&change);
  });
}

std::int32_t SpinField::Value() const { return ReadInteger(text()).value_or(kMinimum); }

void SpinField::Step(int delta) {
  // Example: text "2147483647" and Step(+1) give 2147483648 in 64 bits, which the clamp brings
  // down to kMaximum.
  const std::int64_t sum = std::int64_t{Value()} + delta;
  setText(QString::number(std::clamp<std::int64_t>(sum, kMinimum, kMaximum)));
}

bool SpinField::IsAcceptedCharacter(QChar character) const {
  const char16_t c = character.unicode();
  if (c >= u'0' && c <= u'9') return true;
  if (c == u'+' || c == u'-') return true;
  if (c == decimal_separator_.unicode() && c < 256) return true;
  return c < 32 && c != u'\r';
}

void SpinField::keyPressEvent(QKeyEvent* event) {
  // The keypad modifier is masked out so the keypad's arrow keys step too.
  const bool plain = (event->modifiers() & ~Qt::KeypadModifier) == Qt::NoModifier;
  if (plain && (event->key() == Qt::Key_Up || event->key() == Qt::Key_Down)) {
    Step(event->key() == Qt::Key_Up ? +1 : -1);
    event->accept();
    return;
  }
  // Keys that type no character (arrows, Home, Delete ...) and shortcuts held
  // with Ctrl (copy, paste, select all ...) are not filtered.
  const bool types_text = !event->text().isEmpty() && event->key() != Qt::Key_Delete &&
                          !(event->modifiers() & (Qt::ControlModifier | Qt::MetaModifier));
  if (types_text) {
    const QString text = event->text();
    const bool accepted =
        std::all_of(text.begin(), text.end(), [this](QChar c) { return IsAcceptedCharacter(c); });
    if (!accepted) {
      // Guards against an empty function passed to SetBeep.
      if (beep_) beep_();
      event->accept();
      return;
    }
  }
  QLineEdit::keyPressEvent(event);
}

void SpinField::focusOutEvent(QFocusEvent* event) {
  // Only a move of the focus inside the window counts as leaving the field;
  // switching to another window or opening a menu does not.
  const bool leaves =
      event->reason() != Qt::ActiveWindowFocusReason && event->reason() != Qt::PopupFocusReason;
  if (leaves) {
    const std::int32_t value = Value();
    // Unreadable text reads as kMinimum, which is in range, so it stays as typed; only a readable
    // out-of-range number is rewritten.
    if (value < kMinimum || value > kMaximum) {
      setText(QString::number(std::clamp(value, kMinimum, kMaximum)));
    }
  }
  QLineEdit::focusOutEvent(event);
}

void SpinField::resizeEvent(QResizeEvent* event) {
  QLineEdit::resizeEvent(event);
  const int frame = style()->pixelMetric(QStyle::PM_DefaultFrameWidth, nullptr, this);
  const int inner_height = height() - 2 * frame;
  // Example: height 28 gives (112 + 3) / 7 = 16 pixels; height 10 gives 6, raised to 8.
  const int arrow_width = std::max(8, (height() * 4 + 3) / 7);
  const int left = width() - frame - arrow_width;
  // An odd inner height gives its extra pixel to the down arrow: 25 splits into 12 and 13.
  const int up_height = inner_height / 2;
  up_->setGeometry(left, frame, arrow_width, up_height);
  down_->setGeometry(left, frame + up_height, arrow_width, inner_height - up_height);
  // Keeps typed text from running under the arrows.
  setTextMargins(0, 0, arrow_width, 0);
}

SpinArrow::SpinArrow(SpinField& field, int direction)
    : QWidget(&field), field_(field), direction_(direction) {
  setFocusPolicy(Qt::NoFocus);
  setCursor(Qt::ArrowCursor);
  connect(&repeat_timer_, &QTimer::timeout, this, &SpinArrow::RepeatTimerExpired);
}

void SpinArrow::RepeatTimerExpired() {
  // Restarted each time so the first delay gives way to the shorter period; it keeps running while
  // the pointer is off the arrow, which only skips the step.
  repeat_timer_.start(kRepeatMs);
  if (pressed_ && over_) field_.Step(direction_);
}

void SpinArrow::paintEvent(QPaintEvent*) {
  QPainter painter(this);
  QStyleOptionButton button;
  button.initFrom(this);
  button.rect = rect();
  button.state |= (pressed_ && over_) ? QStyle::State_Sunken : QStyle::State_Raised;
  style()->drawControl(QStyle::CE_PushButtonBevel, &button, &painter, this);
  QStyleOption arrow;
  arrow.initFrom(this);
  arrow.rect = rect().adjusted(2, 1, -2, -1);
  style()->drawPrimitive(
      direction_ > 0 ? QStyle::PE_IndicatorArrowUp : QStyle::PE_IndicatorArrowDown, &arrow,
      &painter, this);
}

void SpinArrow::mousePressEvent(QMouseEvent* event) {
  if (event->button() != Qt::LeftButton) return;
  field_.setFocus(Qt::MouseFocusReason);
  pressed_ = true;
  over_ = true;
  // A press held past the first expiry steps from the timer and then once more at a release over
  // the arrow.
  repeat_timer_.start(kFirstRepeatMs);
  update();
}

void SpinArrow::mouseMoveEvent(QMouseEvent* event) {
  if (!pressed_) return;
  const bool over = rect().contains(event->position().toPoint());
  if (over != over_) {
    over_ = over;
    update();
  }
}

void SpinArrow::mouseReleaseEvent(QMouseEvent* event) {
  if (event->button() != Qt::LeftButton || !pressed_) return;
  repeat_timer_.stop();
  // Tested before the state is reset; a release off the arrow stops the repeat without stepping.
  const bool step = rect().contains(event->position().toPoint());
  pressed_ = false;
  over_ = false;
  update();
  if (step) Click();
}

}  // namespace quorvane
