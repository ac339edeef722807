/*
 * Checks through Qt's accessibility interfaces that the TTBodyForm window gives a screen reader
 * what it needs: a role and a name for each control, label relations and range descriptions for
 * the two fields, the spin field's value, actions and editable text, the panes' text, the
 * picture's description and the report notification. The fixture builds, shows and activates a new
 * window for each test. Each test reaches a widget's interface through Accessible and compares it
 * with the window's captions, written as UTF-16 literals.
 */
#include "ui/accessibility.h"

#include <gtest/gtest.h>

#include <QAccessible>
#include <QApplication>
#include <QLabel>
#include <QLineEdit>
#include <QTest>
#include <memory>
#include <ostream>

#include "tests/ui/window_controls.h"
#include "ui/picture_box.h"
#include "ui/push_button.h"
#include "ui/read_only_pane.h"
#include "ui/spin_field.h"
#include "ui/tbody.h"

namespace quorvane {
namespace {

// Wraps QAccessible::queryAccessibleInterface, which may return null for an object that has no
// accessible interface.
QAccessibleInterface* Accessible(QObject* object) {
  return QAccessible::queryAccessibleInterface(object);
}

class AccessibilityTest : public ::testing::Test {
 protected:
  // Later tests use focus and key clicks, which need an active window, and the ASSERT ends the
  // test if activation times out.
  void SetUp() override {
    window_ = std::make_unique<TTBodyForm>(random_, 1.0);
    window_->show();
    QApplication::setActiveWindow(window_.get());
    ASSERT_TRUE(QTest::qWaitForWindowActive(window_.get()));
  }

  // valueInterface returns null when the interface does not support values, and callers assert on
  // that.
  QAccessibleValueInterface* SpinValue() const {
    return Accessible(window_->SpinEdit)->valueInterface();
  }

