// The plot module: the drawing behind quorvane_render_plot.
#include <QBuffer>
#include <QByteArray>
#include <QColor>
#include <QFont>
#include <QFontMetricsF>
#include <QGuiApplication>
#include <QImage>
#include <QPainter>
#include <QPainterPath>
#include <QString>
#include <QSvgGenerator>
#include <QXmlStreamReader>
#include <QXmlStreamWriter>
#include <algorithm>
#include <charconv>
#include <cmath>
#include <memory>
#include <optional>

#include "runs/plot_request.h"

namespace quorvane::plot {
namespace {

using runs::PlotFormat;
using runs::PlotRequest;
using runs::PlotResult;
using runs::RunPath;

// CSS darkred, yellowgreen and blue, for bodies 1, 2 and 3.
const QColor kBodyColours[3] = {QColor(0x8b, 0x00, 0x00), QColor(0x9a, 0xcd, 0x32),
                                QColor(0x00, 0x00, 0xff)};
const QColor kInk(0x22, 0x22, 0x22);
const QColor kFrame(0x55, 0x55, 0x55);
const QColor kGrid(0xe4, 0xe4, 0xe4);

// The panels: the indices of their horizontal and vertical axes (0 = x,
// 1 = y, 2 = z; see AxisName).
struct Projection {
  int horizontal;
  int vertical;
};
constexpr Projection kProjections[3] = {{0, 1}, {0, 2}, {1, 2}};

// An axis: the range it shows and its ticks at multiples of a round step
// (1, 2 or 5 times a power of ten).
struct Axis {
  double low = 0;
  double high = 1;
  double step = 1;
  std::vector<double> ticks;
};

double RoundStep(double raw) {
  const double magnitude = std::pow(10.0, std::floor(std::log10(raw)));
  const double r = raw / magnitude;
  return (r <= 1 ? 1 : r <= 2 ? 2 : r <= 5 ? 5 : 10) * magnitude;
}

// The axis for values from `low` to `high`, padded by 5% on both sides (or
// widened around a single value), with about `ticks` ticks.
Axis MakeAxis(double low, double high, double ticks) {
  Axis axis;
  const double span = high - low;
  const double scale = std::max(std::fabs(low), std::fabs(high));
  const double pad = span > scale * 1e-12 ? span * 0.05 : std::max(scale * 1e-6, 1.0);
  axis.low = low - pad;
  axis.high = high + pad;
  axis.step = RoundStep((axis.high - axis.low) / std::max(ticks, 1.0));
  const double first = std::ceil(axis.low / axis.step);
  for (double k = first; k * axis.step <= axis.high; k += 1) {
    // k * step rather than a running sum: no drift over the ticks.
    const double value = k * axis.step;
    axis.ticks.push_back(std::fabs(value) < axis.step * 1e-9 ? 0.0 : value);
  }
  return axis;
}

QString Text(std::string_view text) {
  return QString::fromUtf8(text.data(), static_cast<qsizetype>(text.size()));
}

// A tick's value with as many digits as the step needs: "-40000", "0.25",
// and from a million on, or below a thousandth, "2.5e9", "-1e-5".
QString TickText(double value, double step) {
  if (value == 0) {
    return QStringLiteral("0");
  }
  if (step == 0) {  // a lone value: three significant digits
    const double magnitude = std::fabs(value);
    step = std::pow(10.0, std::floor(std::log10(magnitude) + 1e-9) - 2);
  }
  const int step_exponent = static_cast<int>(std::floor(std::log10(step) + 1e-9));
  const double magnitude = std::fabs(value);
  char buffer[64];
  char* end = buffer;
  if (magnitude >= 1e6 || magnitude < 1e-3) {
    const int exponent = static_cast<int>(std::floor(std::log10(magnitude) + 1e-9));
    const int digits = std::clamp(exponent - step_exponent, 0, 6);
    end = std::to_chars(buffer, buffer + sizeof buffer, value / std::pow(10.0, exponent),
                        std::chars_format::fixed, digits)
              .ptr;
    while (digits > 0 && end[-1] == '0') {
      --end;
    }
    if (end[-1] == '.') {
      --end;
    }
    *end++ = 'e';
    end = std::to_chars(end, buffer + sizeof buffer, exponent).ptr;
  } else {
    end = std::to_chars(buffer, buffer + sizeof buffer, value, std::chars_format::fixed,
                        std::max(0, -step_exponent))
              .ptr;
  }
  return Text(std::string_view(buffer, static_cast<std::size_t>(end - buffer)));
}

// The extent of the path on one axis, over the three bodies.
std::pair<double, double> Extent(const RunPath& path, int axis) {
  double low = path.points.front()[static_cast<std::size_t>(axis)];
  double high = low;
  for (const auto& point : path.points) {
    for (std::size_t body = 0; body < 3; ++body) {
      const double v = point[3 * body + static_cast<std::size_t>(axis)];
      low = std::min(low, v);
      high = std::max(high, v);
    }
  }
  return {low, high};
}

// The largest distance between a body's first and last position.
double LargestDisplacement(const RunPath& path) {
  double largest = 0;
  for (std::size_t body = 0; body < 3; ++body) {
    double sum = 0;
    for (std::size_t axis = 0; axis < 3; ++axis) {
      const double d = path.points.back()[3 * body + axis] - path.points.front()[3 * body + axis];
      sum += d * d;
    }
    largest = std::max(largest, std::sqrt(sum));
  }
  return largest;
}

// Draws the whole picture on `painter`, whose device is `width` x `height`.
class PlotPainter {
 public:
  PlotPainter(QPainter& painter, const PlotRequest& request, double width, double height)
      : painter_(painter), request_(request), width_(width), height_(height) {
    // One unit of text size scales the whole drawing with the picture.
    unit_ = std::clamp(std::round(std::min(width / 115, height / 40)), 9.0, 60.0);
    font_.setFamilies({QStringLiteral("DejaVu Sans"), QStringLiteral("Liberation Sans")});
    font_.setStyleHint(QFont::SansSerif);
    font_.setPixelSize(static_cast<int>(unit_));
    // Qt picks the hinting by the screen's scaling, which QT_SCALE_FACTOR,
    // QT_FONT_DPI and QT_SCREEN_SCALE_FACTORS change: the picture must not.
    font_.setHintingPreference(QFont::PreferNoHinting);
  }

