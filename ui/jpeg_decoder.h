#pragma once

#include <QImage>
#include <QString>
#include <cstddef>
#include <span>

namespace quorvane {

// The outcome of decoding: a picture, or the reason there is none.
struct DecodedJpeg {
  QImage image;   // null on failure
  QString error;  // empty on success

  bool ok() const { return !image.isNull(); }
};

// The largest picture DecodeJpeg accepts, in pixels; a header that claims more
// is refused before anything is allocated for the pixels.
inline constexpr std::size_t kMaxJpegPixels = std::size_t{1} << 24;

// Decodes a JPEG image held in `bytes` with libjpeg (create, read header,
// start, read every scanline, finish, destroy) into an RGB888 image of the
// same size. Greyscale and three-component pictures are accepted, baseline or
// progressive. Any fault libjpeg detects, a warning about corrupt or missing
// data included, makes the whole decode fail with libjpeg's message; the
// decoder never prints, exits or throws, and touches no state but its own.
DecodedJpeg DecodeJpeg(std::span<const std::byte> bytes);

}  // namespace quorvane
