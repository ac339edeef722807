/*
 * Gives the Windows decimal separator from GetLocaleInfoEx's LOCALE_SDECIMAL, for the user's
 * default locale when the name is empty.
 */
#include <windows.h>

#include <string>

#include "cli/locale_separator.h"
#include "files/windows_files.h"
#include "runs/utf.h"

namespace quorvane::cli {

char16_t LocaleDecimalSeparator(const char* locale_name) {
  constexpr char16_t kDefault = u'.';
  const std::wstring name = files::windows::Widen(locale_name);
  wchar_t separator[8] = {};
  const int size = GetLocaleInfoEx(name.empty() ? LOCALE_NAME_USER_DEFAULT : name.c_str(),
                                   LOCALE_SDECIMAL, separator, 8);
  const auto first = static_cast<char16_t>(separator[0]);
  // The size counts the terminating null, so 1 or less means an empty separator or a failed call
  // (0).
  if (size <= 1 || runs::IsControlOrLineBreak(first) || (first >= 0xD800 && first <= 0xDFFF)) {
    return kDefault;
  }
  return first;
}

}  // namespace quorvane::cli
