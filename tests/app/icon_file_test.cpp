// The committed icon files: the .ico that the Windows executable carries and
// the PNGs that the desktop and the window use.

#include <gtest/gtest.h>

#include <QFile>
#include <QImage>
#include <QString>
#include <QtEndian>
#include <cstdint>

namespace quorvane {
namespace {

const QString kIconFolder = QStringLiteral(QUORVANE_ICON_DIR);

QByteArray ReadFile(const QString& path) {
  QFile file(path);
  return file.open(QIODevice::ReadOnly) ? file.readAll() : QByteArray();
}

std::uint16_t U16(const QByteArray& bytes, qsizetype at) {
  return qFromLittleEndian<std::uint16_t>(bytes.constData() + at);
}
std::uint32_t U32(const QByteArray& bytes, qsizetype at) {
  return qFromLittleEndian<std::uint32_t>(bytes.constData() + at);
}

struct Entry {
  int size;
  int bit_count;
};

// The icon group: 8-bit palette images first, then 32-bit colour, each from
// the largest down.
constexpr Entry kEntries[] = {{48, 8},  {32, 8},  {24, 8},  {16, 8}, {256, 32},
                              {48, 32}, {32, 32}, {24, 32}, {16, 32}};

TEST(IconFile, HoldsTheNineImagesInOrder) {
  const QByteArray ico = ReadFile(kIconFolder + QStringLiteral("/quorvane.ico"));
  ASSERT_GE(ico.size(), 6);
  EXPECT_EQ(U16(ico, 0), 0);
  EXPECT_EQ(U16(ico, 2), 1);  // an icon
  ASSERT_EQ(U16(ico, 4), std::size(kEntries));

  qsizetype expected_offset = 6 + 16 * std::ssize(kEntries);
  for (std::size_t i = 0; i < std::size(kEntries); ++i) {
    SCOPED_TRACE(testing::Message() << "image " << i);
    const Entry& want = kEntries[i];
    const qsizetype dir = 6 + 16 * static_cast<qsizetype>(i);
    const int stored_size = want.size == 256 ? 0 : want.size;
    EXPECT_EQ(static_cast<std::uint8_t>(ico[dir]), stored_size);
    EXPECT_EQ(static_cast<std::uint8_t>(ico[dir + 1]), stored_size);
    EXPECT_EQ(U16(ico, dir + 4), 1);  // planes
    EXPECT_EQ(U16(ico, dir + 6), want.bit_count);
    const std::uint32_t length = U32(ico, dir + 8);
    const std::uint32_t offset = U32(ico, dir + 12);
    ASSERT_EQ(offset, expected_offset);
    ASSERT_LE(qsizetype{offset} + length, ico.size());
    expected_offset += length;

    const QByteArray image = ico.mid(offset, length);
    if (want.size == 256) {
      // The large image is a PNG with an alpha channel.
      ASSERT_TRUE(image.startsWith("\x89PNG\r\n\x1a\n"));
      const QImage png = QImage::fromData(image, "PNG");
      EXPECT_EQ(png.size(), QSize(256, 256));
      EXPECT_TRUE(png.hasAlphaChannel());
      continue;
    }
    // A bitmap: its header, a 256-entry palette for 8 bits, the colour rows
    // and the 1-bit mask rows, each row padded to four bytes.
    ASSERT_GE(image.size(), 40);
    EXPECT_EQ(U32(image, 0), 40u);
    EXPECT_EQ(U32(image, 4), static_cast<std::uint32_t>(want.size));
    EXPECT_EQ(U32(image, 8), static_cast<std::uint32_t>(2 * want.size));
    EXPECT_EQ(U16(image, 14), want.bit_count);
    EXPECT_EQ(U32(image, 16), 0u);  // uncompressed
    const qsizetype palette = want.bit_count == 8 ? 256 * 4 : 0;
    const qsizetype colour_row = (want.size * want.bit_count + 31) / 32 * 4;
    const qsizetype mask_row = (want.size + 31) / 32 * 4;
    EXPECT_EQ(image.size(), 40 + palette + (colour_row + mask_row) * want.size);
  }
  EXPECT_EQ(expected_offset, ico.size());
}

TEST(IconFile, PngsHaveTheirSizes) {
  for (int size : {16, 24, 32, 48, 256}) {
    const QImage png(kIconFolder + QStringLiteral("/quorvane-%1.png").arg(size), "PNG");
    EXPECT_EQ(png.size(), QSize(size, size)) << size;
    EXPECT_TRUE(png.hasAlphaChannel()) << size;
  }
}

}  // namespace
}  // namespace quorvane
