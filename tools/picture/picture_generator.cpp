// Draws the window's picture, a 3-D plot of a three-body trajectory, and
// writes it as a baseline JPEG with three colour components:
//   QT_QPA_PLATFORM=offscreen picture_generator ui/resources/picture.jpg
// The output is committed; the build never runs this tool.

#include <QFont>
#include <QGuiApplication>
#include <QImage>
#include <QLinearGradient>
#include <QPainter>
#include <QPainterPath>
#include <QRadialGradient>
#include <algorithm>
#include <array>
#include <cmath>
#include <cstdio>
#include <numbers>
#include <vector>
// jpeglib.h needs FILE and size_t declared before it.
#include <jpeglib.h>

namespace {

constexpr int kWidth = 197;
constexpr int kHeight = 235;

struct Vec {
  double x = 0, y = 0, z = 0;
};
Vec operator+(Vec a, Vec b) { return {a.x + b.x, a.y + b.y, a.z + b.z}; }
Vec operator-(Vec a, Vec b) { return {a.x - b.x, a.y - b.y, a.z - b.z}; }
Vec operator*(double s, Vec a) { return {s * a.x, s * a.y, s * a.z}; }
double Dot(Vec a, Vec b) { return a.x * b.x + a.y * b.y + a.z * b.z; }

using Bodies = std::array<Vec, 3>;

// Newtonian gravity between three unit masses (G = 1), softened so that close
// passes stay smooth, integrated by the leapfrog scheme.
Bodies Accelerations(const Bodies& p) {
  constexpr double kSoftening2 = 0.04;
  Bodies a{};
  for (int i = 0; i < 3; ++i) {
    for (int j = 0; j < 3; ++j) {
      if (i == j) continue;
      const Vec d = p[j] - p[i];
      const double r2 = Dot(d, d) + kSoftening2;
      a[i] = a[i] + (1.0 / (r2 * std::sqrt(r2))) * d;
    }
  }
  return a;
}

std::array<std::vector<Vec>, 3> Trajectory() {
  // A perturbed figure-eight orbit, tilted out of its plane: bounded, and
  // tangled enough to loop around itself.
  Bodies p = {Vec{-0.97, 0.24, 0.12}, Vec{0.97, -0.24, -0.10}, Vec{0.02, 0.01, 0.0}};
  const Vec v3{-0.88, -0.81, 0.21};
  Bodies v = {Vec{0.44, 0.47, -0.05}, Vec{0.44, 0.34, -0.16}, v3};
  const Vec drift = (1.0 / 3) * (v[0] + v[1] + v[2]);
  for (Vec& u : v) u = u - drift;
  constexpr double kDt = 0.002;
  constexpr int kSteps = 16000;
  constexpr int kEvery = 4;
  std::array<std::vector<Vec>, 3> paths;
  Bodies a = Accelerations(p);
  for (int step = 0; step <= kSteps; ++step) {
    if (step % kEvery == 0) {
      for (int i = 0; i < 3; ++i) paths[i].push_back(p[i]);
    }
    for (int i = 0; i < 3; ++i) v[i] = v[i] + (kDt / 2) * a[i];
    for (int i = 0; i < 3; ++i) p[i] = p[i] + kDt * v[i];
    a = Accelerations(p);
    for (int i = 0; i < 3; ++i) v[i] = v[i] + (kDt / 2) * a[i];
  }
  return paths;
}

// The plotted box: x from -1 to 1.5, y from -0.5 to 1, z (vertical) from -1 to 2.
constexpr double kXMin = -1, kXMax = 1.5, kYMin = -0.5, kYMax = 1, kZMin = -1, kZMax = 2;

// An orthographic view from azimuth -60 and elevation 25 degrees onto the box
// scaled to a cube, as a plotting program would show it.
struct View {
  double azimuth = -60 * std::numbers::pi / 180;
  double elevation = 25 * std::numbers::pi / 180;
  double scale = 112;
  QPointF origin{102, 118};

