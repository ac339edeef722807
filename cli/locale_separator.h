#pragma once

namespace quorvane::cli {

// The decimal separator of a locale's number format: its first character, or
// '.' when the locale gives none, cannot be loaded, or gives one that is not
// a printable character of the Basic Multilingual Plane. `locale_name` "" is
// the user's setting, as the environment (LC_ALL, LC_NUMERIC, LANG) names it;
// on Windows, as the user's regional settings give it, and other names are
// Windows' ("de-DE"). Reads the locale through its own handle: the process's
// locale is unchanged.
char16_t LocaleDecimalSeparator(const char* locale_name = "");

}  // namespace quorvane::cli