  void Draw() {
    painter_.setRenderHint(QPainter::Antialiasing);
    painter_.setRenderHint(QPainter::TextAntialiasing);
    painter_.fillRect(QRectF(0, 0, width_, height_), Qt::white);
    const double margin = unit_;
    const double title_height = DrawTitle(margin);
    const double top = margin + title_height + 0.6 * unit_;
    const double panel_width = (width_ - 2 * margin) / 3;
    for (int i = 0; i < 3; ++i) {
      DrawPanel(QRectF(margin + i * panel_width, top, panel_width, height_ - top - margin),
                kProjections[i]);
    }
  }

 private:
  // The title line and under it the legend; returns the height they take.
  double DrawTitle(double margin) {
    QFont title_font = font_;
    title_font.setPixelSize(static_cast<int>(std::round(unit_ * 1.15)));
    title_font.setBold(true);
    painter_.setFont(title_font);
    painter_.setPen(kInk);
    const QFontMetricsF title_metrics(title_font, painter_.device());
    const double line = title_metrics.height();
    const QString title =
        title_metrics.elidedText(Text(request_.title), Qt::ElideRight, width_ - 2 * margin);
    painter_.drawText(QPointF(margin, margin + title_metrics.ascent()), title);

    painter_.setFont(font_);
    const QFontMetricsF metrics(font_, painter_.device());
    const double y = margin + line + 0.35 * unit_ + metrics.height() / 2;
    double x = margin;
    for (int body = 0; body < 3; ++body) {
      painter_.setPen(QPen(kBodyColours[body], PathWidth(), Qt::SolidLine, Qt::RoundCap));
      painter_.drawLine(QPointF(x, y), QPointF(x + 1.8 * unit_, y));
      x += 2.3 * unit_;
      x = LegendText(x, y, QStringLiteral("body %1").arg(body + 1), metrics) + 1.2 * unit_;
    }
    DrawStart(QPointF(x + 0.4 * unit_, y), kInk);
    x = LegendText(x + 1.1 * unit_, y, QStringLiteral("start"), metrics) + 1.2 * unit_;
    DrawEnd(QPointF(x + 0.4 * unit_, y), kInk);
    LegendText(x + 1.1 * unit_, y,
               request_.collided ? QStringLiteral("last step before the collision")
                                 : QStringLiteral("end"),
               metrics);
    // How far the bodies got, which the panels' scales may hide.
    const QString moved = QStringLiteral("largest displacement from the start: ") +
                          TickText(LargestDisplacement(*request_.path), 0);
    painter_.setPen(kInk);
    painter_.drawText(
        QRectF(margin, y - metrics.height() / 2, width_ - 2 * margin, metrics.height()),
        Qt::AlignRight | Qt::AlignVCenter, moved);
    return line + 0.35 * unit_ + metrics.height();
  }

