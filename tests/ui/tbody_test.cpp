#include "ui/tbody.h"

#include <gtest/gtest.h>

#include <QApplication>
#include <QClipboard>
#include <QElapsedTimer>
#include <QFont>
#include <QFontInfo>
#include <QFontMetrics>
#include <QLabel>
#include <QLineEdit>
#include <QMessageBox>
#include <QPlainTextDocumentLayout>
#include <QPushButton>
#include <QRegularExpression>
#include <QTest>
#include <QTimer>
#include <cmath>
#include <memory>
#include <ostream>
#include <span>
#include <vector>

#include "tests/ui/window_controls.h"
#include "ui/picture_box.h"
#include "ui/push_button.h"
#include "ui/read_only_pane.h"
#include "ui/spin_field.h"

namespace quorvane {
namespace {

// What a notice box looked like when it was dismissed.
struct SeenNotice {
  QString caption;
  QString text;
  QMessageBox::Icon icon = QMessageBox::NoIcon;
  QStringList buttons;
  bool ok_is_default = false;
  std::vector<QString> pane_lines_behind;
  int width = 0;
  QFont font;
};

// Waits for the next modal notice, records it and presses its button. Should
// no notice be open after a few seconds (another kind of modal window, which
// nobody would close), the test fails and that window is closed, so that the
// test ends instead of waiting for CTest's timeout.
class NoticeWatcher {
 public:
  explicit NoticeWatcher(const ReadOnlyPane* pane) : pane_(pane) {
    QObject::connect(&poll_, &QTimer::timeout, [this] { Poll(); });
    poll_.start(10);
    waited_.start();
  }

  const std::vector<SeenNotice>& seen() const { return seen_; }

 private:
  static constexpr qint64 kPatienceMs = 5000;

  void Poll() {
    auto* box = qobject_cast<QMessageBox*>(QApplication::activeModalWidget());
    if (box == nullptr) {
      if (waited_.elapsed() < kPatienceMs) return;
      poll_.stop();
      ADD_FAILURE() << "no notice within " << kPatienceMs << " ms";
      if (QWidget* modal = QApplication::activeModalWidget()) modal->close();
      return;
    }
    poll_.stop();
    SeenNotice notice;
    notice.caption = box->windowTitle();
    notice.text = box->text();
    notice.icon = box->icon();
    for (QAbstractButton* button : box->buttons()) notice.buttons << button->text();
    notice.ok_is_default =
        box->defaultButton() != nullptr && box->defaultButton()->text() == QStringLiteral("OK");
    for (const QString& line : pane_->Lines()) notice.pane_lines_behind.push_back(line);
    notice.width = box->width();
    notice.font = box->font();
    seen_.push_back(notice);
    if (QPushButton* ok = box->defaultButton()) {
      ok->click();
    } else {
      box->close();
    }
  }

  const ReadOnlyPane* pane_;
  std::vector<SeenNotice> seen_;
  QTimer poll_;
  QElapsedTimer waited_;
};

// The window at the design size (factor 1), shown and active.
class WindowTest : public ::testing::Test {
 protected:
  void SetUp() override {
    window_ = std::make_unique<TTBodyForm>(random_, 1.0);
    window_->SetDecimalSeparator(u'.');
    window_->show();
    QApplication::setActiveWindow(window_.get());
    ASSERT_TRUE(QTest::qWaitForWindowActive(window_.get()));
  }

  QWidget* Focused() const { return QApplication::focusWidget(); }

