#include "ui/picture.h"

namespace quorvane {

// Defined in the source generated from the committed JPEG.
extern const unsigned char kPictureJpeg[];
extern const std::size_t kPictureJpeg_size;

std::span<const std::byte> PictureJpeg() {
  return std::as_bytes(std::span(kPictureJpeg, kPictureJpeg_size));
}

}  // namespace quorvane
