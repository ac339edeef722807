/*
 * Turns an executable path into a title by dropping its folder and extension and lower-casing all
 * but the first code point.
 */
#include "app/application_title.h"

#include <algorithm>

namespace quorvane {

QString ApplicationTitle(const QString& executable_path) {
  qsizetype folder_end = executable_path.lastIndexOf(u'/');
#ifdef Q_OS_WIN
  folder_end =
      std::max({folder_end, executable_path.lastIndexOf(u'\\'), executable_path.lastIndexOf(u':')});
#endif
  QString name = executable_path.mid(folder_end + 1);
  const qsizetype dot = name.indexOf(u'.');
  if (dot >= 0) name.truncate(dot);
  if (name.isEmpty()) return name;

  // Counts a leading surrogate pair as one character, so neither half is lower-cased.
  const qsizetype first_length =
      name.front().isHighSurrogate() && name.size() > 1 && name.at(1).isLowSurrogate() ? 2 : 1;
  return name.left(first_length) + name.mid(first_length).toLower();
}

}  // namespace quorvane
