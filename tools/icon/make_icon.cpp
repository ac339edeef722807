// Renders the program's icon from its SVG drawing into the PNG sizes the
// desktop uses and into one Windows .ico file.
//
// Usage: make_icon <drawing.svg> <small-drawing.svg> <output-folder>
//
// The small drawing, with bolder lines, gives the 16 and 24 px images; the
// drawing gives the others.
//
// Writes <name>-16.png, -24, -32, -48 and -256 (32-bit colour with alpha) and
// <name>.ico holding nine images in this order: 48, 32, 24 and 16 px in 8-bit
// palette colour, then 256, 48, 32, 24 and 16 px in 32-bit colour. The 256 px
// image is stored as PNG, the others as bitmaps with their 1-bit mask. The
// output depends only on the drawing and the Qt build that renders it.

#include <QBuffer>
#include <QByteArray>
#include <QColor>
#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QImage>
#include <QPainter>
#include <QSvgRenderer>
#include <QtEndian>
#include <algorithm>
#include <array>
#include <cstdint>
#include <cstdio>
#include <map>
#include <vector>

namespace {

constexpr std::array kPngSizes = {16, 24, 32, 48, 256};
constexpr std::array kPaletteSizes = {48, 32, 24, 16};
constexpr std::array kTrueColourSizes = {256, 48, 32, 24, 16};
// A pixel at least this opaque is drawn; anything fainter is transparent in
// the images whose only transparency is the 1-bit mask.
constexpr int kOpaqueAlpha = 128;
// Below this size the small drawing is used.
constexpr int kSmallDrawingBelow = 32;

QImage Render(QSvgRenderer& renderer, int size) {
  QImage image(size, size, QImage::Format_ARGB32_Premultiplied);
  image.fill(Qt::transparent);
  QPainter painter(&image);
  painter.setRenderHints(QPainter::Antialiasing | QPainter::SmoothPixmapTransform);
  renderer.render(&painter, QRectF(0, 0, size, size));
  painter.end();
  return image.convertToFormat(QImage::Format_ARGB32);
}

void Append16(QByteArray& out, std::uint16_t value) {
  const auto le = qToLittleEndian(value);
  out.append(reinterpret_cast<const char*>(&le), sizeof le);
}

void Append32(QByteArray& out, std::uint32_t value) {
  const auto le = qToLittleEndian(value);
  out.append(reinterpret_cast<const char*>(&le), sizeof le);
}

// A BITMAPINFOHEADER of an icon image: the height counts the colour rows and
// the mask rows together.
void AppendInfoHeader(QByteArray& out, int size, int bit_count, std::uint32_t image_bytes) {
  Append32(out, 40);
  Append32(out, static_cast<std::uint32_t>(size));
  Append32(out, static_cast<std::uint32_t>(2 * size));
  Append16(out, 1);
  Append16(out, static_cast<std::uint16_t>(bit_count));
  Append32(out, 0);  // no compression
  Append32(out, image_bytes);
  Append32(out, 0);
  Append32(out, 0);
  Append32(out, 0);  // a full palette for 8 bits, none for 32
  Append32(out, 0);
}

int RowBytes(int bits_per_row) { return (bits_per_row + 31) / 32 * 4; }

// The 1-bit mask, bottom row first: a set bit lets the screen show through.
QByteArray Mask(const QImage& image) {
  const int size = image.width();
  const int row_bytes = RowBytes(size);
  QByteArray mask(row_bytes * size, '\0');
  for (int y = 0; y < size; ++y) {
    char* row = mask.data() + (size - 1 - y) * row_bytes;
    for (int x = 0; x < size; ++x) {
      if (qAlpha(image.pixel(x, y)) < kOpaqueAlpha)
        row[x / 8] |= static_cast<char>(0x80 >> (x % 8));
    }
  }
  return mask;
}

QByteArray TrueColourBitmap(const QImage& image) {
  const int size = image.width();
  QByteArray pixels;
  for (int y = size - 1; y >= 0; --y) {
    for (int x = 0; x < size; ++x) Append32(pixels, image.pixel(x, y));  // BGRA in memory
  }
  const QByteArray mask = Mask(image);
  QByteArray out;
  AppendInfoHeader(out, size, 32, static_cast<std::uint32_t>(pixels.size() + mask.size()));
  return out + pixels + mask;
}

using Rgb = std::array<int, 3>;

struct Box {
  std::vector<std::pair<Rgb, int>> colours;  // each distinct colour with its pixel count
};

int LongestChannel(const Box& box, int* range) {
  int best = 0;
  *range = -1;
  for (int c = 0; c < 3; ++c) {
    int low = 255, high = 0;
    for (const auto& [rgb, count] : box.colours) {
      low = std::min(low, rgb[c]);
      high = std::max(high, rgb[c]);
    }
    if (high - low > *range) {
      *range = high - low;
      best = c;
    }
  }
  return best;
}

// Up to `limit` colours for the opaque pixels of `image` by median cut: the
// box with the widest channel range is split at its pixel-weighted median
// until there are `limit` boxes; each box gives its weighted mean.
std::vector<Rgb> MedianCutPalette(const QImage& image, int limit) {
  std::map<Rgb, int> histogram;
  for (int y = 0; y < image.height(); ++y) {
    for (int x = 0; x < image.width(); ++x) {
      const QRgb p = image.pixel(x, y);
      if (qAlpha(p) >= kOpaqueAlpha) ++histogram[{qRed(p), qGreen(p), qBlue(p)}];
    }
  }
  std::vector<Box> boxes(1);
  boxes[0].colours.assign(histogram.begin(), histogram.end());
  while (static_cast<int>(boxes.size()) < limit) {
    int chosen = -1, widest = 0, channel = 0;
    for (int i = 0; i < static_cast<int>(boxes.size()); ++i) {
      if (boxes[i].colours.size() < 2) continue;
      int range = 0;
      const int c = LongestChannel(boxes[i], &range);
      if (range > widest) {
        widest = range;
        chosen = i;
        channel = c;
      }
    }
    if (chosen < 0) break;
    auto& colours = boxes[chosen].colours;
    std::stable_sort(colours.begin(), colours.end(), [channel](const auto& a, const auto& b) {
      return a.first[channel] < b.first[channel];
    });
    long total = 0;
    for (const auto& entry : colours) total += entry.second;
    long seen = 0;
    std::size_t cut = 1;
    for (; cut < colours.size(); ++cut) {
      seen += colours[cut - 1].second;
      if (2 * seen >= total) break;
    }
    cut = std::min(cut, colours.size() - 1);
    Box upper;
    upper.colours.assign(colours.begin() + static_cast<long>(cut), colours.end());
    colours.resize(cut);
    boxes.push_back(std::move(upper));
  }
  std::vector<Rgb> palette;
  for (const Box& box : boxes) {
    if (box.colours.empty()) continue;
    long sum[3] = {0, 0, 0}, count = 0;
    for (const auto& [rgb, n] : box.colours) {
      for (int c = 0; c < 3; ++c) sum[c] += static_cast<long>(rgb[c]) * n;
      count += n;
    }
    palette.push_back({static_cast<int>((sum[0] + count / 2) / count),
                       static_cast<int>((sum[1] + count / 2) / count),
                       static_cast<int>((sum[2] + count / 2) / count)});
  }
  return palette;
}

// An 8-bit image: entry 0 of the palette is black, the colour under the mask's
// transparent pixels; the other 255 entries come from the image itself, and
// each opaque pixel takes its nearest entry (no dithering, which only adds
// noise at these sizes).
QByteArray PaletteBitmap(const QImage& image) {
  std::vector<Rgb> palette = {{0, 0, 0}};
  for (const Rgb& rgb : MedianCutPalette(image, 255)) palette.push_back(rgb);
  palette.resize(256, {0, 0, 0});

  const int size = image.width();
  const int row_bytes = RowBytes(8 * size);
  QByteArray pixels(row_bytes * size, '\0');
  for (int y = 0; y < size; ++y) {
    char* row = pixels.data() + (size - 1 - y) * row_bytes;
    for (int x = 0; x < size; ++x) {
      const QRgb p = image.pixel(x, y);
      if (qAlpha(p) < kOpaqueAlpha) continue;
      int best = 0, best_distance = 1 << 30;
      for (int i = 0; i < 256; ++i) {
        const int dr = palette[i][0] - qRed(p), dg = palette[i][1] - qGreen(p),
                  db = palette[i][2] - qBlue(p);
        const int distance = dr * dr + dg * dg + db * db;
        if (distance < best_distance) {
          best_distance = distance;
          best = i;
        }
      }
      row[x] = static_cast<char>(best);
    }
  }
  const QByteArray mask = Mask(image);
  QByteArray out;
  AppendInfoHeader(out, size, 8, static_cast<std::uint32_t>(pixels.size() + mask.size()));
  for (const Rgb& rgb : palette) {
    out.append(static_cast<char>(rgb[2]));
    out.append(static_cast<char>(rgb[1]));
    out.append(static_cast<char>(rgb[0]));
    out.append('\0');
  }
  return out + pixels + mask;
}

QByteArray Png(const QImage& image) {
  QByteArray bytes;
  QBuffer buffer(&bytes);
  buffer.open(QIODevice::WriteOnly);
  image.save(&buffer, "PNG");
  return bytes;
}

struct IconImage {
  int size;
  int bit_count;
  QByteArray data;
};

QByteArray IcoFile(const std::vector<IconImage>& images) {
  QByteArray out;
  Append16(out, 0);
  Append16(out, 1);  // an icon, not a cursor
  Append16(out, static_cast<std::uint16_t>(images.size()));
  std::uint32_t offset = 6 + 16 * static_cast<std::uint32_t>(images.size());
  for (const IconImage& image : images) {
    out.append(static_cast<char>(image.size >= 256 ? 0 : image.size));  // 0 stands for 256
    out.append(static_cast<char>(image.size >= 256 ? 0 : image.size));
    out.append('\0');  // 0: 256 colours or more
    out.append('\0');
    Append16(out, 1);
    Append16(out, static_cast<std::uint16_t>(image.bit_count));
    Append32(out, static_cast<std::uint32_t>(image.data.size()));
    Append32(out, offset);
    offset += static_cast<std::uint32_t>(image.data.size());
  }
  for (const IconImage& image : images) out += image.data;
  return out;
}

bool Write(const QString& path, const QByteArray& bytes) {
  QFile file(path);
  if (!file.open(QIODevice::WriteOnly) || file.write(bytes) != bytes.size()) {
    std::fprintf(stderr, "make_icon: cannot write %s\n", qPrintable(path));
    return false;
  }
  return true;
}

}  // namespace

