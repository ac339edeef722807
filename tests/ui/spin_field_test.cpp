/*
 * Tests the SpinField, starting with ReadInteger, its parser of whole numbers, and then the field
 * in a shown window beside a button that can take the focus. The field filters typed characters
 * and calls the SetBeep callback once for each one it refuses. It steps its value within 1 to 10,
 * by the arrow keys or by its two SpinArrow children, and clamps a readable value into that range
 * on a Tab focus change but not on a window switch. Value() reads the text without changing it and
 * gives 1 when the text cannot be read. The arrow tests drive the repeat by calling
 * RepeatTimerExpired themselves, so their steps do not depend on timing.
 */
#include "ui/spin_field.h"

#include <gtest/gtest.h>

#include <QApplication>
#include <QClipboard>
#include <QMouseEvent>
#include <QPushButton>
#include <QTest>
#include <QWidget>
#include <cstdint>
#include <optional>

namespace quorvane {
namespace {

// One parse case: the text and what ReadInteger must return for it, nullopt when the text must not
// read as a number.
struct ReadCase {
  const char16_t* text;
  std::optional<std::int32_t> expected;
};

class ReadIntegerTest : public ::testing::TestWithParam<ReadCase> {};

TEST_P(ReadIntegerTest, ReadsWholeNumbersOnly) {
  const ReadCase& c = GetParam();
  EXPECT_EQ(ReadInteger(QString::fromUtf16(c.text)), c.expected)
      << QString::fromUtf16(c.text).toStdString();
}

// Leading blanks and one sign before the digits; the whole 32-bit range.
INSTANTIATE_TEST_SUITE_P(Readable, ReadIntegerTest,
                         ::testing::Values(ReadCase{u"1", 1}, ReadCase{u"+7", 7},
                                           ReadCase{u" 7", 7}, ReadCase{u"   -3", -3},
                                           ReadCase{u"0010", 10}, ReadCase{u"-0", 0},
                                           ReadCase{u"2147483647", 2147483647},
                                           ReadCase{u"-2147483648", -2147483647 - 1},
                                           ReadCase{u"00000000000000000000015", 15}));

// Anything else does not read as a number, however close it comes.
INSTANTIATE_TEST_SUITE_P(
    Unreadable, ReadIntegerTest,
    ::testing::Values(ReadCase{u"", std::nullopt}, ReadCase{u"   ", std::nullopt},
                      ReadCase{u"+", std::nullopt}, ReadCase{u"-", std::nullopt},
                      ReadCase{u"7 ", std::nullopt}, ReadCase{u"1.5", std::nullopt},
                      ReadCase{u"1,5", std::nullopt}, ReadCase{u"+ 7", std::nullopt},
                      ReadCase{u"--1", std::nullopt}, ReadCase{u"\t7", std::nullopt},
                      ReadCase{u"2147483648", std::nullopt}, ReadCase{u"-2147483649", std::nullopt},
                      ReadCase{u"99999999999999999999999", std::nullopt},
                      ReadCase{u"0x10", std::nullopt}, ReadCase{u"$A", std::nullopt},
                      ReadCase{u"1e3", std::nullopt}, ReadCase{u"\uFF17", std::nullopt}));

// A shown window holding a spin field and a button to move the focus to.
class SpinFieldTest : public ::testing::Test {
 protected:
  void SetUp() override {
    window_.resize(300, 100);
    field_ = new SpinField(&window_);
    // The same 64 by 33 size as the window's SpinEdit at the design scale, so the arrows are laid
    // out as they are in the window.
    field_->setGeometry(10, 10, 64, 33);
    other_ = new QPushButton(QStringLiteral("other"), &window_);
    other_->setGeometry(100, 10, 80, 30);
    // Refused characters call this instead of sounding, so the tests can count them.
    field_->SetBeep([this] { ++beeps_; });
    // Fixes the separator to a point, so the key filter does not follow the machine's locale.
    field_->SetDecimalSeparator(u'.');
    window_.show();
    QApplication::setActiveWindow(&window_);
    // Focus changes and key events need the window active.
    ASSERT_TRUE(QTest::qWaitForWindowActive(&window_));
  }

