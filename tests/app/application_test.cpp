/*
 * Checks how the application object reports exceptions that escape event handlers, and what the
 * object carries: its title, version and icon. In the fixture, ErrorBoxRecorder swaps the
 * application's error-box function for one that records each caption and text. Thrower turns a
 * QEvent::User into whatever the test throws. Events go in either synchronously through sendEvent
 * or queued into a running QEventLoop, and each test then checks the recorded boxes. The last two
 * tests use the real box and the real application attributes instead.
 */
#include "app/application.h"

#include <gtest/gtest.h>

#include <QAbstractButton>
#include <QCoreApplication>
#include <QEvent>
#include <QEventLoop>
#include <QIcon>
#include <QMessageBox>
#include <QTimer>
#include <QWidget>
#include <algorithm>
#include <ostream>
#include <stdexcept>
#include <vector>

#include "app/application_title.h"
#include "tests/app/support/error_box_recorder.h"

namespace quorvane {
namespace {

// One ErrorBoxText case: message is the input and text is the expected result.
struct TextCase {
  const char* message;  // UTF-8
  const char* text;
};

// Lets gtest print a failing case as its input and expected text rather than as raw pointers.
void PrintTo(const TextCase& c, std::ostream* os) {
  *os << '"' << c.message << "\" -> \"" << c.text << '"';
}

class ErrorBoxTextTest : public testing::TestWithParam<TextCase> {};

TEST_P(ErrorBoxTextTest, AppendsAFullStopAfterCharactersAboveIt) {
  EXPECT_EQ(ErrorBoxText(QString::fromUtf8(GetParam().message)),
            QString::fromUtf8(GetParam().text));
}

// A last character above "." (letters, digits, "/", any non-ASCII) gets one.
INSTANTIATE_TEST_SUITE_P(Appended, ErrorBoxTextTest,
                         testing::Values(TextCase{"Disk full", "Disk full."},
                                         TextCase{"Error 42", "Error 42."}, TextCase{"a.b", "a.b."},
                                         TextCase{"/", "/."}, TextCase{"出错了", "出错了."},
                                         TextCase{"x\u00A0", "x\u00A0."}));

// "." itself and everything below it ("!", ",", "-", ")", a blank) is left.
INSTANTIATE_TEST_SUITE_P(LeftAlone, ErrorBoxTextTest,
                         testing::Values(TextCase{"Done.", "Done."},
                                         TextCase{"Bad input!", "Bad input!"},
                                         TextCase{"数据错误!", "数据错误!"}, TextCase{"x,", "x,"},
                                         TextCase{"-", "-"}, TextCase{"(none)", "(none)"},
                                         TextCase{"trailing ", "trailing "}, TextCase{"", ""}));

// An object whose handler for user events throws what the test gives it.
class Thrower : public QObject {
 public:
  std::function<void()> action;
  int handled = 0;

  // Any type other than QEvent::User goes on to QObject::event as usual. Returning true after an
  // action that does not throw is why SendUserEvent reports success once action no longer throws.
  bool event(QEvent* event) override {
    if (event->type() != QEvent::User) return QObject::event(event);
    // Counted before action runs, so a throwing event still counts; the loop test's handled == 1
    // relies on this.
    ++handled;
    action();
    return true;
  }
};

class ApplicationTest : public testing::Test {
 protected:
  // Constructed before thrower_, so the recorder is in place before any event arrives. It is
  // destroyed last, restoring Application::ShowErrorBox after the test.
  ErrorBoxRecorder boxes_;
  Thrower thrower_;

