#pragma once

#include <QChar>
#include <QSize>
#include <QString>
#include <QWidget>
#include <string_view>

#include "simulation/random_source.h"
#include "simulation/start_run.h"

class QEvent;
class QLabel;
class QLineEdit;
class QShowEvent;

namespace quorvane {

class Announcer;
class PictureBox;
class PushButton;
class ReadOnlyPane;
class SpinField;

// The one window: the model's assumptions, the constant and end-time fields,
// the picture, Start and Exit, and the output pane that a run writes into.
//
// The layout is designed at 120 pixels per inch and scaled once, in the
// constructor, by a factor: the base font's line height on the screen over 17
// (about logical DPI / 120). At factor 1 the client area is 968 x 806 and every
// control stands exactly at its design rectangle.
//
// A window that would not fit its screen is laid out again, before it is
// mapped, with a smaller factor (FitInto); one that fits keeps the rule's size.
// When its screen changes (its size, its work area, its resolution, or the
// window moves to another), the window is laid out again by the same rule.
class TTBodyForm : public QWidget, public NoticeSink {
 public:
  // Scales the layout by the factor of the primary screen (ScaleFactorForScreen).
  explicit TTBodyForm(RandomSource& random, QWidget* parent = nullptr);
  // Scales the layout by `scale_factor` (1 keeps the design size).
  TTBodyForm(RandomSource& random, double scale_factor, QWidget* parent = nullptr);
  ~TTBodyForm() override;

  PushButton* Button1;
  PushButton* Button2;
  ReadOnlyPane* TBodyOutMemo;
  ReadOnlyPane* Memo;
  QLabel* Label1;
  QLabel* Label3;
  QLineEdit* Edit1;
  QLabel* Label4;
  PictureBox* Image1;
  SpinField* SpinEdit;
  QLabel* Label2;
  QLabel* Label5;

  // Exit: asks the window to close.
  void Button2Click(QObject* sender);
  // Start: runs StartRun with Edit1's text as displayed and SpinEdit's value,
  // writing into TBodyOutMemo and showing notices through ShowNotice. When
  // the run wrote a report, screen readers are told (ReportAnnouncement) and
  // the focus stays where it is.
  void Button1Click(QObject* sender);

  // What screen readers are told when a run has written `lines` lines into the
  // output pane: "输出已更新：N 行" (the output was updated: N lines).
  static QString ReportAnnouncement(int lines);

  // A modal box under the notice caption, with the text alone, no icon and one
  // default "OK" button, centred on the screen.
  void ShowNotice(std::u16string_view text) override;

  // The caption of the notices: the application name unless set here. An
  // empty caption stays empty on every platform.
  const QString& NoticeCaption() const { return notice_caption_; }
  void SetNoticeCaption(const QString& caption) { notice_caption_ = caption; }

  // The first character of the user's locale's decimal separator, '.' when the
  // locale gives none. Read at construction and again on every locale change;
  // the report and the spin field's key filter both use it.
  QChar DecimalSeparator() const { return decimal_separator_; }
  // Replaces the separator until the next locale change.
  void SetDecimalSeparator(QChar separator);

  // The factor by which the design layout is scaled on a screen of
  // `logical_dpi`: the line height of the base font (pixel size 14 scaled to
  // that resolution) over its design height, 17.
  static double ScaleFactorFor(double logical_dpi);

  // The factor for a screen whose logical resolution is `logical_dpi` and
  // whose device pixel ratio is `device_pixel_ratio`: the rule's factor for
  // the resolution in device pixels, expressed in the window's (logical)
  // pixels. On X11 the ratio is 1; under a Wayland compositor it is the
  // output's scale, which the compositor sets as desktops set Xft.dpi on X11.
  static double ScaleFactorForScreen(double logical_dpi, double device_pixel_ratio);

  // The client size of the layout scaled by `factor`: 968 x 806 scaled, each
  // side rounded to the nearest integer.
  static QSize ClientSizeFor(double factor);

  // `factor` when the client size it gives fits into `room`; otherwise the
  // largest factor whose client size fits (the smaller of room width / 968
  // and room height / 806), so that the binding side fills the room exactly.
  // A room with no area gives the factor unchanged.
  static double FittingFactor(double factor, const QSize& room);

  // The factor the layout was last scaled by.
  double ScaleFactor() const { return scale_factor_; }

  // Lays the window out again, by the factor that fits `room` (FittingFactor
  // of the factor the window was created with), when the created size does
  // not fit; otherwise keeps or restores the created layout. Returns the
  // client size.
  QSize FitInto(const QSize& room);
  // The same for a screen of another resolution: `factor` (the rule's factor
  // for that screen, ScaleFactorForScreen) takes the place of the created
  // factor, here and in later calls. Only the layout changes: the fields'
  // texts, the report and the focus stay.
  QSize FitInto(const QSize& room, double factor);

 protected:
  void changeEvent(QEvent* event) override;
  // Asks the window manager for the fixed dialog frame as soon as the native
  // window exists (so that the frame it expects is the one it will draw), and
  // again before the window is mapped.
  bool event(QEvent* event) override;
  void showEvent(QShowEvent* event) override;

 private:
  void BuildControls();
  void ScaleLayout(double factor);
  void LoadDecimalSeparator();

  RandomSource& random_;
  Announcer* announcer_;
  double rule_factor_ = 1;
  double scale_factor_ = 1;
  QChar decimal_separator_ = u'.';
  QString notice_caption_;
};

// The application-wide reference to the one window, set as soon as the window
// object exists and cleared when it is destroyed.
extern TTBodyForm* TBodyForm;

}  // namespace quorvane
