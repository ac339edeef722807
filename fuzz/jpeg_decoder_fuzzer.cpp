// The JPEG decoder on any bytes: an image or an error, never a crash, an exit, a
// read outside the input or a leak; a decoded image is RGB888 of at most
// kMaxJpegPixels pixels.

#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <cstring>
#include <memory>
#include <span>

#include "ui/jpeg_decoder.h"

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  // Exactly `size` bytes on the heap: a read past the end is caught.
  const std::unique_ptr<std::byte[]> bytes(new std::byte[size]);
  if (size != 0) {
    std::memcpy(bytes.get(), data, size);
  }
  const quorvane::DecodedJpeg decoded = quorvane::DecodeJpeg(std::span(bytes.get(), size));
  if (decoded.ok() == !decoded.error.isEmpty()) {
    std::abort();  // exactly one of the two
  }
  if (decoded.ok()) {
    const QImage& image = decoded.image;
    const auto pixels =
        static_cast<std::size_t>(image.width()) * static_cast<std::size_t>(image.height());
    if (image.format() != QImage::Format_RGB888 || pixels == 0 ||
        pixels > quorvane::kMaxJpegPixels) {
      std::abort();
    }
  }
  return 0;
}