  // Data coordinates to the cube [-0.5, 0.5]^3.
  static Vec Normalise(Vec d) {
    return {(d.x - kXMin) / (kXMax - kXMin) - 0.5, (d.y - kYMin) / (kYMax - kYMin) - 0.5,
            ((d.z - kZMin) / (kZMax - kZMin) - 0.5) * 1.15};
  }
  QPointF Project(Vec d) const {
    const Vec n = Normalise(d);
    const double sx = -std::sin(azimuth) * n.x + std::cos(azimuth) * n.y;
    const double sy = -std::sin(elevation) * std::cos(azimuth) * n.x -
                      std::sin(elevation) * std::sin(azimuth) * n.y + std::cos(elevation) * n.z;
    return origin + QPointF(sx * scale, -sy * scale);
  }
  // Larger is nearer to the viewer.
  double Depth(Vec d) const {
    const Vec n = Normalise(d);
    return std::cos(elevation) * std::cos(azimuth) * n.x +
           std::cos(elevation) * std::sin(azimuth) * n.y + std::sin(elevation) * n.z;
  }
};

// Fits the trajectory into the box with a margin, keeping its proportions per axis.
void FitIntoBox(std::array<std::vector<Vec>, 3>& paths) {
  Vec lo{1e9, 1e9, 1e9}, hi{-1e9, -1e9, -1e9};
  for (const auto& path : paths) {
    for (const Vec& p : path) {
      lo = {std::min(lo.x, p.x), std::min(lo.y, p.y), std::min(lo.z, p.z)};
      hi = {std::max(hi.x, p.x), std::max(hi.y, p.y), std::max(hi.z, p.z)};
    }
  }
  const auto map = [](double v, double vlo, double vhi, double lo_out, double hi_out) {
    const double margin = 0.12 * (hi_out - lo_out);
    return lo_out + margin + (v - vlo) / (vhi - vlo) * (hi_out - lo_out - 2 * margin);
  };
  for (auto& path : paths) {
    for (Vec& p : path) {
      p = {map(p.x, lo.x, hi.x, kXMin, kXMax), map(p.y, lo.y, hi.y, kYMin, kYMax),
           map(p.z, lo.z, hi.z, kZMin, kZMax)};
    }
  }
}

void DrawAxes(QPainter& painter, const View& view) {
  QFont font(QStringLiteral("DejaVu Sans"));
  font.setPixelSize(7);
  painter.setFont(font);
  const QPen axis_pen(QColor(40, 40, 40), 0.8);
  const QPen grid_pen(QColor(225, 225, 225), 0.6);

  struct Axis {
    Vec from, to;    // the axis line
    Vec tick_step;   // offset of the tick mark's outer end
    Vec label_step;  // offset of the label's centre
    std::vector<double> ticks;
    int coordinate;  // 0 = x, 1 = y, 2 = z
  };
  const Axis axes[] = {
      {{kXMin, kYMin, kZMin},
       {kXMax, kYMin, kZMin},
       {0, -0.07, 0},
       {0, -0.26, 0},
       {-1, -0.5, 0, 0.5, 1, 1.5},
       0},
      {{kXMax, kYMin, kZMin},
       {kXMax, kYMax, kZMin},
       {0.1, 0, 0},
       {0.42, 0, 0},
       {-0.5, 0, 0.5, 1},
       1},
      {{kXMin, kYMin, kZMin},
       {kXMin, kYMin, kZMax},
       {-0.1, 0, 0},
       {-0.38, 0, 0},
       {-1, -0.5, 0, 0.5, 1, 1.5, 2},
       2},
  };

  // Faint grid lines on the three back panes.
  painter.setPen(grid_pen);
  for (double x : axes[0].ticks) {
    painter.drawLine(view.Project({x, kYMax, kZMin}), view.Project({x, kYMax, kZMax}));
    painter.drawLine(view.Project({x, kYMin, kZMin}), view.Project({x, kYMax, kZMin}));
  }
  for (double y : axes[1].ticks) {
    painter.drawLine(view.Project({kXMin, y, kZMin}), view.Project({kXMin, y, kZMax}));
    painter.drawLine(view.Project({kXMin, y, kZMin}), view.Project({kXMax, y, kZMin}));
  }
  for (double z : axes[2].ticks) {
    painter.drawLine(view.Project({kXMin, kYMin, z}), view.Project({kXMin, kYMax, z}));
    painter.drawLine(view.Project({kXMin, kYMax, z}), view.Project({kXMax, kYMax, z}));
  }

  for (const Axis& axis : axes) {
    painter.setPen(axis_pen);
    painter.drawLine(view.Project(axis.from), view.Project(axis.to));
    for (double t : axis.ticks) {
      Vec at = axis.from;
      (axis.coordinate == 0 ? at.x : axis.coordinate == 1 ? at.y : at.z) = t;
      painter.setPen(axis_pen);
      painter.drawLine(view.Project(at), view.Project(at + axis.tick_step));
      const QString label = QString::number(t).replace(u'-', QChar(0x2212));
      const QPointF centre = view.Project(at + axis.label_step);
      const QRectF box(centre.x() - 12, centre.y() - 5, 24, 10);
      painter.setPen(QColor(20, 20, 20));
      painter.drawText(box, Qt::AlignCenter, label);
    }
  }
}

void DrawSphere(QPainter& painter, QPointF centre, double radius, QColor colour) {
  QRadialGradient shade(centre + QPointF(-radius * 0.35, -radius * 0.4), radius * 1.25);
  shade.setColorAt(0.0, colour.lighter(230));
  shade.setColorAt(0.35, colour.lighter(125));
  shade.setColorAt(0.8, colour);
  shade.setColorAt(1.0, colour.darker(190));
  painter.setPen(Qt::NoPen);
  painter.setBrush(shade);
  painter.drawEllipse(centre, radius, radius);
}

bool WriteJpeg(const QImage& image, const char* path) {
  FILE* file = std::fopen(path, "wb");
  if (file == nullptr) return false;
  jpeg_compress_struct info;
  jpeg_error_mgr errors;
  info.err = jpeg_std_error(&errors);
  jpeg_create_compress(&info);
  jpeg_stdio_dest(&info, file);
  info.image_width = static_cast<JDIMENSION>(image.width());
  info.image_height = static_cast<JDIMENSION>(image.height());
  info.input_components = 3;
  info.in_color_space = JCS_RGB;
  jpeg_set_defaults(&info);
  jpeg_set_quality(&info, 92, TRUE);
  jpeg_start_compress(&info, TRUE);
  const QImage rgb = image.convertToFormat(QImage::Format_RGB888);
  while (info.next_scanline < info.image_height) {
    JSAMPROW row = const_cast<JSAMPROW>(rgb.constScanLine(static_cast<int>(info.next_scanline)));
    jpeg_write_scanlines(&info, &row, 1);
  }
  jpeg_finish_compress(&info);
  jpeg_destroy_compress(&info);
  return std::fclose(file) == 0;
}

}  // namespace

