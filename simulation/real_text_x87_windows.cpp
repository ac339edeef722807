// The hardware backend's hook of the real-text reader on Windows: MinGW-w64's
// strtold (David Gay's correctly rounded reading of the 80-bit format), which
// has no form that takes a locale.
#include <clocale>
#include <cstdlib>
#include <string>

#include "simulation/real_text_backend.h"

namespace quorvane::detail {

// strtold reads the decimal point of the process's locale ("." under the C
// locale, which a program keeps unless it calls setlocale): the text's "."
// becomes that point first.
Extended ReadNearestExtended(const std::string& text) {
  const char* const point = std::localeconv()->decimal_point;
  if (point[0] == '.' && point[1] == '\0') {
    return std::strtold(text.c_str(), nullptr);
  }
  std::string local;
  for (const char c : text) {
    local += c == '.' ? std::string(point) : std::string(1, c);
  }
  return std::strtold(local.c_str(), nullptr);
}

}  // namespace quorvane::detail