  // Declared before window_, so it outlives the window, which is given it at construction.
  RandomSource random_{7};
  std::unique_ptr<TTBodyForm> window_;
};

// One row of the parameterised test: the name passed to ControlNamed, the expected role, and the
// expected accessible name.
struct ControlCase {
  const char* control;
  QAccessible::Role role;
  const char16_t* name;
};

// Lets gtest print a case by its control name in failure messages instead of as raw bytes.
void PrintTo(const ControlCase& c, std::ostream* os) { *os << c.control; }

class ControlAccessibilityTest : public AccessibilityTest,
                                 public ::testing::WithParamInterface<ControlCase> {};

// Every control has a role and a name a screen reader can say; each field is
// named by its label.
TEST_P(ControlAccessibilityTest, HasItsRoleAndName) {
  const ControlCase& c = GetParam();
  QAccessibleInterface* accessible = Accessible(ControlNamed(*window_, c.control));
  // Stops here if the control has no interface, because the checks below would dereference it.
  ASSERT_NE(accessible, nullptr);
  EXPECT_EQ(accessible->role(), c.role);
  EXPECT_EQ(accessible->text(QAccessible::Name), QString::fromUtf16(c.name));
}

// The name generator uses each control string as the test-name suffix, so each must be unique and
// made only of letters, digits or underscores.
INSTANTIATE_TEST_SUITE_P(
    Controls, ControlAccessibilityTest,
    ::testing::Values(ControlCase{"window", QAccessible::Window, u"Quorvane"},
                      ControlCase{"Button1", QAccessible::Button, u"开始"},
                      ControlCase{"Button2", QAccessible::Button, u"退出"},
                      ControlCase{"TBodyOutMemo", QAccessible::EditableText, u"输出"},
                      ControlCase{"Memo", QAccessible::EditableText, u"模型假设"},
                      ControlCase{"Edit1", QAccessible::EditableText, u"引力常数 ="},
                      ControlCase{"SpinEdit", QAccessible::SpinBox, u"迭代次数 ="},
                      ControlCase{"UpArrow", QAccessible::Button, u"增加"},
                      ControlCase{"DownArrow", QAccessible::Button, u"减少"},
                      ControlCase{"Image1", QAccessible::Graphic, u"三体运动示意图"},
                      ControlCase{"Label4", QAccessible::StaticText,
                                  u"(各天体初始位置与速度随机生成)"}),
    [](const ::testing::TestParamInfo<ControlCase>& info) { return info.param.control; });

// The fields are labelled by their labels (AT-SPI's "labelled by"), and
// described by their range hints, without any mnemonic.
TEST_F(AccessibilityTest, FieldsAreLabelledByTheirLabels) {
  // Edit1 is labelled by Label1, and SpinEdit by Label3.
  const std::pair<QWidget*, QLabel*> fields[] = {{window_->Edit1, window_->Label1},
                                                 {window_->SpinEdit, window_->Label3}};
  for (const auto& [field, label] : fields) {
    const auto relations = Accessible(field)->relations(QAccessible::Label);
    // Exactly one Label relation is required, so a duplicate relation fails just as a missing one
    // does.
    ASSERT_EQ(relations.size(), 1);
    EXPECT_EQ(relations.front().first->object(), label);
    // The label's buddy must point back at the field, and its text must contain no &, which would
    // mark a mnemonic.
    EXPECT_EQ(label->buddy(), field);
    EXPECT_FALSE(label->text().contains(u'&'));
  }
  EXPECT_EQ(Accessible(window_->Edit1)->text(QAccessible::Description), "(≤20)");
  EXPECT_EQ(Accessible(window_->SpinEdit)->text(QAccessible::Description), "(≤10)");
}

TEST_F(AccessibilityTest, SpinFieldExposesItsValueAndRange) {
  QAccessibleValueInterface* value = SpinValue();
  ASSERT_NE(value, nullptr);
  // A new window starts at 1, its minimum. The range is 1 to 10, in steps of 1.
  EXPECT_EQ(value->currentValue().toInt(), 1);
  EXPECT_EQ(value->minimumValue().toInt(), 1);
  EXPECT_EQ(value->maximumValue().toInt(), 10);
  EXPECT_EQ(value->minimumStepSize().toInt(), 1);
  // The value follows the field's reading rule, and the text stays as typed.
  window_->SpinEdit->setText(QStringLiteral("+7"));
  // "+7" is read as 7, while the accessible Value text still gives "+7" as it was typed.
  EXPECT_EQ(value->currentValue().toInt(), 7);
  EXPECT_EQ(Accessible(window_->SpinEdit)->text(QAccessible::Value), "+7");
  window_->SpinEdit->setText(QStringLiteral("1.5"));
  // Text that is not a whole number, here "1.5", is read as 1.
  EXPECT_EQ(value->currentValue().toInt(), 1);
  // A value set from outside is written clamped, as the arrows write it.
  value->setCurrentValue(15);
  // 15 is above the maximum, so it is written as 10.
  EXPECT_EQ(window_->SpinEdit->text(), "10");
  value->setCurrentValue(4);
  EXPECT_EQ(window_->SpinEdit->text(), "4");
}

TEST_F(AccessibilityTest, SpinFieldAndArrowsStepThroughActions) {
  QAccessibleActionInterface* actions = Accessible(window_->SpinEdit)->actionInterface();
  ASSERT_NE(actions, nullptr);
  EXPECT_TRUE(actions->actionNames().contains(QAccessibleActionInterface::increaseAction()));
  EXPECT_TRUE(actions->actionNames().contains(QAccessibleActionInterface::decreaseAction()));
  actions->doAction(QAccessibleActionInterface::increaseAction());
  // Increasing from 1 gives 2. The two decreases then stop at the minimum, 1, and do not reach 0.
  EXPECT_EQ(window_->SpinEdit->text(), "2");
  actions->doAction(QAccessibleActionInterface::decreaseAction());
  actions->doAction(QAccessibleActionInterface::decreaseAction());
  EXPECT_EQ(window_->SpinEdit->text(), "1");

  QAccessibleActionInterface* up = Accessible(window_->SpinEdit->UpArrow())->actionInterface();
  QAccessibleActionInterface* down = Accessible(window_->SpinEdit->DownArrow())->actionInterface();
  ASSERT_NE(up, nullptr);
  ASSERT_NE(down, nullptr);
  // Each arrow offers a press action and nothing else.
  EXPECT_EQ(up->actionNames(), QStringList{QAccessibleActionInterface::pressAction()});
  window_->SpinEdit->setText(QStringLiteral("9"));
  // Three presses from 9 stop at the maximum, 10.
  for (int i = 0; i < 3; ++i) up->doAction(QAccessibleActionInterface::pressAction());
  EXPECT_EQ(window_->SpinEdit->text(), "10");
  down->doAction(QAccessibleActionInterface::pressAction());
  EXPECT_EQ(window_->SpinEdit->text(), "9");
}

TEST_F(AccessibilityTest, SpinFieldTextCanBeReadAndEdited) {
  QAccessibleInterface* field = Accessible(window_->SpinEdit);
  QAccessibleTextInterface* text = field->textInterface();
  QAccessibleEditableTextInterface* editable = field->editableTextInterface();
  ASSERT_NE(text, nullptr);
  ASSERT_NE(editable, nullptr);
  // 12 is above the range, yet the text stays as set, so the text interface sees both characters.
  window_->SpinEdit->setText(QStringLiteral("12"));
  EXPECT_EQ(text->characterCount(), 2);
  EXPECT_EQ(text->text(0, 2), "12");
  // Here an end offset of -1 gives the text from offset 1 to the end.
  EXPECT_EQ(text->text(1, -1), "2");
  // Selection 0 covers offsets 0 to 1, which is just the first character.
  text->setSelection(0, 0, 1);
  int start = -1, end = -1;
  text->selection(0, &start, &end);
  EXPECT_EQ(text->selectionCount(), 1);
  EXPECT_EQ(std::make_pair(start, end), std::make_pair(0, 1));
  EXPECT_TRUE(text->characterRect(1).isValid());
  // Edits act on the raw text without clamping: replacing [0,1) with "3" gives "32", inserting "x"
  // at 2 gives "32x", and deleting [1,3) leaves "3".
  editable->replaceText(0, 1, QStringLiteral("3"));
  EXPECT_EQ(window_->SpinEdit->text(), "32");
  editable->insertText(2, QStringLiteral("x"));
  EXPECT_EQ(window_->SpinEdit->text(), "32x");
  editable->deleteText(1, 3);
  EXPECT_EQ(window_->SpinEdit->text(), "3");
}

// A focused pane gives its whole text to a screen reader.
TEST_F(AccessibilityTest, PanesExposeTheirText) {
  // Calling the click handler directly fills TBodyOutMemo with a report before the panes are
  // compared.
  window_->Button1Click(window_->Button1);
  for (ReadOnlyPane* pane : {window_->Memo, window_->TBodyOutMemo}) {
    // Focus is set before the query so that state().focused can be checked.
    pane->setFocus();
    QAccessibleInterface* accessible = Accessible(pane);
    EXPECT_TRUE(accessible->state().focused);
    EXPECT_TRUE(accessible->state().readOnly);
    QAccessibleTextInterface* text = accessible->textInterface();
    ASSERT_NE(text, nullptr);
    // The text read from 0 to characterCount must equal the pane's plain text.
    EXPECT_EQ(text->text(0, text->characterCount()), pane->toPlainText());
  }
  EXPECT_TRUE(window_->TBodyOutMemo->toPlainText().startsWith("  初始位置："));
}

TEST_F(AccessibilityTest, PictureHasADescription) {
  QAccessibleInterface* picture = Accessible(window_->Image1);
  EXPECT_FALSE(picture->text(QAccessible::Description).isEmpty());
  QAccessibleImageInterface* image = picture->imageInterface();
  ASSERT_NE(image, nullptr);
  EXPECT_EQ(image->imageDescription(), picture->text(QAccessible::Description));
  // The reported image size must equal the widget's size.
  EXPECT_EQ(image->imageSize(), window_->Image1->size());
}

// The window's notification, as assistive technology finds it among the
// window's children; null when there is none.
QAccessibleInterface* Notification(TTBodyForm& window) {
  QAccessibleInterface* accessible = Accessible(&window);
  // Only direct children are searched, and the first one with the Notification role is returned.
  for (int i = 0; i < accessible->childCount(); ++i) {
    QAccessibleInterface* child = accessible->child(i);
    // child(i) may be null, so it is checked before its role is read.
    if (child != nullptr && child->role() == QAccessible::Notification) return child;
  }
  return nullptr;
}

// A run that writes a report names the window's notification after it (which
// is then reported shown: ui.accessibility_atspi checks what AT-SPI delivers),
// and the focus stays on Start; the notification takes no room and no focus,
// yet is visible to assistive technology.
TEST_F(AccessibilityTest, ARunAnnouncesItsReportAndKeepsTheFocus) {
  QAccessibleInterface* notification = Notification(*window_);
  ASSERT_NE(notification, nullptr);
  EXPECT_TRUE(notification->rect().isEmpty());
  EXPECT_FALSE(notification->state().focusable);
  EXPECT_FALSE(notification->state().invisible);
  window_->Button1->setFocus();
  // A space key on the focused Start button runs it as a user would, unlike the direct handler
  // call in PanesExposeTheirText.
  QTest::keyClick(window_->Button1, Qt::Key_Space);
  // The expected name is built from the report's line count after the run, so it matches whatever
  // report the run wrote.
  EXPECT_EQ(
      notification->text(QAccessible::Name),
      TTBodyForm::ReportAnnouncement(static_cast<int>(window_->TBodyOutMemo->Lines().size())));
  EXPECT_EQ(QApplication::focusWidget(), window_->Button1);
}

TEST(Announcement, SaysHowManyLinesTheReportHas) {
  // The count appears as plain decimal inside the fixed announcement text.
  EXPECT_EQ(TTBodyForm::ReportAnnouncement(33), QStringLiteral("输出已更新：33 行"));
}

}  // namespace
}  // namespace quorvane
