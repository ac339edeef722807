/*
 * Checks which keys click a PushButton and that it never acts as a dialog's default button. Each
 * key case sends one press and release and counts the clicked signals with a QSignalSpy.
 */
#include "ui/push_button.h"

#include <gtest/gtest.h>

#include <QSignalSpy>
#include <QTest>

namespace quorvane {
namespace {

struct KeyCase {
  const char* name;
  Qt::Key key;
  int clicks;
};

class PushButtonKeyTest : public ::testing::TestWithParam<KeyCase> {};

TEST_P(PushButtonKeyTest, ClickedByEnterAndSpaceOnly) {
  PushButton button(QStringLiteral("开始"));
  QSignalSpy clicked(&button, &PushButton::clicked);
  QTest::keyClick(&button, GetParam().key);
  EXPECT_EQ(clicked.count(), GetParam().clicks);
}

INSTANTIATE_TEST_SUITE_P(Keys, PushButtonKeyTest,
                         ::testing::Values(
                             // Enter on either key of the keyboard, and Space, each click once.
                             KeyCase{"Return", Qt::Key_Return, 1},
                             KeyCase{"KeypadEnter", Qt::Key_Enter, 1},
                             KeyCase{"Space", Qt::Key_Space, 1},
                             // Other keys, Escape among them, do nothing.
                             KeyCase{"Escape", Qt::Key_Escape, 0}, KeyCase{"Letter", Qt::Key_A, 0}),
                         [](const ::testing::TestParamInfo<KeyCase>& info) {
                           return std::string(info.param.name);
                         });

TEST(PushButton, HeldEnterClicksOnce) {
  PushButton button(QStringLiteral("开始"));
  QSignalSpy clicked(&button, &PushButton::clicked);
  QTest::keyPress(&button, Qt::Key_Return);
  // The final true marks the event as an auto-repeat, as a held key sends; the repeats must add no
  // click, so the single press and release give one click.
  QKeyEvent repeat(QEvent::KeyPress, Qt::Key_Return, Qt::NoModifier, QStringLiteral("\r"), true);
  QCoreApplication::sendEvent(&button, &repeat);
  QCoreApplication::sendEvent(&button, &repeat);
  QTest::keyRelease(&button, Qt::Key_Return);
  EXPECT_EQ(clicked.count(), 1);
}

TEST(PushButton, IsNeverADefaultButton) {
  PushButton button(QStringLiteral("退出"));
  // Neither default nor auto-default, so Enter pressed elsewhere in a dialog does not trigger it;
  // strong focus lets both Tab and a click focus it.
  EXPECT_FALSE(button.isDefault());
  EXPECT_FALSE(button.autoDefault());
  EXPECT_EQ(button.focusPolicy(), Qt::StrongFocus);
}

}  // namespace
}  // namespace quorvane
