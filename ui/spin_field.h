#pragma once

#include <QLineEdit>
#include <QTimer>
#include <QWidget>
#include <cstdint>
#include <functional>
#include <optional>

#include "runs/run_limits.h"

class QFocusEvent;
class QKeyEvent;
class QMouseEvent;
class QPaintEvent;
class QResizeEvent;

namespace quorvane {

// Reads `text` as a whole number: optional leading blanks (U+0020 only), an
// optional "+" or "-", one or more ASCII digits and nothing after them, within
// the signed 32-bit range. Any other text gives nullopt: the empty text, a lone
// sign, a decimal separator, trailing blanks, hexadecimal forms, full-width
// digits. Independent of the locale.
std::optional<std::int32_t> ReadInteger(QStringView text);

class SpinArrow;

// The end-time field: an integer spin field made of a text part with a small
// up arrow and down arrow inside its right edge.
//
// Its value is the text read by ReadInteger, or kMinimum when the text does not
// read as a whole number; reading the value never changes the text. The text
// is free (no length limit, paste unfiltered), but typed characters pass a key
// filter. Up/Down keys and the arrows step the value by one and write it back
// clamped into kMinimum..kMaximum. Losing the focus to another control of the
// window clamps a readable value that lies outside the range. Assistive
// technology is told of every change of its text as a change of its value.
class SpinField : public QLineEdit {
 public:
  static constexpr std::int32_t kMinimum = runs::kMinEndTime;
  static constexpr std::int32_t kMaximum = runs::kMaxEndTime;

  explicit SpinField(QWidget* parent = nullptr);

  std::int32_t Value() const;

  // Adds `delta` to the value (without overflow), clamps the sum into
  // kMinimum..kMaximum and writes it back as plain decimal text.
  void Step(int delta);

  // Whether a typed character passes the key filter: an ASCII digit, "+", "-",
  // the decimal separator when its code is below 256, or a control character
  // (code below 32) other than carriage return. Enter is thus refused.
  bool IsAcceptedCharacter(QChar character) const;

  QChar decimal_separator() const { return decimal_separator_; }
  void SetDecimalSeparator(QChar separator) { decimal_separator_ = separator; }

  // What sounds when the filter drops a key: QApplication::beep unless replaced.
  void SetBeep(std::function<void()> beep) { beep_ = std::move(beep); }

  SpinArrow* UpArrow() const { return up_; }
  SpinArrow* DownArrow() const { return down_; }

 protected:
  void keyPressEvent(QKeyEvent* event) override;
  void focusOutEvent(QFocusEvent* event) override;
  void resizeEvent(QResizeEvent* event) override;

 private:
  QChar decimal_separator_ = u'.';
  std::function<void()> beep_;
  SpinArrow* up_;
  SpinArrow* down_;
};

// One arrow button of a SpinField, named for assistive technology 增加
// (increase) or 减少 (decrease). It takes no focus: pressing it puts the
// focus into the field's text part. A release over the arrow steps the field
// once; while the mouse button is held the step repeats, first after
// kFirstRepeatMs and then every kRepeatMs, but only while the pointer is over
// the arrow (moving off pauses the repeat, moving back resumes it).
class SpinArrow : public QWidget {
 public:
  static constexpr int kFirstRepeatMs = 400;
  static constexpr int kRepeatMs = 100;

  SpinArrow(SpinField& field, int direction);

  // The repeat timer: active from the press until the release.
  const QTimer& repeat_timer() const { return repeat_timer_; }
  // What happens when the repeat timer fires; public so that the timing can be
  // driven without waiting.
  void RepeatTimerExpired();

  bool IsPressed() const { return pressed_; }

  // What a click does: steps the field once.
  void Click() { field_.Step(direction_); }

 protected:
  void paintEvent(QPaintEvent* event) override;
  void mousePressEvent(QMouseEvent* event) override;
  void mouseMoveEvent(QMouseEvent* event) override;
  void mouseReleaseEvent(QMouseEvent* event) override;

 private:
  SpinField& field_;
  const int direction_;
  QTimer repeat_timer_;
  bool pressed_ = false;
  bool over_ = false;
};

}  // namespace quorvane
