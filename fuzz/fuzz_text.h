#pragma once

#include <cstddef>
#include <cstdint>
#include <memory>
#include <string_view>

// A fuzz input read as UTF-16 text: the first byte chooses how the rest is
// read (even: one unit per byte, so that ASCII seeds stay readable; odd: two
// bytes per unit, little-endian). The units are exactly `length` on the heap
// with no terminator, so that a read past the end is caught.
struct FuzzText {
  FuzzText(const std::uint8_t* data, std::size_t size) {
    if (size == 0) {
      return;
    }
    const bool wide = (data[0] & 1) != 0;
    ++data;
    --size;
    length = wide ? size / 2 : size;
    units.reset(new char16_t[length]);
    for (std::size_t i = 0; i < length; ++i) {
      units[i] = wide ? static_cast<char16_t>(data[2 * i] | (data[2 * i + 1] << 8))
                      : static_cast<char16_t>(data[i]);
    }
  }

  // False for an empty input, which holds no text.
  bool valid() const { return units != nullptr; }
  std::u16string_view view() const { return {units.get(), length}; }

  std::unique_ptr<char16_t[]> units;
  std::size_t length = 0;
};
