/*
 * Tests the JPEG decoder on the embedded picture and on damaged copies of it. PictureBytes copies
 * the picture into a vector the tests may alter. FindFrame walks the marker segments to the first
 * frame header, so one test can check what that header declares and another can overwrite the
 * declared size in place. The damage tests require only that a failed decode comes with an error
 * and a successful one without.
 */
#include "ui/jpeg_decoder.h"

#include <gtest/gtest.h>

#include <cstddef>
#include <cstdint>
#include <random>
#include <vector>

#include "ui/picture.h"

namespace quorvane {
namespace {

// An owned copy, so tests can cut or overwrite bytes without touching the picture itself.
std::vector<std::byte> PictureBytes() {
  const std::span<const std::byte> bytes = PictureJpeg();
  return {bytes.begin(), bytes.end()};
}

// The frame header of a JPEG stream: its marker and what it declares.
struct Frame {
  int marker = 0;
  int precision = 0;
  int height = 0;
  int width = 0;
  int components = 0;
  std::size_t offset = 0;  // of the height field
};

// Walks the markers up to the first start-of-frame.
Frame FindFrame(const std::vector<std::byte>& bytes) {
  const auto at = [&](std::size_t i) { return std::to_integer<int>(bytes[i]); };
  // Starts past the two start-of-image bytes. Each segment is 0xFF, a marker byte and a big-endian
  // length that counts itself but not the marker, hence the step of 2 + length. The loop needs ten
  // bytes from i, so every read below stays in bounds.
  std::size_t i = 2;
  while (i + 9 < bytes.size() && at(i) == 0xFF) {
    const int marker = at(i + 1);
    const std::size_t length = static_cast<std::size_t>(at(i + 2) << 8 | at(i + 3));
    // Markers 0xC0 to 0xCF start a frame except 0xC4, 0xC8 and 0xCC, which JPEG gives to Huffman
    // tables, a reserved code and arithmetic conditioning. Precision, height, width and component
    // count follow the length, so the height starts at i + 5.
    if (marker >= 0xC0 && marker <= 0xCF && marker != 0xC4 && marker != 0xC8 && marker != 0xCC) {
      return {marker,    at(i + 4), at(i + 5) << 8 | at(i + 6), at(i + 7) << 8 | at(i + 8),
              at(i + 9), i + 5};
    }
    i += 2 + length;
  }
  // No frame, or a byte other than 0xFF where a marker belongs: every field is zero, offset
  // included.
  return {};
}

TEST(JpegDecoder, DecodesTheWindowsPicture) {
  const DecodedJpeg decoded = DecodeJpeg(PictureJpeg());
  ASSERT_TRUE(decoded.ok()) << decoded.error.toStdString();
  EXPECT_TRUE(decoded.error.isEmpty());
  EXPECT_EQ(decoded.image.size(), QSize(197, 235));
  // White background in the corners, some strongly coloured pixels (the spheres).
  EXPECT_GT(qGray(decoded.image.pixel(1, 1)), 240);
  EXPECT_GT(qGray(decoded.image.pixel(195, 233)), 240);
  int red = 0, blue = 0;
  for (int y = 0; y < decoded.image.height(); ++y) {
    for (int x = 0; x < decoded.image.width(); ++x) {
      const QRgb p = decoded.image.pixel(x, y);
      // A pixel counts only when its channel clearly dominates the other two, so a grey or
      // colourless decode would fail the counts below.
      red += qRed(p) > 100 && qGreen(p) < 50 && qBlue(p) < 50;
      blue += qBlue(p) > 150 && qRed(p) < 80 && qGreen(p) < 120;
    }
  }
  EXPECT_GT(red, 20);
  EXPECT_GT(blue, 20);
}

TEST(JpegDecoder, ThePictureIsABaselineThreeComponentJpeg) {
  const Frame frame = FindFrame(PictureBytes());
  EXPECT_EQ(frame.marker, 0xC0);  // SOF0: baseline sequential
  EXPECT_EQ(frame.precision, 8);
  EXPECT_EQ(frame.width, 197);
  EXPECT_EQ(frame.height, 235);
  EXPECT_EQ(frame.components, 3);
}

TEST(JpegDecoder, RefusesTruncatedPictures) {
  const std::vector<std::byte> bytes = PictureBytes();
  for (std::size_t length : {std::size_t{0}, std::size_t{1}, std::size_t{2}, std::size_t{20},
                             std::size_t{200}, bytes.size() / 2, bytes.size() - 2}) {
    const DecodedJpeg decoded = DecodeJpeg(std::span(bytes.data(), length));
    EXPECT_FALSE(decoded.ok()) << length;
    EXPECT_TRUE(decoded.image.isNull()) << length;
    EXPECT_FALSE(decoded.error.isEmpty()) << length;
  }
}

TEST(JpegDecoder, RefusesAHeaderClaimingAHugePicture) {
  std::vector<std::byte> bytes = PictureBytes();
  const Frame frame = FindFrame(bytes);
  ASSERT_NE(frame.offset, 0u);
  // Height then width, two big-endian bytes each, written from the offset FindFrame reported.
  for (std::size_t i = 0; i < 4; ++i) bytes[frame.offset + i] = std::byte{0xFF};  // 65535 x 65535
  const DecodedJpeg decoded = DecodeJpeg(bytes);
  EXPECT_FALSE(decoded.ok());
  EXPECT_FALSE(decoded.error.isEmpty());
}

TEST(JpegDecoder, SurvivesRandomBytes) {
  std::mt19937 random(20240531);
  std::uniform_int_distribution<int> byte(0, 255);
  for (int round = 0; round < 300; ++round) {
    std::vector<std::byte> bytes(static_cast<std::size_t>(1 + random() % 4000));
    for (std::byte& b : bytes) b = std::byte(byte(random));
    if (round % 2 == 1 && bytes.size() >= 2) {  // past the start-of-image check
      bytes[0] = std::byte{0xFF};
      bytes[1] = std::byte{0xD8};
    }
    const DecodedJpeg decoded = DecodeJpeg(bytes);
    // Random data may decode or not; only the agreement of ok() with an empty error is required.
    EXPECT_EQ(decoded.ok(), decoded.error.isEmpty()) << round;
  }
}

TEST(JpegDecoder, SurvivesCorruptedPictures) {
  const std::vector<std::byte> original = PictureBytes();
  std::mt19937 random(7);
  for (int round = 0; round < 200; ++round) {
    std::vector<std::byte> bytes = original;
    for (int flips = 0; flips < 1 + round % 8; ++flips) {
      // Positions run from 2 to size - 1, so the start-of-image marker survives; round r replaces
      // 1 + r % 8 bytes.
      bytes[2 + random() % (bytes.size() - 2)] = std::byte(random() & 0xFF);
    }
    const DecodedJpeg decoded = DecodeJpeg(bytes);
    EXPECT_EQ(decoded.ok(), decoded.error.isEmpty()) << round;
    if (decoded.ok()) {
      EXPECT_FALSE(decoded.image.isNull());
    }
  }
}

}  // namespace
}  // namespace quorvane