  double LegendText(double x, double y, const QString& text, const QFontMetricsF& metrics) {
    painter_.setPen(kInk);
    painter_.drawText(QPointF(x, y - metrics.height() / 2 + metrics.ascent()), text);
    return x + metrics.horizontalAdvance(text);
  }

  double PathWidth() const { return std::max(1.0, unit_ * 0.13); }

  // A ring at the start and a smaller dot (or cross) at the end, so that a
  // body that hardly moved shows both, one inside the other.
  void DrawStart(QPointF at, const QColor& colour) {
    const double r = std::max(4.0, unit_ * 0.52);
    painter_.setPen(QPen(colour, std::max(1.0, unit_ * 0.15)));
    painter_.setBrush(Qt::white);
    painter_.drawEllipse(at, r, r);
  }

  void DrawEnd(QPointF at, const QColor& colour) {
    if (request_.collided) {
      const double r = std::max(3.0, unit_ * 0.4);
      painter_.setPen(QPen(colour, std::max(1.5, unit_ * 0.2), Qt::SolidLine, Qt::RoundCap));
      painter_.drawLine(at + QPointF(-r, -r), at + QPointF(r, r));
      painter_.drawLine(at + QPointF(-r, r), at + QPointF(r, -r));
      return;
    }
    const double r = std::max(2.5, unit_ * 0.34);
    painter_.setPen(Qt::NoPen);
    painter_.setBrush(colour);
    painter_.drawEllipse(at, r, r);
  }