  // Returns false when the application caught an exception out of the handler.
  bool SendUserEvent() {
    QEvent event(QEvent::User);
    return QCoreApplication::sendEvent(&thrower_, &event);
  }
};

// The caption must equal the application's Title(), and the text gains a full stop because "l"
// sorts above ".".
TEST_F(ApplicationTest, ErrorEscapingAHandlerShowsOneBoxUnderTheTitle) {
  thrower_.action = [] { throw std::runtime_error("Disk full"); };
  EXPECT_FALSE(SendUserEvent());
  ASSERT_EQ(boxes_.shown.size(), 1u);
  EXPECT_EQ(boxes_.shown[0].caption, ErrorBoxRecorder::Instance()->Title());
  EXPECT_EQ(boxes_.shown[0].text, QStringLiteral("Disk full."));
}

TEST_F(ApplicationTest, MessagesAreReadAsUtf8) {
  thrower_.action = [] { throw std::invalid_argument("天体参数无效"); };
  SendUserEvent();
  ASSERT_EQ(boxes_.shown.size(), 1u);
  EXPECT_EQ(boxes_.shown[0].text, QStringLiteral("天体参数无效."));
}

// SilentAbort is swallowed without any box, but the event still reports unhandled.
TEST_F(ApplicationTest, SilentAbortShowsNoBox) {
  thrower_.action = [] { throw SilentAbort(); };
  EXPECT_FALSE(SendUserEvent());
  EXPECT_TRUE(boxes_.shown.empty());
}

TEST_F(ApplicationTest, ErrorOfAnUnknownTypeShowsAGenericMessage) {
  thrower_.action = [] { throw 42; };
  SendUserEvent();
  ASSERT_EQ(boxes_.shown.size(), 1u);
  EXPECT_EQ(boxes_.shown[0].text, QStringLiteral("Unknown error."));
}

// Timers at 0 ms fire before the 10 ms quit, so all three events are delivered before exec returns
// 0.
TEST_F(ApplicationTest, EventLoopGoesOnAfterAnError) {
  // Errors out of a timer's handler and out of a posted event's handler, in
  // the running loop; the loop then runs the later timers and quits normally.
  thrower_.action = [] { throw std::runtime_error("posted"); };
  QEventLoop loop;
  int ticks = 0;
  QTimer::singleShot(0, &thrower_, [] { throw std::runtime_error("from a timer"); });
  QCoreApplication::postEvent(&thrower_, new QEvent(QEvent::User));
  QTimer::singleShot(0, &loop, [&] { ++ticks; });
  QTimer::singleShot(10, &loop, [&] { loop.quit(); });
  EXPECT_EQ(loop.exec(), 0);

  EXPECT_EQ(thrower_.handled, 1);
  EXPECT_EQ(ticks, 1);
  std::vector<QString> texts;
  for (const auto& box : boxes_.shown) texts.push_back(box.text);
  // Sorted because the test does not fix whether the timer or the posted event is delivered first.
  std::sort(texts.begin(), texts.end());
  EXPECT_EQ(texts,
            (std::vector<QString>{QStringLiteral("from a timer."), QStringLiteral("posted.")}));

  // With a harmless action the event succeeds, and the box count stays at the two already
  // recorded.
  thrower_.action = [] {};
  EXPECT_TRUE(SendUserEvent());
  EXPECT_EQ(boxes_.shown.size(), 2u);
}

TEST_F(ApplicationTest, ErrorInsideTheErrorBoxLoopGetsItsOwnBox) {
  // The first box runs a nested loop, as a modal box does; an error raised
  // while it is open is reported too, and both boxes close in turn.
  std::vector<QString> order;
  // Replaces the fixture recorder's function; boxes_ still restores ShowErrorBox when it is
  // destroyed.
  static_cast<Application*>(QCoreApplication::instance())
      ->SetErrorBox([&](const QString&, const QString& text) {
        order.push_back(text);
        // Only the first box nests a loop, so the inner box just records its text and no nesting
        // recurses; the expected order is outer, then inner.
        if (order.size() == 1) {
          QEventLoop nested;
          QTimer::singleShot(0, &thrower_, [] { throw std::runtime_error("inner"); });
          QTimer::singleShot(5, &nested, [&] { nested.quit(); });
          nested.exec();
        }
      });
  thrower_.action = [] { throw std::runtime_error("outer"); };
  SendUserEvent();
  EXPECT_EQ(order, (std::vector<QString>{QStringLiteral("outer."), QStringLiteral("inner.")}));
}

// The title is derived from the executable's path, and applicationName must match it.
TEST(ApplicationObject, CarriesTitleVersionAndIcon) {
  EXPECT_EQ(ErrorBoxRecorder::Instance()->Title(),
            ApplicationTitle(QCoreApplication::applicationFilePath()));
  EXPECT_EQ(QCoreApplication::applicationName(), ErrorBoxRecorder::Instance()->Title());
  EXPECT_EQ(QCoreApplication::applicationVersion(), QStringLiteral("1.0.0.0"));
  // No display name, which Qt would append to every window's caption.
  EXPECT_EQ(QGuiApplication::applicationDisplayName(), QCoreApplication::applicationName());

  const QIcon icon = QApplication::windowIcon();
  ASSERT_FALSE(icon.isNull());
  EXPECT_EQ(icon.availableSizes().size(), 4);
  // Each size must be both listed and rendered at exactly that size.
  for (int size : {16, 24, 32, 48}) {
    EXPECT_TRUE(icon.availableSizes().contains(QSize(size, size))) << size;
    EXPECT_EQ(icon.pixmap(QSize(size, size)).size(), QSize(size, size)) << size;
  }
}

// A zero-delay timer fires inside the box's modal loop, copies its properties and clicks OK, so
// ShowErrorBox returns.
TEST(ErrorBox, IsACriticalBoxWithOneOkButton) {
  QWidget window;
  window.show();
  QApplication::setActiveWindow(&window);

  struct Seen {
    bool found = false;
    QMessageBox::Icon icon = QMessageBox::NoIcon;
    QString title, text;
    QList<QAbstractButton*> buttons;
    QMessageBox::StandardButton first = QMessageBox::NoButton;
    Qt::TextFormat format = Qt::AutoText;
    bool modal = false;
    QWidget* parent = nullptr;
  } seen;
  QTimer::singleShot(0, [&] {
    auto* box = qobject_cast<QMessageBox*>(QApplication::activeModalWidget());
    // With no modal box, found stays false and the assertion below fails.
    if (box == nullptr) return;
    seen = {true,
            box->icon(),
            box->windowTitle(),
            box->text(),
            box->buttons(),
            box->standardButton(box->buttons().value(0)),
            box->textFormat(),
            box->isModal(),
            box->parentWidget()};
    box->button(QMessageBox::Ok)->click();
  });
  // The markup checks that the text is shown as plain text, not rendered as rich text.
  Application::ShowErrorBox(QStringLiteral("Abc"), QStringLiteral("<b>Disk</b> full."));

  ASSERT_TRUE(seen.found);
  EXPECT_EQ(seen.icon, QMessageBox::Critical);
  EXPECT_EQ(seen.title, QStringLiteral("Abc"));
  EXPECT_EQ(seen.text, QStringLiteral("<b>Disk</b> full."));
  EXPECT_EQ(seen.format, Qt::PlainText);
  EXPECT_EQ(seen.buttons.size(), 1);
  EXPECT_EQ(seen.first, QMessageBox::Ok);
  EXPECT_TRUE(seen.modal);
  EXPECT_EQ(seen.parent, &window);
}

}  // namespace
}  // namespace quorvane
