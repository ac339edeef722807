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

#include "fuzz_text.h"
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
  const FuzzText input(data, size);
  if (!input.valid()) {
    return 0;
  }
  const std::optional<std::int32_t> value =
      quorvane::ReadInteger(QStringView(input.units.get(), static_cast<qsizetype>(input.length)));
  if (value != Expected(input.units.get(), input.length)) {
    std::abort();
  }
  return 0;
}
