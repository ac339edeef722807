#pragma once

#include <cstddef>
#include <string>
#include <string_view>
#include <variant>

#include "runs/file_identity.h"
#include "simulation/body_system.h"
#include "simulation/extended.h"

namespace quorvane::runs {

// The largest magnitude a value of a state file may have. From such a start,
// with G at most 20 and at most 10,000 steps, every position and velocity of
// a run stays below about 10^17, inside the range the report prints.
inline constexpr Extended kMaxStateMagnitude = 1'000'000'000'000;

// The largest state file that is read; anything longer is refused unread.
inline constexpr std::size_t kMaxStateFileBytes = 1 << 20;

// What is wrong with a state file: the line (from 1; 0 when the problem
// concerns the file as a whole) and a one-line description.
struct StateFileError {
  int line = 0;
  std::string message;
};

using StateFileResult = std::variant<BodySystem, StateFileError>;

// Reads an initial state from the bytes of a state file.
//
// The text is UTF-8 (an initial byte order mark is skipped) and holds exactly
// three body lines, for bodies 1, 2 and 3 in this order, each with the six
// values x y z vx vy vz separated by spaces or tabs. "#" starts a comment that
// runs to the end of the line; lines that are empty once the comment is
// removed are skipped. Lines end with LF or CR LF. A value is decimal text
// ([+-] digits [. digits] [e|E [+-] digits]) or C99 hex-float text ([+-] 0x
// hexdigits [. hexdigits] [p|P [+-] digits]), with at least one mantissa digit,
// converted to the nearest extended value (ties to even) independently of the
// process's locale; a value too small for the format becomes the nearest
// subnormal or zero.
//
// Refused, with the line where the problem lies: bytes that are not
// well-formed UTF-8, NUL and other control characters (tab excepted), anything
// that is not a value, NaN, infinities, values of magnitude above
// kMaxStateMagnitude (those that overflow the format included), a body line
// with other than six values, and other than three body lines.
StateFileResult ParseStateFile(std::string_view bytes);

// Reads the file at `path` (at most kMaxStateFileBytes) and parses it. An
// error opening or reading the file ("cannot open: No such file or
// directory"), or a longer file, gives line 0 and the reason. `identity`,
// when given, receives the identity of the file that was opened. Reading a
// pipe or a terminal waits for its end; an interrupted read is retried.
StateFileResult ReadStateFile(const std::string& path, FileIdentity* identity = nullptr);

}  // namespace quorvane::runs