  void DrawPanel(const QRectF& area, Projection projection) {
    const QFontMetricsF metrics(font_, painter_.device());
    const RunPath& path = *request_.path;
    const auto [h_low, h_high] = Extent(path, projection.horizontal);
    const auto [v_low, v_high] = Extent(path, projection.vertical);

    // Room for the panel's name above, the tick values and axis names left
    // and below; the vertical tick values decide the left inset.
    const double name_height = metrics.height() * 1.3;
    const double bottom_inset = 0.5 * unit_ + 2 * metrics.height();
    const double plot_height = area.height() - name_height - bottom_inset;
    const Axis vertical = MakeAxis(v_low, v_high, plot_height / (3.2 * unit_));
    double label_width = 0;
    for (const double tick : vertical.ticks) {
      label_width = std::max(label_width, metrics.horizontalAdvance(TickText(tick, vertical.step)));
    }
    const double left_inset = 1.6 * unit_ + label_width + 0.5 * unit_;
    const double right_inset = 1.2 * unit_;
    const QRectF plot(area.left() + left_inset, area.top() + name_height,
                      area.width() - left_inset - right_inset, plot_height);
    const double sample_label =
        metrics.horizontalAdvance(TickText(h_high, RoundStep(h_high - h_low)));
    const Axis horizontal =
        MakeAxis(h_low, h_high, plot.width() / std::max(5 * unit_, 1.8 * sample_label));

    const auto map = [&](double h, double v) {
      return QPointF(
          plot.left() + (h - horizontal.low) / (horizontal.high - horizontal.low) * plot.width(),
          plot.bottom() - (v - vertical.low) / (vertical.high - vertical.low) * plot.height());
    };

    painter_.setFont(font_);
    painter_.setPen(kInk);
    painter_.drawText(
        QRectF(plot.left(), area.top(), plot.width(), name_height), Qt::AlignHCenter | Qt::AlignTop,
        QStringLiteral("%1–%2 projection")
            .arg(Text(AxisName(projection.horizontal)), Text(AxisName(projection.vertical))));

    // Grid and ticks.
    const double tick_length = 0.4 * unit_;
    painter_.setBrush(Qt::NoBrush);
    for (const double tick : horizontal.ticks) {
      const double x = map(tick, vertical.low).x();
      painter_.setPen(QPen(kGrid, 1));
      painter_.drawLine(QPointF(x, plot.top()), QPointF(x, plot.bottom()));
      painter_.setPen(QPen(kFrame, 1));
      painter_.drawLine(QPointF(x, plot.bottom()), QPointF(x, plot.bottom() + tick_length));
      painter_.setPen(kInk);
      painter_.drawText(
          QRectF(x - 5 * unit_, plot.bottom() + tick_length, 10 * unit_, metrics.height()),
          Qt::AlignHCenter | Qt::AlignTop, TickText(tick, horizontal.step));
    }
    for (const double tick : vertical.ticks) {
      const double y = map(horizontal.low, tick).y();
      painter_.setPen(QPen(kGrid, 1));
      painter_.drawLine(QPointF(plot.left(), y), QPointF(plot.right(), y));
      painter_.setPen(QPen(kFrame, 1));
      painter_.drawLine(QPointF(plot.left() - tick_length, y), QPointF(plot.left(), y));
      painter_.setPen(kInk);
      painter_.drawText(QRectF(plot.left() - tick_length - 0.2 * unit_ - label_width,
                               y - metrics.height() / 2, label_width, metrics.height()),
                        Qt::AlignRight | Qt::AlignVCenter, TickText(tick, vertical.step));
    }
    painter_.setPen(QPen(kFrame, 1));
    painter_.drawRect(plot);

    // Axis names: under the horizontal tick values, left of the vertical ones.
    QFont name_font = font_;
    name_font.setItalic(true);
    painter_.setFont(name_font);
    painter_.setPen(kInk);
    painter_.drawText(QRectF(plot.left(), plot.bottom() + tick_length + metrics.height(),
                             plot.width(), metrics.height()),
                      Qt::AlignHCenter | Qt::AlignTop, Text(AxisName(projection.horizontal)));
    painter_.drawText(QRectF(area.left(), plot.top(), 1.4 * unit_, plot.height()),
                      Qt::AlignLeft | Qt::AlignVCenter, Text(AxisName(projection.vertical)));
    painter_.setFont(font_);

    // The paths, thinned to the points that move at least a quarter pixel,
    // then the markers on top of every path.
    painter_.save();
    painter_.setClipRect(plot);
    for (std::size_t body = 0; body < 3; ++body) {
      const std::size_t h = 3 * body + static_cast<std::size_t>(projection.horizontal);
      const std::size_t v = 3 * body + static_cast<std::size_t>(projection.vertical);
      QPainterPath line;
      QPointF last = map(path.points.front()[h], path.points.front()[v]);
      line.moveTo(last);
      for (std::size_t i = 1; i < path.points.size(); ++i) {
        const QPointF p = map(path.points[i][h], path.points[i][v]);
        if (std::fabs(p.x() - last.x()) >= 0.25 || std::fabs(p.y() - last.y()) >= 0.25 ||
            i + 1 == path.points.size()) {
          line.lineTo(p);
          last = p;
        }
      }
      painter_.setPen(
          QPen(kBodyColours[body], PathWidth(), Qt::SolidLine, Qt::RoundCap, Qt::RoundJoin));
      painter_.setBrush(Qt::NoBrush);
      painter_.drawPath(line);
    }
    for (std::size_t body = 0; body < 3; ++body) {
      const std::size_t h = 3 * body + static_cast<std::size_t>(projection.horizontal);
      const std::size_t v = 3 * body + static_cast<std::size_t>(projection.vertical);
      DrawStart(map(path.points.front()[h], path.points.front()[v]), kBodyColours[body]);
    }
    for (std::size_t body = 0; body < 3; ++body) {
      const std::size_t h = 3 * body + static_cast<std::size_t>(projection.horizontal);
      const std::size_t v = 3 * body + static_cast<std::size_t>(projection.vertical);
      DrawEnd(map(path.points.back()[h], path.points.back()[v]), kBodyColours[body]);
    }
    painter_.restore();
  }

