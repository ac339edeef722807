// The hardware backend's hook of the real-text reader on POSIX systems: the
// C library's strtold, under the C locale.
#include <locale.h>

#include <cstdlib>
#include <string>

#include "simulation/real_text_backend.h"

namespace quorvane::detail {

// strtold under the C locale whatever the process's locale is.
Extended ReadNearestExtended(const std::string& text) {
  static const locale_t c_locale = newlocale(LC_ALL_MASK, "C", nullptr);
  return strtold_l(text.c_str(), nullptr, c_locale);
}

}  // namespace quorvane::detail