int main(int argc, char** argv) {
  if (argc != 4) {
    std::fprintf(stderr, "usage: make_icon <drawing.svg> <small-drawing.svg> <output-folder>\n");
    return 2;
  }
  const QString drawing = QString::fromLocal8Bit(argv[1]);
  QSvgRenderer renderer(drawing);
  QSvgRenderer small_renderer(QString::fromLocal8Bit(argv[2]));
  for (int i : {1, 2}) {
    if (!(i == 1 ? renderer : small_renderer).isValid()) {
      std::fprintf(stderr, "make_icon: cannot read %s\n", argv[i]);
      return 1;
    }
  }
  const QDir folder(QString::fromLocal8Bit(argv[3]));
  const QString name = QFileInfo(drawing).completeBaseName();

  std::map<int, QImage> rendered;
  for (int size : kPngSizes) {
    rendered[size] = Render(size < kSmallDrawingBelow ? small_renderer : renderer, size);
  }

  bool ok = true;
  for (int size : kPngSizes) {
    ok = Write(folder.filePath(QStringLiteral("%1-%2.png").arg(name).arg(size)),
               Png(rendered[size])) &&
         ok;
  }
  std::vector<IconImage> images;
  for (int size : kPaletteSizes) images.push_back({size, 8, PaletteBitmap(rendered[size])});
  for (int size : kTrueColourSizes) {
    images.push_back(
        {size, 32, size >= 256 ? Png(rendered[size]) : TrueColourBitmap(rendered[size])});
  }
  ok = Write(folder.filePath(name + QStringLiteral(".ico")), IcoFile(images)) && ok;
  return ok ? 0 : 1;
}