  QPainter& painter_;
  const PlotRequest& request_;
  const double width_;
  const double height_;
  double unit_ = 12;
  QFont font_;
};

// Qt's warnings (a missing runtime directory, font fallbacks) are no
// business of the command line's standard error.
void DropMessage(QtMsgType /*type*/, const QMessageLogContext& /*context*/,
                 const QString& /*message*/) {}

// A QGuiApplication on the offscreen platform for the time of one drawing,
// unless the process has one.
class OffscreenApplication {
 public:
  OffscreenApplication() : previous_handler_(qInstallMessageHandler(DropMessage)) {
    if (QCoreApplication::instance() == nullptr) {
      application_ = std::make_unique<QGuiApplication>(argc_, argv_);
    }
  }
  ~OffscreenApplication() {
    application_.reset();
    qInstallMessageHandler(previous_handler_);
  }
  OffscreenApplication(const OffscreenApplication&) = delete;
  OffscreenApplication& operator=(const OffscreenApplication&) = delete;

  bool usable() const { return qobject_cast<QGuiApplication*>(QCoreApplication::instance()); }

 private:
  QtMessageHandler previous_handler_;
  char program_[13] = "quorvane-cli";
  char platform_option_[10] = "-platform";
  char platform_[10] = "offscreen";
  char* argv_[4] = {program_, platform_option_, platform_, nullptr};
  int argc_ = 3;
  std::unique_ptr<QGuiApplication> application_;
};

void RenderPng(const PlotRequest& request, PlotResult& result) {
  QImage image(request.size.width, request.size.height, QImage::Format_RGB32);
  if (image.isNull()) {
    result.error = "cannot make an image of that size";
    return;
  }
  {
    QPainter painter(&image);
    PlotPainter(painter, request, request.size.width, request.size.height).Draw();
  }
  QByteArray bytes;
  QBuffer buffer(&bytes);
  buffer.open(QIODevice::WriteOnly);
  if (!image.save(&buffer, "PNG")) {
    result.error = "cannot encode the PNG image";
    return;
  }
  result.bytes.assign(bytes.constData(), static_cast<std::size_t>(bytes.size()));
}

// Text that XML 1.0 can hold: characters outside its range (controls other
// than tab and line breaks, U+FFFE, U+FFFF, lone surrogates) become U+FFFD.
QString XmlSafe(const QString& text) {
  QString safe;
  safe.reserve(text.size());
  for (qsizetype i = 0; i < text.size(); ++i) {
    const QChar c = text[i];
    if (c.isHighSurrogate() && i + 1 < text.size() && text[i + 1].isLowSurrogate()) {
      safe += c;
      safe += text[++i];
      continue;
    }
    const char16_t u = c.unicode();
    const bool allowed = u == 0x09 || u == 0x0A || u == 0x0D || (u >= 0x20 && u < 0xD800) ||
                         (u >= 0xE000 && u <= 0xFFFD);
    safe += allowed ? c : QChar(QChar::ReplacementCharacter);
  }
  return safe;
}

// Passes the SVG that Qt's generator made through an XML reader and writer,
// which escapes every text by XML's rules, and puts the title line in its
// description. A document that does not read as XML is an error rather than
// a file that no reader accepts.
std::optional<QByteArray> RewriteSvg(const QByteArray& generated, const QString& description) {
  QByteArray rewritten;
  QXmlStreamReader reader(generated);
  // Names and namespace declarations pass through as they are written.
  reader.setNamespaceProcessing(false);
  QXmlStreamWriter writer(&rewritten);
  int depth = 0;
  while (!reader.atEnd()) {
    reader.readNext();
    if (reader.hasError()) {
      break;
    }
    if (reader.isStartElement()) {
      writer.writeStartElement(reader.qualifiedName().toString());
      for (const QXmlStreamAttribute& attribute : reader.attributes()) {
        writer.writeAttribute(attribute.qualifiedName().toString(), attribute.value().toString());
      }
      if (depth == 1 && reader.qualifiedName() == QStringLiteral("desc")) {
        writer.writeCharacters(description);
        reader.skipCurrentElement();
        writer.writeEndElement();
        continue;
      }
      ++depth;
    } else if (reader.isEndElement()) {
      writer.writeEndElement();
      --depth;
    } else {
      writer.writeCurrentToken(reader);
    }
  }
  if (reader.hasError() || writer.hasError()) {
    return std::nullopt;
  }
  return rewritten;
}

void RenderSvg(const PlotRequest& request, PlotResult& result) {
  QByteArray bytes;
  QBuffer buffer(&bytes);
  buffer.open(QIODevice::WriteOnly);
  QSvgGenerator generator;
  generator.setOutputDevice(&buffer);
  generator.setSize(QSize(request.size.width, request.size.height));
  generator.setViewBox(QRect(0, 0, request.size.width, request.size.height));
  // A CSS pixel is 1/96 inch: the file's size in millimetres then shows the
  // picture at its size in pixels.
  generator.setResolution(96);
  generator.setTitle(QStringLiteral("Quorvane run"));
  // The generator writes its title and description as they stand, unescaped:
  // the real description goes in when the document is rewritten.
  generator.setDescription(QStringLiteral("-"));
  {
    QPainter painter;
    if (!painter.begin(&generator)) {
      result.error = "cannot write SVG";
      return;
    }
    PlotPainter(painter, request, request.size.width, request.size.height).Draw();
  }
  const std::optional<QByteArray> svg = RewriteSvg(bytes, Text(request.title));
  if (!svg) {
    result.error = "cannot write SVG: the drawing does not read back as XML";
    return;
  }
  result.bytes.assign(svg->constData(), static_cast<std::size_t>(svg->size()));
}

void RenderPlot(const PlotRequest* request, PlotResult* result) {
  *result = PlotResult{};
  if (request->path == nullptr || request->path->points.empty()) {
    result->error = "the run has no path to draw";
    return;
  }
  const OffscreenApplication application;
  if (!application.usable()) {
    result->error = "cannot draw: the process runs a Qt application without a GUI";
    return;
  }
  // The title goes into the picture and into the SVG's text as XML allows.
  PlotRequest safe_request = *request;
  safe_request.title = XmlSafe(Text(request->title)).toStdString();
  if (request->format == PlotFormat::kPng) {
    RenderPng(safe_request, *result);
  } else {
    RenderSvg(safe_request, *result);
  }
}

}  // namespace
}  // namespace quorvane::plot

extern "C" void quorvane_render_plot(const quorvane::runs::PlotRequest* request,
                                     quorvane::runs::PlotResult* result) {
  quorvane::plot::RenderPlot(request, result);
}
