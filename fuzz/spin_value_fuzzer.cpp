// The spin field's value rule on any UTF-16 text: ReadInteger agrees with a
// separate reading of the rule through std::from_chars.
//
// Input: the first byte chooses how the rest becomes UTF-16. Even: each byte is one
// code unit (U+0000..U+00FF). Odd: each pair of bytes is one little-endian code unit.

#include <QStringView>
#include <charconv>
#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <memory>
#include <optional>
#include <string>
#include <system_error>

#include "ui/spin_field.h"

namespace {

// Blanks (U+0020), one optional sign, one or more ASCII digits, nothing else; the
// number within the signed 32-bit range.
std::optional<std::int32_t> Expected(const char16_t* units, std::size_t length) {
  std::size_t i = 0;
  while (i < length && units[i] == u' ') {
    ++i;
  }
  std::string number;  // sign and digits, ASCII
  if (i < length && (units[i] == u'+' || units[i] == u'-')) {
    if (units[i] == u'-') {
      number += '-';
    }
    ++i;
  }
  if (i == length) {
    return std::nullopt;
  }
  for (; i < length; ++i) {
    if (units[i] < u'0' || units[i] > u'9') {
      return std::nullopt;
    }
    number += static_cast<char>(units[i]);
  }
  std::int32_t value = 0;
  const auto [end, error] = std::from_chars(number.data(), number.data() + number.size(), value);
  if (error != std::errc() || end != number.data() + number.size()) {
    return std::nullopt;  // out of range
  }
  return value;
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  if (size == 0) {
    return 0;
  }
  const bool wide = (data[0] & 1) != 0;
  ++data;
  --size;
  const std::size_t length = wide ? size / 2 : size;
  // Exactly `length` units on the heap, no terminator: a read past the end is caught.
  const std::unique_ptr<char16_t[]> units(new char16_t[length]);
  for (std::size_t i = 0; i < length; ++i) {
    units[i] = wide ? static_cast<char16_t>(data[2 * i] | (data[2 * i + 1] << 8))
                    : static_cast<char16_t>(data[i]);
  }
  const std::optional<std::int32_t> value =
      quorvane::ReadInteger(QStringView(units.get(), static_cast<qsizetype>(length)));
  if (value != Expected(units.get(), length)) {
    std::abort();
  }
  return 0;
}
