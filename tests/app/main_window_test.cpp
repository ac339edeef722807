// The program's window inside the program's application object: what the
// application adds around the window (the error box, the first show).

#include <gtest/gtest.h>

#include <QApplication>
#include <QEvent>
#include <QLineEdit>
#include <QPointer>
#include <QTest>
#include <QTimer>
#include <stdexcept>

#include "app/application.h"
#include "app/window_placement.h"
#include "simulation/random_source.h"
#include "tests/app/support/error_box_recorder.h"
#include "ui/push_button.h"
#include "ui/read_only_pane.h"
#include "ui/spin_field.h"
#include "ui/tbody.h"

namespace quorvane {
namespace {

// Dismisses every modal box (a run's collision notice) shortly after it
// opens, so that a run started by a test never waits for a user.
class ModalDismisser {
 public:
  ModalDismisser() {
    timer_.setInterval(5);
    QObject::connect(&timer_, &QTimer::timeout, [] {
      if (QWidget* modal = QApplication::activeModalWidget()) modal->close();
    });
    timer_.start();
  }

 private:
  QTimer timer_;
};

// Throws out of the mouse press on the control it filters.
class ThrowingFilter : public QObject {
 public:
  bool eventFilter(QObject*, QEvent* event) override {
    if (event->type() == QEvent::MouseButtonPress) throw std::runtime_error("Handler failed");
    return false;
  }
};

class MainWindowTest : public testing::Test {
 protected:
  void SetUp() override {
    ShowMainWindow(window_, window_.Button1, ShowRequest::kNormal);
    ASSERT_TRUE(QTest::qWaitForWindowActive(&window_));
  }
  ModalDismisser dismisser_;
  RandomSource random_{1};
  TTBodyForm window_{random_, 1.0};
};

TEST_F(MainWindowTest, ErrorOutOfAHandlerShowsTheBoxAndTheWindowStaysUsable) {
  ErrorBoxRecorder boxes;
  ThrowingFilter filter;
  window_.Button1->installEventFilter(&filter);
  QTest::mouseClick(window_.Button1, Qt::LeftButton);
  window_.Button1->removeEventFilter(&filter);

  ASSERT_EQ(boxes.shown.size(), 1u);
  EXPECT_EQ(boxes.shown[0].caption, QCoreApplication::applicationName());
  EXPECT_EQ(boxes.shown[0].text, QStringLiteral("Handler failed."));
  EXPECT_TRUE(window_.TBodyOutMemo->Lines().isEmpty());

  // The same command works again, and so does typing.
  QTest::mouseClick(window_.Button1, Qt::LeftButton);
  EXPECT_GE(window_.TBodyOutMemo->Lines().size(), 16);
  window_.Edit1->setFocus();
  window_.Edit1->selectAll();
  QTest::keyClicks(window_.Edit1, QStringLiteral("12.5"));
  EXPECT_EQ(window_.Edit1->text(), QStringLiteral("12.5"));
  EXPECT_EQ(boxes.shown.size(), 1u);
}

}  // namespace
}  // namespace quorvane
