#include "app/termination_signals.h"

#include <gtest/gtest.h>

#include <QMessageBox>
#include <QTest>
#include <QTimer>
#include <QWidget>
#include <csignal>
#include <cstring>
#include <string>

namespace quorvane {
namespace {

class TerminationSignalsTest : public testing::TestWithParam<int> {
 protected:
  void SetUp() override {
    window_.show();
    ASSERT_TRUE(QTest::qWaitForWindowExposed(&window_));
  }

  QWidget window_;
  TerminationSignals termination_{window_};
};

TEST_P(TerminationSignalsTest, ClosesTheWindow) {
  std::raise(GetParam());
  EXPECT_TRUE(QTest::qWaitFor([this] { return !window_.isVisible(); }, 5000));
}

TEST_P(TerminationSignalsTest, ClosesAnOpenNoticeAndThenTheWindow) {
  QMessageBox notice(QMessageBox::NoIcon, QString(), QStringLiteral("数据错误!"), QMessageBox::Ok);
  // The signal arrives while the notice runs its own loop; should it be lost,
  // the notice ends after five seconds with a result of its own.
  const int signal = GetParam();
  QTimer::singleShot(0, [signal] { std::raise(signal); });
  QTimer::singleShot(5000, &notice, [&notice] { notice.done(42); });
  EXPECT_NE(notice.exec(), 42);
  EXPECT_TRUE(QTest::qWaitFor([this] { return !window_.isVisible(); }, 5000));
}

INSTANTIATE_TEST_SUITE_P(Signals, TerminationSignalsTest, testing::Values(SIGTERM, SIGHUP, SIGINT),
                         [](const testing::TestParamInfo<int>& info) {
                           return std::string(sigabbrev_np(info.param));
                         });

}  // namespace
}  // namespace quorvane
