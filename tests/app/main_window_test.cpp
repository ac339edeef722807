// The program's window inside the program's application object: what the
// application adds around the window (the error box, locale changes).

#include <gtest/gtest.h>

#include <QApplication>
#include <QEvent>
#include <QLineEdit>
#include <QLocale>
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

#if defined(__SANITIZE_ADDRESS__)
#define QUORVANE_LEAK_CHECKS 1
#elif defined(__has_feature)
#if __has_feature(address_sanitizer)
#define QUORVANE_LEAK_CHECKS 1
#endif
#endif
#ifdef QUORVANE_LEAK_CHECKS
#include <sanitizer/lsan_interface.h>
#endif

namespace quorvane {
namespace {

// Keeps what is allocated during its lifetime out of the leak checker's report.
// Qt Widgets is built without exception support: an exception that unwinds
// through it skips the destructors of the events it was delivering, so their
// data is lost on purpose while a test throws out of a handler.
class ExpectedLeaks {
 public:
  ExpectedLeaks() {
#ifdef QUORVANE_LEAK_CHECKS
    __lsan_disable();
#endif
  }
  ~ExpectedLeaks() {
#ifdef QUORVANE_LEAK_CHECKS
    __lsan_enable();
#endif
  }
  ExpectedLeaks(const ExpectedLeaks&) = delete;
  ExpectedLeaks& operator=(const ExpectedLeaks&) = delete;
};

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
  {
    ExpectedLeaks leaks;
    QTest::mouseClick(window_.Button1, Qt::LeftButton);
  }
  window_.Button1->removeEventFilter(&filter);

  ASSERT_EQ(boxes.shown.size(), 1u);
  EXPECT_EQ(boxes.shown[0].caption, ErrorBoxRecorder::Instance()->Title());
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

// The platform tells the application that the regional settings changed; the
// window takes the separator of the user's locale again, and the spin field's
// key filter and the next report use it at once. CTest also runs this test
// under a German locale, whose separator is ",".
TEST_F(MainWindowTest, LocaleChangeReachesTheReportAndTheKeyFilter) {
  const QString point = QLocale::system().decimalPoint();
  const QChar user = point.isEmpty() ? QChar(u'.') : point.front();
  const QChar stale = user == u',' ? QChar(u'.') : QChar(u',');
  window_.SetDecimalSeparator(stale);

  QEvent change(QEvent::LocaleChange);
  QCoreApplication::sendEvent(QCoreApplication::instance(), &change);
  EXPECT_EQ(window_.DecimalSeparator(), user);

  window_.SpinEdit->setFocus();
  window_.SpinEdit->setText(QStringLiteral("1"));
  window_.SpinEdit->end(false);
  QTest::keyClick(window_.SpinEdit, stale.toLatin1());
  QTest::keyClick(window_.SpinEdit, user.toLatin1());
  EXPECT_EQ(window_.SpinEdit->text(), QStringLiteral("1") + user);

  window_.SpinEdit->setText(QStringLiteral("1"));
  QTest::mouseClick(window_.Button1, Qt::LeftButton);
  const QStringList lines = window_.TBodyOutMemo->Lines();
  ASSERT_GE(lines.size(), 16);
  // Line 4 is body 1's x: two blanks and the number with five decimals.
  EXPECT_TRUE(lines[3].contains(user)) << lines[3].toStdString();
  EXPECT_FALSE(lines[3].contains(stale)) << lines[3].toStdString();
}

}  // namespace
}  // namespace quorvane