  void Type(const QString& text) { QTest::keyClicks(field_, text); }

  QWidget window_;
  SpinField* field_ = nullptr;
  QPushButton* other_ = nullptr;
  // Number of times the field has refused a typed character.
  int beeps_ = 0;
};

TEST_F(SpinFieldTest, StartsAtOne) {
  EXPECT_EQ(field_->text(), "1");
  EXPECT_EQ(field_->Value(), 1);
  // The field keeps QLineEdit's default maximum length, so long digit strings are not cut.
  EXPECT_EQ(field_->maxLength(), QLineEdit().maxLength());
}

TEST_F(SpinFieldTest, ReadingTheValueLeavesTheTextAlone) {
  // Readable, unreadable and out-of-range texts alike: Value() never rewrites the text, so reading
  // the value cannot clamp or reformat what was typed.
  for (const char* text : {"+7", " 7", "7 ", "1.5", "-", "", "15", "0"}) {
    field_->setText(QString::fromLatin1(text));
    field_->Value();
    EXPECT_EQ(field_->text(), QString::fromLatin1(text));
  }
  field_->setText(QStringLiteral("+7"));
  EXPECT_EQ(field_->Value(), 7);
  field_->setText(QStringLiteral("7 "));
  // A trailing blank makes the text unreadable, so Value() falls back to 1.
  EXPECT_EQ(field_->Value(), 1);
}

struct KeyCase {
  const char* name;
  char16_t separator;
  Qt::Key key;
  const char16_t* typed;
  // Whether the character goes into the text; if it does not, exactly one beep follows.
  bool accepted;
};

// Reuses the shown window of SpinFieldTest and runs once for each KeyCase.
class SpinFieldKeyTest : public SpinFieldTest, public ::testing::WithParamInterface<KeyCase> {};

TEST_P(SpinFieldKeyTest, FiltersTypedCharacters) {
  const KeyCase& c = GetParam();
  field_->SetDecimalSeparator(c.separator);
  field_->setText(QStringLiteral("5"));
  field_->setFocus();
  const QString typed = QString::fromUtf16(c.typed);
  // Press and release carry the case's text, so characters with no Qt key of their own
  // (Key_unknown) still reach the filter.
  QTest::sendKeyEvent(QTest::Press, field_, c.key, typed, Qt::NoModifier);
  QTest::sendKeyEvent(QTest::Release, field_, c.key, typed, Qt::NoModifier);
  // setText leaves the cursor at the end, so an accepted character lands after the 5; a refused
  // one leaves "5" and beeps once.
  EXPECT_EQ(field_->text(), c.accepted ? "5" + typed : QStringLiteral("5"));
  EXPECT_EQ(beeps_, c.accepted ? 0 : 1);
}

INSTANTIATE_TEST_SUITE_P(
    Keys, SpinFieldKeyTest,
    ::testing::Values(
        // Digits and both signs are typed.
        KeyCase{"Digit0", u'.', Qt::Key_0, u"0", true},
        KeyCase{"Digit9", u'.', Qt::Key_9, u"9", true},
        KeyCase{"Plus", u'.', Qt::Key_Plus, u"+", true},
        KeyCase{"Minus", u'.', Qt::Key_Minus, u"-", true},
        // The locale's decimal separator, and only that one, while its code is below 256.
        KeyCase{"PointWithPoint", u'.', Qt::Key_Period, u".", true},
        KeyCase{"CommaWithPoint", u'.', Qt::Key_Comma, u",", false},
        KeyCase{"CommaWithComma", u',', Qt::Key_Comma, u",", true},
        KeyCase{"PointWithComma", u',', Qt::Key_Period, u".", false},
        KeyCase{"ArabicSeparator", u'\u066B', Qt::Key_unknown, u"\u066B", false},
        // Letters, blanks, Enter and every code from 256 up are dropped with a beep.
        KeyCase{"Letter", u'.', Qt::Key_A, u"a", false},
        KeyCase{"Space", u'.', Qt::Key_Space, u" ", false},
        KeyCase{"Enter", u'.', Qt::Key_Return, u"\r", false},
        KeyCase{"KeypadEnter", u'.', Qt::Key_Enter, u"\r", false},
        KeyCase{"FullWidthDigit", u'.', Qt::Key_unknown, u"\uFF17", false},
        KeyCase{"Cjk", u'.', Qt::Key_unknown, u"\u4E00", false}),
    [](const ::testing::TestParamInfo<KeyCase>& info) { return std::string(info.param.name); });

// Backspace and Delete are not refused as characters: they edit the text and never beep.
TEST_F(SpinFieldTest, BackspaceAndDeleteStillEdit) {
  field_->setText(QStringLiteral("123"));
  field_->setCursorPosition(3);
  QTest::keyClick(field_, Qt::Key_Backspace);
  EXPECT_EQ(field_->text(), "12");
  field_->setCursorPosition(0);
  QTest::keyClick(field_, Qt::Key_Delete);
  EXPECT_EQ(field_->text(), "2");
  EXPECT_EQ(beeps_, 0);
}

// Twenty digits go in without a limit; the number is too large for 32 bits, so Value() falls back
// to 1.
TEST_F(SpinFieldTest, HasNoLengthLimit) {
  field_->clear();
  Type(QStringLiteral("12345678901234567890"));
  EXPECT_EQ(field_->text(), "12345678901234567890");
  EXPECT_EQ(field_->Value(), 1);
}

// Only typed characters are filtered: a paste goes in as it is, letters and blanks included, with
// no beep.
TEST_F(SpinFieldTest, PastesUnfiltered) {
  QApplication::clipboard()->setText(QStringLiteral("a 1.5!"));
  field_->clear();
  QTest::keyClick(field_, Qt::Key_V, Qt::ControlModifier);
  EXPECT_EQ(field_->text(), "a 1.5!");
  EXPECT_EQ(beeps_, 0);
}

struct StepCase {
  const char16_t* before;
  Qt::Key key;
  const char* after;
};

class SpinFieldStepTest : public SpinFieldTest, public ::testing::WithParamInterface<StepCase> {};

// Up and Down step the value read by one, clamp it into 1..10 and write it in plain decimal. For
// example, "+7" with Down reads 7, gives 6 and writes "6"; "" with Down reads 1, gives 0 and
// clamps to 1; "15" with Down gives 14, clamped to 10.
TEST_P(SpinFieldStepTest, StepsAndClampsIntoOneToTen) {
  const StepCase& c = GetParam();
  field_->setText(QString::fromUtf16(c.before));
  QTest::keyClick(field_, c.key);
  EXPECT_EQ(field_->text(), c.after);
}

INSTANTIATE_TEST_SUITE_P(Keys, SpinFieldStepTest,
                         ::testing::Values(
                             // Inside the range: one up or down, written back in plain decimal.
                             StepCase{u"5", Qt::Key_Up, "6"}, StepCase{u"5", Qt::Key_Down, "4"},
                             StepCase{u"+7", Qt::Key_Down, "6"}, StepCase{u" 3", Qt::Key_Up, "4"},
                             // Unreadable text counts as 1.
                             StepCase{u"", Qt::Key_Up, "2"}, StepCase{u"", Qt::Key_Down, "1"},
                             StepCase{u"1.5", Qt::Key_Up, "2"},
                             // At and beyond the bounds the result is clamped.
                             StepCase{u"10", Qt::Key_Up, "10"}, StepCase{u"1", Qt::Key_Down, "1"},
                             StepCase{u"15", Qt::Key_Down, "10"}, StepCase{u"-3", Qt::Key_Up, "1"},
                             // The largest values step without wrapping round.
                             StepCase{u"2147483647", Qt::Key_Up, "10"},
                             StepCase{u"-2147483648", Qt::Key_Down, "1"}));

struct ClampCase {
  const char16_t* before;
  const char16_t* after;
};

class SpinFieldClampTest : public SpinFieldTest, public ::testing::WithParamInterface<ClampCase> {};

TEST_P(SpinFieldClampTest, ClampsWhenTheFocusMovesOn) {
  const ClampCase& c = GetParam();
  // The field must hold the focus first, so that moving it to the button sends the field a
  // focus-out with TabFocusReason.
  field_->setFocus(Qt::TabFocusReason);
  ASSERT_TRUE(field_->hasFocus());
  field_->setText(QString::fromUtf16(c.before));
  other_->setFocus(Qt::TabFocusReason);
  // Readable values outside 1..10 are replaced by the nearest bound; anything else keeps its exact
  // spelling, "2147483648" included since it does not read.
  EXPECT_EQ(field_->text(), QString::fromUtf16(c.after));
}

INSTANTIATE_TEST_SUITE_P(Texts, SpinFieldClampTest,
                         ::testing::Values(
                             // Readable values outside 1..10 become the nearest bound.
                             ClampCase{u"0", u"1"}, ClampCase{u"-3", u"1"}, ClampCase{u"15", u"10"},
                             ClampCase{u"+15", u"10"}, ClampCase{u"2147483647", u"10"},
                             // Values in range keep their spelling; unreadable text stays as typed.
                             ClampCase{u"+7", u"+7"}, ClampCase{u" 7", u" 7"},
                             ClampCase{u"7 ", u"7 "}, ClampCase{u"1.5", u"1.5"},
                             ClampCase{u"-", u"-"}, ClampCase{u"", u""},
                             ClampCase{u"2147483648", u"2147483648"}));

// Only a focus-out with ActiveWindowFocusReason is sent, and 15 stays, so clamping depends on the
// focus reason rather than on any loss of focus.
TEST_F(SpinFieldTest, SwitchingWindowsDoesNotClamp) {
  field_->setFocus(Qt::TabFocusReason);
  field_->setText(QStringLiteral("15"));
  QFocusEvent leave(QEvent::FocusOut, Qt::ActiveWindowFocusReason);
  QApplication::sendEvent(field_, &leave);
  EXPECT_EQ(field_->text(), "15");
}

// Mouse events straight to an arrow, with the left button held as a drag does.
void SendMouse(QWidget* widget, QEvent::Type type, QPoint pos, Qt::MouseButtons held) {
  // Press and release name the left button as the one that changed, and a move names none. Callers
  // pass the buttons still held: the left one during a press or drag, none on release.
  const Qt::MouseButton button = type == QEvent::MouseMove ? Qt::NoButton : Qt::LeftButton;
  QMouseEvent event(type, pos, widget->mapToGlobal(pos), button, held, Qt::NoModifier);
  QApplication::sendEvent(widget, &event);
}

class SpinArrowTest : public SpinFieldTest {
 protected:
  void Press(SpinArrow* arrow) {
    SendMouse(arrow, QEvent::MouseButtonPress, arrow->rect().center(), Qt::LeftButton);
  }
  void MoveOff(SpinArrow* arrow) {
    // (-20, -20) lies above and left of the arrow, off it, for moves and releases away from the
    // arrow.
    SendMouse(arrow, QEvent::MouseMove, QPoint(-20, -20), Qt::LeftButton);
  }
  void MoveOn(SpinArrow* arrow) {
    SendMouse(arrow, QEvent::MouseMove, arrow->rect().center(), Qt::LeftButton);
  }
  void Release(SpinArrow* arrow, QPoint pos) {
    SendMouse(arrow, QEvent::MouseButtonRelease, pos, Qt::NoButton);
  }
};

// Both arrows lie within the field, up above down, in its right half, and neither takes the focus.
TEST_F(SpinArrowTest, ArrowsSitInsideTheRightEdge) {
  const QRect up = field_->UpArrow()->geometry();
  const QRect down = field_->DownArrow()->geometry();
  EXPECT_TRUE(field_->rect().contains(up));
  EXPECT_TRUE(field_->rect().contains(down));
  EXPECT_LT(up.bottom(), down.top());
  EXPECT_GT(up.left(), field_->width() / 2);
  EXPECT_EQ(field_->UpArrow()->focusPolicy(), Qt::NoFocus);
}

// The press alone does not step; the release over the arrow steps once and stops the repeat timer
// that the press started.
TEST_F(SpinArrowTest, AClickStepsOnceOnRelease) {
  Press(field_->UpArrow());
  EXPECT_EQ(field_->text(), "1");
  Release(field_->UpArrow(), field_->UpArrow()->rect().center());
  EXPECT_EQ(field_->text(), "2");
  EXPECT_FALSE(field_->UpArrow()->repeat_timer().isActive());
  Press(field_->DownArrow());
  Release(field_->DownArrow(), field_->DownArrow()->rect().center());
  EXPECT_EQ(field_->text(), "1");
}

// Although the arrow takes no focus, pressing it hands the focus to the field, so keys typed
// afterwards go to its text.
TEST_F(SpinArrowTest, PressingAnArrowFocusesTheText) {
  other_->setFocus();
  Press(field_->DownArrow());
  EXPECT_EQ(window_.focusWidget(), field_);
  Release(field_->DownArrow(), field_->DownArrow()->rect().center());
}

// The first delay is 400 ms; each expiry then steps once and sets 100 ms, taking the text 1, 2, 3,
// and the release over the arrow gives 4.
TEST_F(SpinArrowTest, RepeatsAfter400ThenEvery100WhileHeld) {
  SpinArrow* up = field_->UpArrow();
  Press(up);
  ASSERT_TRUE(up->repeat_timer().isActive());
  EXPECT_EQ(up->repeat_timer().interval(), 400);
  up->RepeatTimerExpired();
  EXPECT_EQ(field_->text(), "2");
  EXPECT_EQ(up->repeat_timer().interval(), 100);
  up->RepeatTimerExpired();
  EXPECT_EQ(field_->text(), "3");
  EXPECT_EQ(up->repeat_timer().interval(), 100);
  // One more step on release over the arrow, and the repeat ends.
  Release(up, up->rect().center());
  EXPECT_EQ(field_->text(), "4");
  EXPECT_FALSE(up->repeat_timer().isActive());
}

// While the pointer is off the arrow, expiries do nothing, and stepping resumes once it returns:
// the text goes 1, 2, 2, 2, 3.
TEST_F(SpinArrowTest, RepeatPausesWhileThePointerIsOff) {
  SpinArrow* up = field_->UpArrow();
  Press(up);
  up->RepeatTimerExpired();
  EXPECT_EQ(field_->text(), "2");
  MoveOff(up);
  up->RepeatTimerExpired();
  up->RepeatTimerExpired();
  EXPECT_EQ(field_->text(), "2");
  MoveOn(up);
  up->RepeatTimerExpired();
  EXPECT_EQ(field_->text(), "3");
  // Released off the arrow: no step.
  Release(up, QPoint(-20, -20));
  EXPECT_EQ(field_->text(), "3");
  EXPECT_FALSE(up->repeat_timer().isActive());
}

// Thirty expiries and a release would pass the bound many times over; the value stops at 10 going
// up and at 1 going down.
TEST_F(SpinArrowTest, RepeatNeverPassesTheBounds) {
  SpinArrow* up = field_->UpArrow();
  Press(up);
  for (int i = 0; i < 30; ++i) up->RepeatTimerExpired();
  Release(up, up->rect().center());
  EXPECT_EQ(field_->text(), "10");
  SpinArrow* down = field_->DownArrow();
  Press(down);
  for (int i = 0; i < 30; ++i) down->RepeatTimerExpired();
  Release(down, down->rect().center());
  EXPECT_EQ(field_->text(), "1");
}

TEST_F(SpinArrowTest, TheRealTimerDrivesTheRepeat) {
  // Only that the timer is wired to the repeat: waited for with a generous
  // bound, never timed.
  SpinArrow* up = field_->UpArrow();
  Press(up);
  // The press leaves 1; the real timer steps to 2 after 400 ms and to 3 after 100 ms more, and the
  // wait ends at 3.
  EXPECT_TRUE(QTest::qWaitFor([&] { return field_->text() == "3"; }, 10000));
  // Released off the arrow, so no final step is added and the text stays 3.
  Release(up, QPoint(-20, -20));
  EXPECT_EQ(field_->text(), "3");
}

}  // namespace
}  // namespace quorvane