  RandomSource random_{12345};
  std::unique_ptr<TTBodyForm> window_;
};

TEST_F(WindowTest, IsTheApplicationWideWindow) {
  EXPECT_EQ(TBodyForm, window_.get());
  window_.reset();
  EXPECT_EQ(TBodyForm, nullptr);
}

TEST_F(WindowTest, FixedDialogFrameWithCloseOnly) {
  EXPECT_EQ(window_->windowTitle(), "Quorvane");
  EXPECT_EQ(window_->minimumSize(), window_->maximumSize());
  const Qt::WindowFlags flags = window_->windowFlags();
  EXPECT_TRUE(flags & Qt::WindowCloseButtonHint);
  EXPECT_TRUE(flags & Qt::WindowTitleHint);
  EXPECT_FALSE(flags & Qt::WindowMinimizeButtonHint);
  EXPECT_FALSE(flags & Qt::WindowMaximizeButtonHint);
  EXPECT_FALSE(flags & Qt::WindowContextHelpButtonHint);
  EXPECT_EQ(window_->palette().color(QPalette::Window), window_->palette().color(QPalette::Button));
}

TEST_F(WindowTest, StartsWithTheTablesTextsAndValues) {
  EXPECT_EQ(window_->Edit1->text(), "9.8");
  EXPECT_EQ(window_->SpinEdit->text(), "1");
  EXPECT_TRUE(window_->TBodyOutMemo->Lines().isEmpty());
  EXPECT_EQ(window_->Button1->text(), "开始");
  EXPECT_EQ(window_->Button2->text(), "退出");
  EXPECT_EQ(window_->Label1->text(), "引力常数 =");
  EXPECT_EQ(window_->Label2->text(), "(≤20)");
  EXPECT_EQ(window_->Label3->text(), "迭代次数 =");
  EXPECT_EQ(window_->Label4->text(), "(各天体初始位置与速度随机生成)");
  EXPECT_EQ(window_->Label5->text(), "(≤10)");
  const QStringList assumptions = {"模型假设：",
                                   "",
                                   "1.忽略相对论效应及其他天体影响",
                                   "",
                                   "2.忽略潮汐与宇宙阻力及能量损失",
                                   "",
                                   "3.视天体为相同质点且无相互碰撞"};
  EXPECT_EQ(window_->Memo->Lines(), assumptions);
}

TEST_F(WindowTest, PanesAreReadOnlyWithTheirScrollBars) {
  for (ReadOnlyPane* pane : {window_->Memo, window_->TBodyOutMemo}) {
    EXPECT_TRUE(pane->isReadOnly());
    EXPECT_EQ(pane->horizontalScrollBarPolicy(), Qt::ScrollBarAlwaysOff);
    EXPECT_EQ(pane->lineWrapMode(), QPlainTextEdit::WidgetWidth);
  }
  EXPECT_EQ(window_->Memo->verticalScrollBarPolicy(), Qt::ScrollBarAlwaysOff);
  EXPECT_EQ(window_->TBodyOutMemo->verticalScrollBarPolicy(), Qt::ScrollBarAlwaysOn);
  // At the design size no line of the assumptions wraps: the seven lines and
  // the empty one after the last line break.
  EXPECT_EQ(window_->Memo->document()->documentLayout()->documentSize().height(), 8);
}

TEST_F(WindowTest, ShowsThePicture) {
  EXPECT_EQ(window_->Image1->picture().size(), QSize(197, 235));
  EXPECT_EQ(window_->Image1->focusPolicy(), Qt::NoFocus);
}

struct Layout {
  const char* name;
  QRect rect;
};

// The design table at 120 pixels per inch.
const Layout kDesignLayout[] = {
    {"Memo", {21, 26, 441, 237}},    {"Label1", {21, 303, 110, 22}},
    {"Edit1", {167, 302, 64, 30}},   {"Label2", {239, 306, 66, 22}},
    {"Label3", {21, 356, 110, 22}},  {"SpinEdit", {167, 354, 64, 33}},
    {"Label5", {239, 358, 66, 22}},  {"Label4", {21, 418, 330, 22}},
    {"Image1", {44, 479, 258, 307}}, {"Button1", {343, 575, 98, 33}},
    {"Button2", {343, 701, 98, 33}}, {"TBodyOutMemo", {481, 26, 462, 760}},
};

// At 96 pixels per inch (factor 0.8): edges scaled and rounded, labels sized
// by their 18-pixel text (CJK and "≤" 18 wide, ASCII 9), fields 18/22 of
// their design height.
const Layout kLayoutAt96Dpi[] = {
    {"Memo", {17, 21, 353, 189}},    {"Label1", {17, 242, 90, 18}},
    {"Edit1", {134, 242, 51, 25}},   {"Label2", {191, 245, 54, 18}},
    {"Label3", {17, 285, 90, 18}},   {"SpinEdit", {134, 283, 51, 27}},
    {"Label5", {191, 286, 54, 18}},  {"Label4", {17, 334, 270, 18}},
    {"Image1", {35, 383, 207, 246}}, {"Button1", {274, 460, 79, 26}},
    {"Button2", {274, 561, 79, 26}}, {"TBodyOutMemo", {385, 21, 369, 608}},
};

struct ScaledLayout {
  const char* name;
  double factor;
  QSize client_area;
  int font_pixels;
  std::span<const Layout> controls;
};
void PrintTo(const ScaledLayout& layout, std::ostream* os) { *os << layout.name; }

class WindowLayoutAt : public ::testing::TestWithParam<ScaledLayout> {};

// At the design resolution the window is exactly the design table; at another
// every control follows the scaling rule, and every control's font is the
// scaled one.
TEST_P(WindowLayoutAt, PlacesEveryControl) {
  RandomSource random(1);
  TTBodyForm window(random, GetParam().factor);
  EXPECT_EQ(window.size(), GetParam().client_area);
  for (const Layout& row : GetParam().controls) {
    QWidget* control = ControlNamed(window, row.name);
    EXPECT_EQ(control->geometry(), row.rect) << row.name;
    EXPECT_EQ(control->font().pixelSize(), GetParam().font_pixels) << row.name;
  }
}

INSTANTIATE_TEST_SUITE_P(
    Resolutions, WindowLayoutAt,
    ::testing::Values(ScaledLayout{"design_120_dpi", 1.0, {968, 806}, 22, kDesignLayout},
                      ScaledLayout{"at_96_dpi", 0.8, {774, 645}, 18, kLayoutAt96Dpi}),
    [](const auto& info) { return std::string(info.param.name); });

TEST(WindowLayout, NoTwoControlsOverlap) {
  RandomSource random(1);
  for (double factor : {1.0, 0.8, 1.25, 2.0}) {
    TTBodyForm window(random, factor);
    for (const Layout& a : kDesignLayout) {
      for (const Layout& b : kDesignLayout) {
        if (&a == &b) continue;
        EXPECT_FALSE(ControlNamed(window, a.name)
                         ->geometry()
                         .intersects(ControlNamed(window, b.name)->geometry()))
            << a.name << " and " << b.name << " at " << factor;
      }
      EXPECT_TRUE(window.rect().contains(ControlNamed(window, a.name)->geometry())) << a.name;
    }
  }
}

TEST(WindowLayout, FactorIsOneAtTheDesignResolution) {
  EXPECT_EQ(TTBodyForm::ScaleFactorFor(120), 1.0);
  // The factor follows the base font's line height, which moves in whole
  // pixels: near DPI / 120, within one pixel of a design line height of 16 or
  // 17 pixels (the face standing in for Tahoma may be a pixel shorter).
  constexpr double kOnePixel = 1.0 / 16 + 1e-9;
  EXPECT_NEAR(TTBodyForm::ScaleFactorFor(96), 0.8, kOnePixel);
  EXPECT_NEAR(TTBodyForm::ScaleFactorFor(144), 1.2, kOnePixel);
  EXPECT_NEAR(TTBodyForm::ScaleFactorFor(240), 2.0, kOnePixel);
}

struct FitCase {
  const char* name;
  double factor;
  QSize room;
  double expected;  // 0: the largest factor that fits, found by the test
};

void PrintTo(const FitCase& c, std::ostream* os) { *os << c.name; }

class FittingFactorTest : public ::testing::TestWithParam<FitCase> {};

// A layout that fits keeps its factor; one that does not takes the largest
// factor whose client size fits, which fills the room on its binding side.
TEST_P(FittingFactorTest, KeepsOrShrinksToTheRoom) {
  const FitCase& c = GetParam();
  const double factor = TTBodyForm::FittingFactor(c.factor, c.room);
  const QSize size = TTBodyForm::ClientSizeFor(factor);
  if (c.expected != 0) {
    EXPECT_EQ(factor, c.expected);
    return;
  }
  EXPECT_LT(factor, c.factor);
  EXPECT_LE(size.width(), c.room.width());
  EXPECT_LE(size.height(), c.room.height());
  EXPECT_TRUE(size.width() == c.room.width() || size.height() == c.room.height())
      << size.width() << "x" << size.height();
}

INSTANTIATE_TEST_SUITE_P(
    Rooms, FittingFactorTest,
    ::testing::Values(FitCase{"RoomToSpare", 1.0, {1366, 1000}, 1.0},
                      FitCase{"ExactlyTheSize", 1.0, {968, 806}, 1.0},
                      FitCase{"NoRoomAtAll", 1.25, {0, 0}, 1.25},
                      // 1366x768 at 120 DPI with a 30-pixel panel and openbox's frame.
                      FitCase{"TooTall", 1.0, {1364, 717}, 0},
                      FitCase{"TooWide", 1.5625, {1200, 2000}, 0},
                      FitCase{"TooWideAndTall", 1.5625, {1000, 700}, 0}),
    [](const ::testing::TestParamInfo<FitCase>& info) { return info.param.name; });

TEST(WindowLayout, FitIntoShrinksByTheRuleAndComesBack) {
  RandomSource random(1);
  TTBodyForm window(random, 1.0);
  EXPECT_EQ(window.FitInto({1364, 717}), QSize(861, 717));
  EXPECT_EQ(window.size(), QSize(861, 717));
  const double factor = 717.0 / 806;
  EXPECT_EQ(window.ScaleFactor(), factor);
  // Every control scaled alike, the font at a whole pixel size.
  EXPECT_EQ(window.TBodyOutMemo->geometry(),
            QRect(QPoint(std::lround(481 * factor), std::lround(26 * factor)),
                  QPoint(std::lround(943 * factor) - 1, std::lround(786 * factor) - 1)));
  EXPECT_EQ(window.Button2->font().pixelSize(), std::lround(22 * factor));
  // A room that holds the created size gives it back.
  EXPECT_EQ(window.FitInto({2000, 2000}), QSize(968, 806));
  EXPECT_EQ(window.ScaleFactor(), 1.0);
  EXPECT_EQ(window.Button2->geometry(), QRect(343, 701, 98, 33));
}

// A screen of another resolution lays the window out as a window created for
// it, and only the layout changes: what the user typed, the report and the
// focus stay.
TEST_F(WindowTest, FittingAnotherResolutionKeepsTextsReportAndFocus) {
  window_->Edit1->setText(QStringLiteral("12.5"));
  window_->SpinEdit->setText(QStringLiteral("3"));
  window_->Button1->setFocus();
  QTest::keyClick(window_->Button1, Qt::Key_Space);
  const QStringList report = window_->TBodyOutMemo->Lines();
  ASSERT_EQ(report.size(), 33);

  for (const double factor : {1.25, 0.8, 1.0}) {
    EXPECT_EQ(window_->FitInto({2000, 2000}, factor), TTBodyForm::ClientSizeFor(factor));
    RandomSource random(1);
    TTBodyForm created(random, factor);
    for (const Layout& row : kDesignLayout) {
      EXPECT_EQ(ControlNamed(*window_, row.name)->geometry(),
                ControlNamed(created, row.name)->geometry())
          << row.name << " at " << factor;
      EXPECT_EQ(ControlNamed(*window_, row.name)->font(), ControlNamed(created, row.name)->font())
          << row.name << " at " << factor;
    }
    EXPECT_EQ(window_->Edit1->text(), QStringLiteral("12.5"));
    EXPECT_EQ(window_->SpinEdit->text(), QStringLiteral("3"));
    EXPECT_EQ(window_->TBodyOutMemo->Lines(), report);
    EXPECT_EQ(Focused(), window_->Button1);
  }
  // The new factor is the one later rooms are fitted from.
  window_->FitInto({2000, 2000}, 1.25);
  EXPECT_EQ(window_->FitInto({1364, 717}), QSize(861, 717));
  EXPECT_EQ(window_->FitInto({2000, 2000}), TTBodyForm::ClientSizeFor(1.25));
}

// Under a Wayland compositor the window lays out in the compositor's logical
// pixels: the factor for the resolution in device pixels, divided by the scale.
TEST(WindowLayout, FactorFollowsTheDevicePixelRatio) {
  EXPECT_EQ(TTBodyForm::ScaleFactorForScreen(120, 1), 1.0);
  EXPECT_EQ(TTBodyForm::ScaleFactorForScreen(96, 1), TTBodyForm::ScaleFactorFor(96));
  EXPECT_EQ(TTBodyForm::ScaleFactorForScreen(96, 2), TTBodyForm::ScaleFactorFor(192) / 2);
  EXPECT_EQ(TTBodyForm::ScaleFactorForScreen(96, 0), TTBodyForm::ScaleFactorFor(96));
}

TEST(WindowFonts, EveryTextHasGlyphs) {
  RandomSource random(1);
  TTBodyForm window(random, 1.0);
  const QString family = QFontInfo(window.Label1->font()).family();
  EXPECT_TRUE(family == "宋体" || family == "SimSun" || family.startsWith("AR PL UMing") ||
              family.contains("Serif CJK") || family.contains("Han Serif"))
      << family.toStdString();
  QStringList texts = window.Memo->Lines();
  texts << window.Label1->text() << window.Label2->text() << window.Label3->text()
        << window.Label4->text() << window.Label5->text() << window.Button1->text()
        << window.Button2->text() << "0123456789.-：天体初始最终位置碰撞数据错误!";
  const QFontMetrics metrics(window.Label1->font());
  for (const QString& text : texts) {
    for (QChar c : text) EXPECT_TRUE(metrics.inFont(c) || c == u' ') << QString(c).toStdString();
  }
}

TEST_F(WindowTest, FocusStartsOnStart) { EXPECT_EQ(Focused(), window_->Button1); }

TEST_F(WindowTest, TabAndShiftTabFollowTheTabOrderAndWrap) {
  const std::vector<QWidget*> order = {window_->Button2, window_->TBodyOutMemo, window_->Memo,
                                       window_->Edit1,   window_->SpinEdit,     window_->Button1};
  for (QWidget* expected : order) {
    QTest::keyClick(Focused(), Qt::Key_Tab);
    EXPECT_EQ(Focused(), expected) << expected->metaObject()->className();
  }
  // Backwards from Start: the end-time field first, then back to Exit and Start.
  for (auto it = order.rbegin() + 1; it != order.rend(); ++it) {
    QTest::keyClick(Focused(), Qt::Key_Backtab, Qt::ShiftModifier);
    EXPECT_EQ(Focused(), *it);
  }
  QTest::keyClick(Focused(), Qt::Key_Backtab, Qt::ShiftModifier);
  EXPECT_EQ(Focused(), window_->Button1);
}

TEST_F(WindowTest, NoControlHasAMnemonic) {
  for (QAbstractButton* button : {static_cast<QAbstractButton*>(window_->Button1),
                                  static_cast<QAbstractButton*>(window_->Button2)}) {
    EXPECT_FALSE(button->text().contains(u'&'));
    EXPECT_FALSE(static_cast<QPushButton*>(button)->isDefault());
    EXPECT_FALSE(static_cast<QPushButton*>(button)->autoDefault());
  }
  // The fields' labels name them for screen readers as buddies, with no
  // mnemonic in their texts.
  for (QLabel* label :
       {window_->Label1, window_->Label2, window_->Label3, window_->Label4, window_->Label5}) {
    EXPECT_FALSE(label->text().contains(u'&'));
    EXPECT_EQ(label->focusPolicy(), Qt::NoFocus);
  }
}

TEST_F(WindowTest, EnterAndSpaceOnStartRunAndLeaveFocusThere) {
  for (Qt::Key key : {Qt::Key_Return, Qt::Key_Enter, Qt::Key_Space}) {
    window_->TBodyOutMemo->Clear();
    QTest::keyClick(window_->Button1, key);
    EXPECT_EQ(window_->TBodyOutMemo->Lines().size(), 33) << key;
    EXPECT_EQ(Focused(), window_->Button1);
  }
}

TEST_F(WindowTest, EnterOnExitCloses) {
  window_->Button2->setFocus();
  QTest::keyClick(window_->Button2, Qt::Key_Return);
  EXPECT_FALSE(window_->isVisible());
}

TEST_F(WindowTest, SpaceOnExitCloses) {
  window_->Button2->setFocus();
  QTest::keyClick(window_->Button2, Qt::Key_Space);
  EXPECT_FALSE(window_->isVisible());
}

TEST_F(WindowTest, EnterAndEscapeElsewhereDoNothing) {
  for (QWidget* control : std::vector<QWidget*>{window_->Edit1, window_->Memo,
                                                window_->TBodyOutMemo, window_->SpinEdit}) {
    control->setFocus();
    QTest::keyClick(control, Qt::Key_Return);
    QTest::keyClick(control, Qt::Key_Escape);
    EXPECT_TRUE(window_->isVisible());
    EXPECT_TRUE(window_->TBodyOutMemo->Lines().isEmpty());
    EXPECT_EQ(Focused(), control);
  }
  QTest::keyClick(window_->Button1, Qt::Key_Escape);
  EXPECT_TRUE(window_->isVisible());
  EXPECT_TRUE(window_->TBodyOutMemo->Lines().isEmpty());
  EXPECT_EQ(window_->Edit1->text(), "9.8");
  EXPECT_EQ(window_->SpinEdit->text(), "1");
}

TEST_F(WindowTest, ConstantFieldTakesAtMostFiveCharacters) {
  window_->Edit1->setFocus();
  window_->Edit1->clear();
  QTest::keyClicks(window_->Edit1, QStringLiteral("123456"));
  EXPECT_EQ(window_->Edit1->text(), "12345");
  // Any characters are allowed.
  window_->Edit1->clear();
  QTest::keyClicks(window_->Edit1, QStringLiteral("a b,!"));
  EXPECT_EQ(window_->Edit1->text(), "a b,!");
  // A paste is cut to what fits.
  window_->Edit1->setText(QStringLiteral("9.8"));
  window_->Edit1->end(false);
  QApplication::clipboard()->setText(QStringLiteral("12345678"));
  QTest::keyClick(window_->Edit1, Qt::Key_V, Qt::ControlModifier);
  EXPECT_EQ(window_->Edit1->text(), "9.812");
}

TEST_F(WindowTest, ARunWritesThirtyThreeLines) {
  window_->SetDecimalSeparator(u',');
  window_->Button1Click(window_->Button1);
  const QStringList lines = window_->TBodyOutMemo->Lines();
  ASSERT_EQ(lines.size(), 33);
  EXPECT_EQ(lines[0], "  初始位置：");
  EXPECT_EQ(lines[2], "  天体1：");
  EXPECT_EQ(lines[16], "  ");
  EXPECT_EQ(lines[17], "  最终位置：");
  EXPECT_EQ(lines[32 - 3], "  天体3：");
  // Coordinates carry the window's separator; initial positions are whole numbers.
  const QRegularExpression coordinate(QStringLiteral("^  -?[0-9]+,[0-9]{5}$"));
  for (int i : {3, 4, 5, 8, 9, 10, 13, 14, 15, 20, 21, 22, 30, 31, 32}) {
    EXPECT_TRUE(coordinate.match(lines[i]).hasMatch()) << i << " " << lines[i].toStdString();
  }
  EXPECT_TRUE(lines[3].endsWith(",00000"));
}

TEST_F(WindowTest, ClickingStartClampsTheEndTimeBeforeTheRun) {
  window_->SpinEdit->setFocus();
  window_->SpinEdit->setText(QStringLiteral("15"));
  QString text_when_pressed;
  QObject::connect(window_->Button1, &QPushButton::pressed,
                   [&] { text_when_pressed = window_->SpinEdit->text(); });
  QTest::mouseClick(window_->Button1, Qt::LeftButton);
  EXPECT_EQ(text_when_pressed, "10");
  EXPECT_EQ(Focused(), window_->Button1);
  EXPECT_EQ(window_->TBodyOutMemo->Lines().size(), 33);
}

TEST_F(WindowTest, ARefusedConstantShowsTheNoticeAndLeavesThePane) {
  window_->Button1Click(window_->Button1);
  const QStringList before = window_->TBodyOutMemo->Lines();
  ASSERT_EQ(before.size(), 33);
  const std::uint32_t state = random_.state();
  for (const char* text : {"21", "9,8", "", "abc"}) {
    window_->Edit1->setText(QString::fromLatin1(text));
    NoticeWatcher watcher(window_->TBodyOutMemo);
    QTest::keyClick(window_->Button1, Qt::Key_Space);
    ASSERT_EQ(watcher.seen().size(), 1u) << text;
    const SeenNotice& notice = watcher.seen().front();
    EXPECT_EQ(notice.text, "数据错误!");
    EXPECT_EQ(notice.caption, QCoreApplication::applicationName());
    EXPECT_EQ(notice.icon, QMessageBox::NoIcon);
    EXPECT_EQ(notice.buttons, QStringList{"OK"});
    EXPECT_TRUE(notice.ok_is_default);
    EXPECT_EQ(notice.pane_lines_behind, std::vector<QString>(before.begin(), before.end()));
    EXPECT_EQ(window_->TBodyOutMemo->Lines(), before);
    EXPECT_EQ(random_.state(), state);
  }
}

// The notices take the caption they are given, an empty one included.
TEST_F(WindowTest, NoticesTakeTheGivenCaption) {
  EXPECT_EQ(window_->NoticeCaption(), QCoreApplication::applicationName());
  window_->Edit1->setText(QStringLiteral("x"));
  for (const QString& caption : {QStringLiteral("Abc"), QString()}) {
    window_->SetNoticeCaption(caption);
    NoticeWatcher watcher(window_->TBodyOutMemo);
    QTest::keyClick(window_->Button1, Qt::Key_Space);
    ASSERT_EQ(watcher.seen().size(), 1u);
    EXPECT_EQ(watcher.seen().front().caption, caption);
  }
}

// A window manager's title bar cuts the caption to the box's width, beside
// its icon and buttons: the box keeps room for the caption in a bold title
// font and six lines of that font for the rest.
TEST_F(WindowTest, NoticeLeavesRoomForItsCaption) {
  window_->Edit1->setText(QStringLiteral("x"));
  for (const QString& caption :
       {QStringLiteral("quorvane"), QStringLiteral("a-much-longer-name")}) {
    window_->SetNoticeCaption(caption);
    NoticeWatcher watcher(window_->TBodyOutMemo);
    QTest::keyClick(window_->Button1, Qt::Key_Space);
    ASSERT_EQ(watcher.seen().size(), 1u);
    const SeenNotice& notice = watcher.seen().front();
    QFont title_font = notice.font;
    title_font.setBold(true);
    const QFontMetrics metrics(title_font);
    EXPECT_GE(notice.width, metrics.horizontalAdvance(caption) + 6 * metrics.height())
        << caption.toStdString();
    EXPECT_EQ(notice.text, "数据错误!");
    EXPECT_EQ(notice.buttons, QStringList{"OK"});
  }
}

TEST_F(WindowTest, DecimalSeparatorReachesTheSpinFieldAndReloadsOnLocaleChange) {
  window_->SetDecimalSeparator(u',');
  EXPECT_EQ(window_->DecimalSeparator(), u',');
  EXPECT_EQ(window_->SpinEdit->decimal_separator(), u',');
  QEvent change(QEvent::LocaleChange);
  QApplication::sendEvent(window_.get(), &change);
  const QString system_point = QLocale::system().decimalPoint();
  const QChar expected = system_point.isEmpty() ? QChar(u'.') : system_point.front();
  EXPECT_EQ(window_->DecimalSeparator(), expected);
  EXPECT_EQ(window_->SpinEdit->decimal_separator(), expected);
}

}  // namespace
}  // namespace quorvane
