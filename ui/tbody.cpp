#include "ui/tbody.h"

#include <QEvent>
#include <QLocale>

namespace quorvane {

TTBodyForm* TBodyForm = nullptr;

TTBodyForm::TTBodyForm(RandomSource& random, QWidget* parent) : TTBodyForm(random, 1.0, parent) {}

TTBodyForm::TTBodyForm(RandomSource& random, double scale_factor, QWidget* parent)
    : QWidget(parent), random_(random) {
  TBodyForm = this;
  setWindowTitle(QStringLiteral("Quorvane"));
  resize(static_cast<int>(968 * scale_factor + 0.5), static_cast<int>(806 * scale_factor + 0.5));
  LoadDecimalSeparator();
}

TTBodyForm::~TTBodyForm() {
  if (TBodyForm == this) TBodyForm = nullptr;
}

void TTBodyForm::Button2Click(QObject*) { close(); }
void TTBodyForm::Button1Click(QObject*) {}
void TTBodyForm::ShowNotice(std::u16string_view) {}
void TTBodyForm::SetDecimalSeparator(QChar separator) { decimal_separator_ = separator; }
double TTBodyForm::ScaleFactorFor(double logical_dpi) { return logical_dpi / 120; }
void TTBodyForm::changeEvent(QEvent* event) { QWidget::changeEvent(event); }
void TTBodyForm::BuildControls() {}
void TTBodyForm::ScaleLayout(double) {}

void TTBodyForm::LoadDecimalSeparator() {
  const QString point = QLocale::system().decimalPoint();
  decimal_separator_ = point.isEmpty() ? QChar(u'.') : point.front();
}

}  // namespace quorvane
