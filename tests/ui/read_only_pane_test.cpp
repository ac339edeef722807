/*
 * Tests the ReadOnlyPane as a user meets it: a shown, active window with the pane above a line
 * edit, so that focus, typing, Tab and the clipboard behave as on screen. Lines() returns the
 * added lines, and the tests check that keyboard input can select and copy them but never change
 * them.
 */
#include "ui/read_only_pane.h"

#include <gtest/gtest.h>

#include <QApplication>
#include <QClipboard>
#include <QLineEdit>
#include <QTest>
#include <QVBoxLayout>
#include <QWidget>

namespace quorvane {
namespace {

class ReadOnlyPaneTest : public ::testing::Test {
 protected:
  void SetUp() override {
    auto* layout = new QVBoxLayout(&window_);
    pane_ = new ReadOnlyPane(ReadOnlyPane::ScrollBar::kVertical, &window_);
    next_ = new QLineEdit(&window_);
    layout->addWidget(pane_);
    layout->addWidget(next_);
    window_.show();
    QApplication::setActiveWindow(&window_);
    // Key clicks and focus checks act on the active window only, so the tests stop here if it
    // never becomes active.
    ASSERT_TRUE(QTest::qWaitForWindowActive(&window_));
  }

  QWidget window_;
  ReadOnlyPane* pane_ = nullptr;
  QLineEdit* next_ = nullptr;
};

TEST_F(ReadOnlyPaneTest, KeepsEveryLineInOrderEmptyOnesIncluded) {
  EXPECT_TRUE(pane_->Lines().isEmpty());
  pane_->AddLine(u"");
  pane_->AddLine(u"  初始位置：");
  pane_->AddLine(u"  ");
  pane_->AddLine(u"");
  EXPECT_EQ(pane_->Lines(), (QStringList{"", "  初始位置：", "  ", ""}));
  // Each line ends with a line break, the last one included.
  EXPECT_EQ(pane_->toPlainText(), "\n  初始位置：\n  \n\n");
  pane_->Clear();
  EXPECT_TRUE(pane_->Lines().isEmpty());
  pane_->AddLine(u"a");
  EXPECT_EQ(pane_->Lines(), QStringList{"a"});
}

TEST_F(ReadOnlyPaneTest, TypingChangesNothing) {
  pane_->AddLine(u"line");
  pane_->setFocus();
  QTest::keyClicks(pane_, QStringLiteral("xy"));
  QTest::keyClick(pane_, Qt::Key_Backspace);
  QTest::keyClick(pane_, Qt::Key_Return);
  QApplication::clipboard()->setText(QStringLiteral("pasted"));
  QTest::keyClick(pane_, Qt::Key_V, Qt::ControlModifier);
  // Letters, Backspace, Return and a paste all leave the single line as it was.
  EXPECT_EQ(pane_->Lines(), QStringList{"line"});
}

TEST_F(ReadOnlyPaneTest, SelectsAndCopiesFromTheKeyboard) {
  pane_->AddLine(u"first");
  pane_->AddLine(u"second");
  pane_->setFocus();
  EXPECT_EQ(QApplication::focusWidget(), pane_);
  QTest::keyClick(pane_, Qt::Key_A, Qt::ControlModifier);
  QTest::keyClick(pane_, Qt::Key_C, Qt::ControlModifier);
  // Select-all copies the whole text, so the clipboard also holds the last line break.
  EXPECT_EQ(QApplication::clipboard()->text(), "first\nsecond\n");
}

TEST_F(ReadOnlyPaneTest, TabLeavesThePane) {
  pane_->setFocus();
  QTest::keyClick(pane_, Qt::Key_Tab);
  // Tab moves to the next widget instead of inserting a tab character, and Shift+Tab comes back;
  // the pane stays empty throughout.
  EXPECT_EQ(QApplication::focusWidget(), next_);
  QTest::keyClick(next_, Qt::Key_Backtab, Qt::ShiftModifier);
  EXPECT_EQ(QApplication::focusWidget(), pane_);
  EXPECT_TRUE(pane_->Lines().isEmpty());
}

TEST_F(ReadOnlyPaneTest, WrapsLongLinesInsteadOfScrollingSideways) {
  pane_->setFixedWidth(120);
  pane_->AddLine(u"天体碰撞天体碰撞天体碰撞天体碰撞天体碰撞天体碰撞");
  EXPECT_EQ(pane_->horizontalScrollBarPolicy(), Qt::ScrollBarAlwaysOff);
  // A document height above one line shows the text wrapped at the 120-pixel width, yet Lines()
  // still holds it as one line.
  EXPECT_GT(pane_->document()->documentLayout()->documentSize().height(), 1);
  EXPECT_EQ(pane_->Lines().size(), 1);
}

}  // namespace
}  // namespace quorvane
