#include "ui/tbody.h"

#include <QCoreApplication>
#include <QDialogButtonBox>
#include <QEvent>
#include <QFont>
#include <QFontMetrics>
#include <QGridLayout>
#include <QGuiApplication>
#include <QLabel>
#include <QLineEdit>
#include <QLocale>
#include <QMessageBox>
#include <QPushButton>
#include <QScreen>
#include <QShowEvent>
#include <QSpacerItem>
#include <algorithm>
#include <cmath>
#include <span>

#include "ui/accessibility.h"
#include "ui/announcer.h"
#include "ui/jpeg_decoder.h"
#include "ui/message_box.h"
#include "ui/picture.h"
#include "ui/picture_box.h"
#include "ui/push_button.h"
#include "ui/read_only_pane.h"
#include "ui/spin_field.h"
#include "ui/window_text.h"
#include "ui/x11_window.h"

namespace quorvane {

TTBodyForm* TBodyForm = nullptr;

namespace {

constexpr int kClientWidth = 968;
constexpr int kClientHeight = 806;
constexpr int kFontPixelSize = kControlFontPixelSize;
constexpr int kBaseFontPixelSize = 14;
constexpr double kDesignDpi = 120;

int Scaled(int design, double factor) { return static_cast<int>(std::lround(design * factor)); }

// The design rectangle scaled as a whole: its edges move, so two controls that
// touch at the design size still touch.
QRect ScaledRect(const QRect& design, double factor) {
  const int left = Scaled(design.left(), factor);
  const int top = Scaled(design.top(), factor);
  const int right = Scaled(design.left() + design.width(), factor);
  const int bottom = Scaled(design.top() + design.height(), factor);
  return QRect(left, top, right - left, bottom - top);
}

std::u16string_view View(const QString& text) {
  return {reinterpret_cast<const char16_t*>(text.utf16()), static_cast<std::size_t>(text.size())};
}

// A message box that opens centred on the primary screen rather than on the
// window it comes from, and wide enough for its caption beside the icon and
// the buttons that a window manager's title bar usually holds.
class NoticeBox : public MessageBox {
 public:
  using MessageBox::MessageBox;

  // Keeps the box at least as wide as its caption, in a bold title font of
  // the application font's size, and six lines of that font for the frame's
  // icon, buttons and gaps (about 110 pixels at 120 DPI: an icon and three
  // buttons of a title bar). A caption can only be read in the title bar,
  // which the window manager cuts to the box's width.
  void LeaveRoomForCaption() {
    QFont title_font = font();
    title_font.setBold(true);
    const QFontMetrics metrics(title_font);
    const int width = metrics.horizontalAdvance(windowTitle()) + 6 * metrics.height();
    // A spacer across the first row widens the box without adding a row; the
    // text and the button stay in the middle, where the narrow box had them.
    if (auto* grid = qobject_cast<QGridLayout*>(layout())) {
      grid->addItem(new QSpacerItem(width - contentsMargins().left() - contentsMargins().right(), 0,
                                    QSizePolicy::Fixed, QSizePolicy::Minimum),
                    0, 0, 1, grid->columnCount());
    }
    if (auto* text = findChild<QLabel*>(QStringLiteral("qt_msgbox_label"))) {
      text->setAlignment(Qt::AlignCenter);
    }
    if (auto* buttons = findChild<QDialogButtonBox*>()) buttons->setCenterButtons(true);
  }

 protected:
  void showEvent(QShowEvent* event) override {
    MessageBox::showEvent(event);
    if (const QScreen* screen = QGuiApplication::primaryScreen()) {
      QRect frame = frameGeometry();
      frame.moveCenter(screen->geometry().center());
      move(frame.topLeft());
    }
  }
};

double PrimaryScreenFactor() {
  const QScreen* screen = QGuiApplication::primaryScreen();
  if (screen == nullptr) return 1.0;
  return TTBodyForm::ScaleFactorForScreen(screen->logicalDotsPerInchY(),
                                          screen->devicePixelRatio());
}

// The output pane as a run writes it, counting what it writes.
class CountingPane : public OutputPane {
 public:
  explicit CountingPane(OutputPane& pane) : pane_(pane) {}

  void Clear() override {
    pane_.Clear();
    written_ = true;
    lines_ = 0;
  }
  void AddLine(std::u16string_view text) override {
    pane_.AddLine(text);
    written_ = true;
    ++lines_;
  }

  bool written() const { return written_; }
  int lines() const { return lines_; }