int main(int argc, char** argv) {
  if (argc != 2) {
    std::fprintf(stderr, "usage: %s OUTPUT.jpg\n", argv[0]);
    return 2;
  }
  QGuiApplication application(argc, argv);

  auto paths = Trajectory();
  FitIntoBox(paths);
  const View view;

  QImage image(kWidth, kHeight, QImage::Format_RGB32);
  image.fill(Qt::white);
  QPainter painter(&image);
  painter.setRenderHint(QPainter::Antialiasing);
  DrawAxes(painter, view);

  painter.setPen(QPen(QColor(150, 215, 150), 0.7));
  painter.setBrush(Qt::NoBrush);
  for (const auto& path : paths) {
    QPainterPath line;
    line.moveTo(view.Project(path.front()));
    for (const Vec& p : path) line.lineTo(view.Project(p));
    painter.drawPath(line);
  }

  // The centre of mass, which stays put: the small dot near the middle.
  const Vec centre = (1.0 / 3) * (paths[0].back() + paths[1].back() + paths[2].back());
  painter.setPen(Qt::NoPen);
  painter.setBrush(Qt::black);
  painter.drawEllipse(view.Project(centre), 1.6, 1.6);

  const QColor colours[3] = {QColor(139, 10, 10), QColor(154, 205, 50), QColor(30, 60, 200)};
  std::array<int, 3> order = {0, 1, 2};
  std::sort(order.begin(), order.end(), [&](int a, int b) {
    return view.Depth(paths[a].back()) < view.Depth(paths[b].back());
  });
  for (int i : order) DrawSphere(painter, view.Project(paths[i].back()), 7.5, colours[i]);
  painter.end();

  if (!WriteJpeg(image, argv[1])) {
    std::fprintf(stderr, "cannot write %s\n", argv[1]);
    return 1;
  }
  return 0;
}
