#pragma once

#include <cstddef>
#include <span>

namespace quorvane {

// The bytes of the window's picture: a 197 x 235 baseline JPEG with three
// colour components, built into the program from ui/resources/picture.jpg.
std::span<const std::byte> PictureJpeg();

}  // namespace quorvane
