#pragma once

#include <cstddef>
#include <optional>
#include <string>
#include <string_view>
#include <variant>

#include "runs/file_identity.h"
#include "simulation/body_system.h"
#include "simulation/extended.h"
#include "simulation/stepping.h"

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

// Where a run stands: its bodies, and the clock, the steps taken and the
// collision that stopped it (RunTrace). A run starts at clock 0, step 0.
struct RunState {
  BodySystem system;
  RunTrace trace;
  // The constant's text that the run was given, when the checkpoint names it.
  std::optional<std::string> constant;
};

using RunStateResult = std::variant<RunState, StateFileError>;

// Reads where a run stands from the bytes of a state file, which is either
// an initial state or a checkpoint that a run saved (RunStateText).
//
// The text is at most kMaxStateFileBytes of UTF-8 (an initial byte order mark is skipped) and holds
// exactly three body lines, for bodies 1, 2 and 3 in this order, each with the six values x y z vx
// vy vz separated by spaces or tabs. "#" starts a comment that runs to the end of the line; lines
// that are empty once the comment is removed are skipped. Lines end with LF or CR LF. A value is
// decimal text
// ([+-] digits [. digits] [e|E [+-] digits]) or C99 hex-float text ([+-] 0x
// hexdigits [. hexdigits] [p|P [+-] digits]), with at least one mantissa digit,
// converted to the nearest extended value (ties to even) independently of the
// process's locale; a value too small for the format becomes the nearest
// subnormal or zero.
//
// A checkpoint also holds, each once and on a line of its own anywhere in the
// file, "clock V" (the clock, a value as above, finite and not negative) and
// "step N" (the steps taken, a whole number of decimal digits up to
// 9223372036854775807), and, when the run collided, "collision A I J" (the
// axis x, y or z and the pair 1 2, 2 3 or 3 1 whose test fired); it may name
// the constant the run was given, "constant TEXT" (the rest of the line after
// one blank, which the run admits as it admits --constant). A file
// without them stands at clock 0, step 0; the clock and the step come
// together. What a checkpoint may hold:
//  - a clock and a step that belong together: the clock is ClockAtStep of
//    the step (the value that as many additions of the clock step give from
//    0, as the run's steps made it), so "clock 8" at "step 0" is refused;
//  - values that are finite and within the format; past step 0 of any
//    magnitude, as a run may reach it;
//  - a complete last line: the text ends with a line break, as RunStateText
//    writes it, so that a checkpoint cut short in its last value is refused
//    rather than read as another state.
// (Whether the run may go on, and to which end time, is the run's start's:
// run_start.h.)
//
// Refused, with the line where the problem lies: a longer text, bytes that are
// not well-formed UTF-8, NUL and other control characters (tab excepted),
// anything that is not a value or one of those lines, NaN, infinities, values
// of a state at step 0 of magnitude above kMaxStateMagnitude (those that
// overflow the format included), a body line with other than six values,
// other than three body lines, a line of the checkpoint given twice, a
// clock that is not its step's, and a checkpoint without its final line
// break.
RunStateResult ParseRunState(std::string_view bytes);

// The text of a checkpoint that ParseRunState reads back bit for bit: a
// comment saying where the run stands, the clock, the step, the collision if
// any, and the three body lines, every value as exact hex-float text.
std::string RunStateText(const RunState& state);

// ParseRunState's bodies of an initial state; a checkpoint (a file with a
// clock) is refused.
StateFileResult ParseStateFile(std::string_view bytes);

// Reads the file at `path` (at most kMaxStateFileBytes) and parses it. An
// error opening or reading the file ("cannot open: No such file or
// directory"), or a longer file, gives line 0 and the reason. `identity`,
// when given, receives the identity of the file that was opened. Reading a
// pipe or a terminal waits for its end; an interrupted read is retried.
StateFileResult ReadStateFile(const std::string& path, FileIdentity* identity = nullptr);
// The same for ParseRunState.
RunStateResult ReadRunState(const std::string& path, FileIdentity* identity = nullptr);

}  // namespace quorvane::runs
