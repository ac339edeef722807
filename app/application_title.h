#pragma once

#include <QString>

namespace quorvane {

// The application title: the caption of every notice and of the error box.
//
// From `executable_path`, the folder is dropped (after the last "/", and on
// Windows also after the last "\" or the drive's ":"), the name is cut before
// its first ".", and every character after the first is turned to lower case
// while the first is kept as it is: "C:/Apps/ABC.EXE" gives "Abc", "a.b.c"
// gives "a", "/usr/bin/ÉCOLE.bin" gives "École". A character is a Unicode code
// point (a surrogate pair counts as one); lower-casing follows Unicode's
// default mapping and does not depend on the locale. A name that starts with
// "." gives an empty title.
QString ApplicationTitle(const QString& executable_path);

}  // namespace quorvane