 private:
  OutputPane& pane_;
  bool written_ = false;
  int lines_ = 0;
};

}  // namespace

TTBodyForm::TTBodyForm(RandomSource& random, QWidget* parent)
    : TTBodyForm(random, PrimaryScreenFactor(), parent) {}

TTBodyForm::TTBodyForm(RandomSource& random, double scale_factor, QWidget* parent)
    : QWidget(parent, Qt::Window | Qt::CustomizeWindowHint | Qt::WindowTitleHint |
                          Qt::WindowCloseButtonHint | Qt::MSWindowsFixedSizeDialogHint),
      random_(random),
      rule_factor_(scale_factor),
      notice_caption_(QCoreApplication::applicationName()) {
  TBodyForm = this;
  InstallAccessibleInterfaces();
  setWindowTitle(QStringLiteral("Quorvane"));
  QPalette palette = this->palette();
  palette.setColor(QPalette::Window, palette.color(QPalette::Button));
  setPalette(palette);
  setAutoFillBackground(true);

  {
    // Qt's text panes lay out their empty documents as they are created, in
    // the application's font and then in the window's, and the assumptions
    // pane then lays out its lines: in the controls' own font, no face that
    // no control uses is loaded. Once every control has its font, the
    // window and the application take theirs back.
    const QFont application_font = QGuiApplication::font();
    const QFont control_font = ControlFont(Scaled(kFontPixelSize, scale_factor));
    QGuiApplication::setFont(control_font);
    setFont(control_font);
    BuildControls();
    ScaleLayout(scale_factor);
    setFont(QFont());
    QGuiApplication::setFont(application_font);
  }
  LoadDecimalSeparator();

  setTabOrder(Button1, Button2);
  setTabOrder(Button2, TBodyOutMemo);
  setTabOrder(TBodyOutMemo, Memo);
  setTabOrder(Memo, Edit1);
  setTabOrder(Edit1, SpinEdit);
  Button1->setFocus(Qt::OtherFocusReason);
}

TTBodyForm::~TTBodyForm() {
  if (TBodyForm == this) TBodyForm = nullptr;
}

void TTBodyForm::BuildControls() {
  Button1 = new PushButton(QStringLiteral("开始"), this);
  Button2 = new PushButton(QStringLiteral("退出"), this);
  TBodyOutMemo = new ReadOnlyPane(ReadOnlyPane::ScrollBar::kVertical, this);
  Memo = new ReadOnlyPane(ReadOnlyPane::ScrollBar::kNone, this);
  Label1 = new QLabel(QStringLiteral("引力常数 ="), this);
  Label3 = new QLabel(QStringLiteral("迭代次数 ="), this);
  Edit1 = new QLineEdit(QStringLiteral("9.8"), this);
  Label4 = new QLabel(QStringLiteral("(各天体初始位置与速度随机生成)"), this);
  Image1 = new PictureBox(this);
  SpinEdit = new SpinField(this);
  Label2 = new QLabel(QStringLiteral("(≤20)"), this);
  Label5 = new QLabel(QStringLiteral("(≤10)"), this);

  for (const char16_t* line : kAssumptions) Memo->AddLine(line);
  Memo->moveCursor(QTextCursor::Start);
  Edit1->setMaxLength(5);
  for (QLabel* label : {Label1, Label2, Label3, Label4, Label5}) {
    label->setTextFormat(Qt::PlainText);
    label->setAlignment(Qt::AlignLeft | Qt::AlignVCenter);
    label->setFocusPolicy(Qt::NoFocus);
  }
  // A picture that fails to decode leaves the control empty.
  Image1->SetPicture(DecodeJpeg(PictureJpeg()).image);

  // What a screen reader says of each control: each field by its label (a
  // buddy without a mnemonic), with its range hint as its description.
  Label1->setBuddy(Edit1);
  Label3->setBuddy(SpinEdit);
  Edit1->setAccessibleDescription(Label2->text());
  SpinEdit->setAccessibleDescription(Label5->text());
  Memo->setAccessibleName(QStringLiteral("模型假设"));
  TBodyOutMemo->setAccessibleName(QStringLiteral("输出"));
  Image1->setAccessibleName(QStringLiteral("三体运动示意图"));
  Image1->setAccessibleDescription(
      QStringLiteral("三维坐标图：深红、黄绿、蓝三个球体，周围缠绕着淡绿色的轨道"));

  announcer_ = new Announcer(this);

  connect(Button1, &QPushButton::clicked, this, [this] { Button1Click(Button1); });
  connect(Button2, &QPushButton::clicked, this, [this] { Button2Click(Button2); });
}

void TTBodyForm::ScaleLayout(double factor) {
  // Fonts are sized in pixels, so the scaled size is rounded to a whole pixel.
  const int pixel_size = Scaled(kFontPixelSize, factor);
  const QFont font = ControlFont(pixel_size);

  struct Placement {
    QWidget* control;
    QRect design;
  };
  const Placement placements[] = {
      {Memo, {21, 26, 441, 237}},    {Label1, {21, 303, 110, 22}},
      {Edit1, {167, 302, 64, 30}},   {Label2, {239, 306, 66, 22}},
      {Label3, {21, 356, 110, 22}},  {SpinEdit, {167, 354, 64, 33}},
      {Label5, {239, 358, 66, 22}},  {Label4, {21, 418, 330, 22}},
      {Image1, {44, 479, 258, 307}}, {Button1, {343, 575, 98, 33}},
      {Button2, {343, 701, 98, 33}}, {TBodyOutMemo, {481, 26, 462, 760}},
  };
  for (const auto& [control, design] : placements) {
    control->setFont(font);
    QRect rect = ScaledRect(design, factor);
    if (factor == 1.0) {
      // Nothing is scaled: every control keeps its design rectangle, which
      // the labels' texts fill in the control font.
    } else if (auto* label = qobject_cast<QLabel*>(control)) {
      // A label fits its text: the text's advance by the font's character height.
      rect.setSize({QFontMetrics(font).horizontalAdvance(label->text()), pixel_size});
    } else if (control == Edit1 || control == SpinEdit) {
      // A single-line field keeps its design height in proportion to its font.
      rect.setHeight(static_cast<int>(
          std::lround(design.height() * pixel_size / static_cast<double>(kFontPixelSize))));
    }
    control->setGeometry(rect);
  }
  setFixedSize(ClientSizeFor(factor));
  scale_factor_ = factor;
}

QSize TTBodyForm::ClientSizeFor(double factor) {
  return {Scaled(kClientWidth, factor), Scaled(kClientHeight, factor)};
}

double TTBodyForm::FittingFactor(double factor, const QSize& room) {
  if (room.isEmpty()) return factor;
  const auto fits = [&room](double f) {
    const QSize size = ClientSizeFor(f);
    return size.width() <= room.width() && size.height() <= room.height();
  };
  if (fits(factor)) return factor;
  double fitting = std::min(static_cast<double>(room.width()) / kClientWidth,
                            static_cast<double>(room.height()) / kClientHeight);
  // The quotient can land a rounding error above the side it fills.
  while (!fits(fitting)) fitting -= 0.25 / kClientWidth;
  return fitting;
}

QSize TTBodyForm::FitInto(const QSize& room, double factor) {
  rule_factor_ = factor;
  return FitInto(room);
}

QSize TTBodyForm::FitInto(const QSize& room) {
  const double factor = FittingFactor(rule_factor_, room);
  if (factor != scale_factor_) ScaleLayout(factor);
  return ClientSizeFor(factor);
}

double TTBodyForm::ScaleFactorForScreen(double logical_dpi, double device_pixel_ratio) {
  if (!(device_pixel_ratio > 0)) device_pixel_ratio = 1;
  return ScaleFactorFor(logical_dpi * device_pixel_ratio) / device_pixel_ratio;
}

double TTBodyForm::ScaleFactorFor(double logical_dpi) {
  // The base font measured at its design size and at the size it takes on the
  // screen; with the design's own face the first is 17 pixels. Measuring both
  // keeps the factor at exactly 1 for 120 DPI whichever face stands in for it.
  // A resolution that leaves the base font at its design size needs no
  // measuring (and no font loaded before the window is shown).
  const long screen_size = std::lround(kBaseFontPixelSize * logical_dpi / kDesignDpi);
  if (screen_size == kBaseFontPixelSize) return 1.0;
  QFont base(QStringLiteral("Tahoma"));
  base.setPixelSize(kBaseFontPixelSize);
  const int design_height = QFontMetrics(base).height();
  base.setPixelSize(static_cast<int>(std::max(1L, screen_size)));
  const int screen_height = QFontMetrics(base).height();
  if (design_height <= 0 || screen_height == design_height) return 1.0;
  return static_cast<double>(screen_height) / design_height;
}

void TTBodyForm::Button2Click(QObject*) { close(); }

void TTBodyForm::Button1Click(QObject*) {
  const QString constant_text = Edit1->text();
  CountingPane pane(*TBodyOutMemo);
  StartRun(View(constant_text), SpinEdit->Value(), pane, *this, random_,
           decimal_separator_.unicode());
  if (pane.written()) announcer_->Announce(ReportAnnouncement(pane.lines()));
}

QString TTBodyForm::ReportAnnouncement(int lines) {
  return QStringLiteral("输出已更新：%1 行").arg(lines);
}

void TTBodyForm::ShowNotice(std::u16string_view text) {
  NoticeBox box(QMessageBox::NoIcon, notice_caption_,
                QString::fromUtf16(text.data(), static_cast<qsizetype>(text.size())),
                QMessageBox::NoButton);
  box.setTextFormat(Qt::PlainText);
  QPushButton* ok = box.addButton(QStringLiteral("OK"), QMessageBox::AcceptRole);
  box.setDefaultButton(ok);
  box.setEscapeButton(ok);
  box.LeaveRoomForCaption();
  box.exec();
}

void TTBodyForm::SetDecimalSeparator(QChar separator) {
  decimal_separator_ = separator;
  SpinEdit->SetDecimalSeparator(separator);
}

void TTBodyForm::LoadDecimalSeparator() {
  const QString point = QLocale::system().decimalPoint();
  SetDecimalSeparator(point.isEmpty() ? QChar(u'.') : point.front());
}

void TTBodyForm::showEvent(QShowEvent* event) {
  QWidget::showEvent(event);
  SetFixedDialogFrameHints(*this);
}

bool TTBodyForm::event(QEvent* event) {
  const bool handled = QWidget::event(event);
  if (event->type() == QEvent::WinIdChange && internalWinId() != 0) SetFixedDialogFrameHints(*this);
  return handled;
}

void TTBodyForm::changeEvent(QEvent* event) {
  if (event->type() == QEvent::LocaleChange) LoadDecimalSeparator();
  QWidget::changeEvent(event);
}

}  // namespace quorvane
