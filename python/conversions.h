#pragma once

// What the module's functions take from Python and give back: numpy's
// longdouble bit for bit, the arguments with the run library's refusals
// worded with the module's parameters, constants, states and texts.
#include <pybind11/numpy.h>
#include <pybind11/pybind11.h>

#include <cstdint>
#include <optional>
#include <string>
#include <string_view>

#include "runs/run_start.h"
#include "runs/state_file.h"
#include "simulation/body_system.h"
#include "simulation/extended.h"

namespace quorvane::python {

namespace py = pybind11;

// `array`, no longer writeable: a value handed out is read-only, so that a
// write to it fails rather than changing a copy that nothing reads.
py::array ReadOnly(py::array array);

// Stores `value` as numpy.longdouble holds it: the 64-bit significand, then
// the sign and the biased exponent, then padding (zeroed).
void StoreLongDouble(Extended value, long double* out);
// `value` as a numpy.longdouble scalar.
py::object LongDoubleScalar(Extended value);
// The bodies as a read-only (3, 6) longdouble array: x, y, z, vx, vy, vz of
// bodies 1 to 3.
py::array_t<long double> SystemArray(const BodySystem& system);
// The bodies' positions (first = 0) or velocities (first = 3) as a
// read-only (3, 3) longdouble array: body, axis.
py::array_t<long double> BodyValues(const BodySystem& system, int first);

// Whether two values, systems or traces hold the same bits (so -0 differs
// from 0 and a NaN equals the same NaN).
bool SameBits(Extended a, Extended b);
bool SameBits(const BodySystem& a, const BodySystem& b);
bool SameBits(const RunTrace& a, const RunTrace& b);

// Appends the bits that SameBits compares to `key`, so that values with the
// same bits give the same key (for __hash__).
void AppendBits(Extended value, std::string& key);
void AppendBits(const BodySystem& system, std::string& key);
void AppendBits(const RunTrace& trace, std::string& key);

// A collided run's collision as the module shows it: {"step": N, "axis":
// "y", "pair": (1, 2)}, or None when `trace` has none; in words, as
// runs::CollisionText writes it.
py::object CollisionObject(const RunTrace& trace);
using runs::CollisionText;

// An array's shape as Python writes it: "(2, 6)", "(18,)".
std::string ShapeText(const py::array& array);

// The name of `value`'s type, for messages ("float", "ndarray").
std::string TypeName(const py::handle& value);

// The UTF-8 of a str, alive as long as the str. A str that holds a lone
// surrogate (which no UTF-8 can hold) is refused: ValueError naming `what`,
// the code point and its index.
std::string_view Utf8Of(const py::handle& text, const std::string& what);

// How the run library's messages name the module's parameters.
inline constexpr runs::ArgumentNames kParameterNames{"end_time", "constant", "steps"};

// The ValueError of a broken rule of a run's start, naming the parameters and
// the state as `where` ("state", "states[3]", a file's name; empty for a
// Simulation's own run).
py::value_error StartRefusal(const runs::StartError& error, const std::string& where = {});

// A whole number from `low` to `high` (an int or any integer type that
// supports __index__, numpy's included, but not bool): TypeError naming
// `name` for what is not an integer, else ValueError naming it too
// ("end_time: '11' is not a whole number from 1 to 10").
std::int64_t WholeNumber(const py::handle& value, const char* name, std::int64_t low,
                         std::int64_t high);
std::uint32_t Seed(const py::handle& value);
// The end time of a run, 1 to 10, or for a run that may go on from a
// checkpoint (`continued`) up to runs::kMaxContinuedEndTime.
std::int32_t EndTime(const py::handle& end_time, bool continued);

// The end clock of Simulation.advance_to, above 0 and at most
// runs::kMaxContinuedEndTime: a number as NumberText writes it, read as
// simulation::ParseRealText reads it (a numpy.longdouble as its exact
// value). TypeError for other types, ValueError naming end_time for a text
// that is no number or a value out of range.
Extended EndClock(const py::handle& end_time);

// The text of a number argument, or nullopt when `value` is none of these:
// a str as it is; an int (or any integer type with __index__, not bool) as
// its decimal digits; a numpy.longdouble as its exact hex-float text
// (HexText); a float as its shortest repr ("9.8" for 9.8, which then reads
// as the extended value nearest 9.8, as the text would); a decimal.Decimal
// as str() writes it. `name` names a str that holds a lone surrogate.
std::optional<std::string> NumberText(const py::handle& value, const std::string& name);

// A constant as given and its admitted value.
struct Constant {
  std::string input;  // the text the constant was given as
  Extended value;
};
// Whether `constant` is one constant (None, a str, an int, a float or a
// decimal.Decimal) rather than a sequence of them.
bool IsOneConstant(const py::handle& constant);
// The text of a constant argument (NumberText), or nullopt for None (the
// checkpoint's constant, else runs::kDefaultConstant). TypeError for other
// types (bool included).
std::optional<std::string> ConstantText(const py::handle& constant);
// The constant of a run from no checkpoint: ConstantText admitted
// (runs::ChooseConstant); ValueError with runs::AdmitConstantText's message
// when refused.
Constant AdmittedConstant(const py::handle& constant);
// The same for a constant's text (nullopt: runs::kDefaultConstant).
Constant AdmittedConstantText(const std::optional<std::string>& text);
// The constant of a run from `state` (a checkpoint may name its own) with the
// constant argument `constant` (runs::ChooseConstant); ValueError naming
// `where` when refused.
Constant ConstantForState(const py::handle& constant, const runs::RunState& state,
                          const std::string& where);

// A state file or checkpoint read from a path: its bytes (at most one more
// than runs::kMaxStateFileBytes, so that a longer file is told from one at
// the limit) and its name for messages (os.fsdecode of the path).
struct StateFileBytes {
  py::bytes bytes;
  std::string name;
};
// Reads the file at `path` (a str, bytes or os.PathLike; TypeError for
// anything else, a descriptor among them, before anything is read or
// closed) as Python's open() reads it, raising its OSError.
StateFileBytes ReadStateFileBytes(const py::object& path);

// Where a run given as `state` starts: the text (str or bytes) of a state
// file or a checkpoint (runs::ParseRunState, at most 1 MiB), the file that
// an os.PathLike names, or a (3, 6) array of numbers, checked as the same
// values in a state file would be. Problems are named "WHERE:LINE: ..." (a
// file's problems "NAME:LINE: ..."; ValueError; TypeError for a wrong
// type); a str of one line that is refused and looks like a file's name
// says how to read that file.
runs::RunState ReadState(const py::handle& state, const std::string& where);
// The same for a run that must be able to go on: a collided checkpoint is
// refused.
runs::RunState ReadStartingState(const py::handle& state, const std::string& where);

// Checks `constant` against the constant that a checkpoint names (if it
// names one): a run goes on only with its own constant. ValueError naming
// `where` when they differ.
void CheckAgainstState(const Constant& constant, const runs::RunState& state,
                       const std::string& where);

}  // namespace quorvane::python
