#include <langinfo.h>
#include <locale.h>

#include <string>

#include "cli/locale_separator.h"
#include "runs/utf.h"

namespace quorvane::cli {

using runs::FindInvalidUtf8;
using runs::IsControlOrLineBreak;
using runs::Utf8ToUtf16;

char16_t LocaleDecimalSeparator(const char* locale_name) {
  constexpr char16_t kDefault = u'.';
  const locale_t locale = newlocale(LC_NUMERIC_MASK, locale_name, nullptr);
  if (locale == nullptr) {
    return kDefault;
  }
  // The text is in the locale's own character set; the locales that name a
  // separator outside ASCII are UTF-8 ones.
  const std::string separator = nl_langinfo_l(RADIXCHAR, locale);
  freelocale(locale);
  if (separator.empty()) {
    return kDefault;
  }
  const std::size_t invalid = FindInvalidUtf8(separator);
  const std::u16string text = Utf8ToUtf16(separator.substr(0, invalid));
  if (text.empty() || IsControlOrLineBreak(text[0]) || (text[0] >= 0xD800 && text[0] <= 0xDFFF)) {
    return kDefault;
  }
  return text[0];
}

}  // namespace quorvane::cli
