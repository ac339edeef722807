/*
 * Converts between Python objects and the run library's values. Extended values are written into
 * numpy.longdouble memory byte by byte, and they are compared and hashed by their bits. Arguments
 * such as whole numbers, end clocks, constants and states are checked and turned into the
 * library's types, with its refusals reworded as ValueError or TypeError. Number arguments first
 * become text through NumberText, which the library then parses, so an int, float, Decimal or
 * longdouble is admitted exactly as its text would be. A state may come as text, bytes, a path or
 * a (3, 6) array; ReadState reduces each to bytes for the library's parser.
 */
#include "python/conversions.h"

#include <cstdio>
#include <cstring>
#include <limits>
#include <optional>
#include <variant>

#include "python/file_writing.h"
#include "runs/run_limits.h"
#include "runs/utf.h"
#include "simulation/real_text.h"
#include "simulation/start_run.h"

namespace quorvane::python {

// StoreLongDouble writes the 80-bit layout straight into long double storage, so the build must
// stop wherever long double has another significand width.
static_assert(std::numeric_limits<long double>::digits == 64,
              "numpy.longdouble must be the 80-bit extended format");

py::array ReadOnly(py::array array) {
  // Sets numpy's flag on the array object itself, so a caller may drop the returned handle, as
  // SystemArray does, and the array is still read-only.
  array.attr("flags").attr("writeable") = false;
  return array;
}

// Bytes 0 to 7 take the significand and bytes 8 and 9 take the sign and exponent. The rest stays
// zero from the initializer, so two equal values leave equal memory.
void StoreLongDouble(Extended value, long double* out) {
  const ExtendedFields fields = Decompose(value);
  unsigned char bytes[sizeof(long double)] = {};
  std::memcpy(bytes, &fields.significand, 8);
  // The sign goes in bit 15 and the biased exponent in the low 15 bits; for example, negative with
  // exponent 0x3FFF gives 0xBFFF.
  const auto top = static_cast<std::uint16_t>(fields.biased_exponent | (fields.negative << 15));
  std::memcpy(bytes + 8, &top, 2);
  std::memcpy(out, bytes, sizeof bytes);
}

py::object LongDoubleScalar(Extended value) {
  // An empty shape makes a zero-dimensional array, and indexing it with () yields a
  // numpy.longdouble scalar rather than an array.
  py::array_t<long double> array(std::vector<py::ssize_t>{});
  StoreLongDouble(value, array.mutable_data());
  return array[py::tuple()];
}

py::array_t<long double> SystemArray(const BodySystem& system) {
  // The array is row-major, so advancing `out` one slot at a time fills row by row: body 1's x to
  // vz, then body 2's, then body 3's.
  py::array_t<long double> array({3, 6});
  long double* out = array.mutable_data();
  for (const BodyState& body : system.bodies) {
    for (const Extended value : {body.x, body.y, body.z, body.vx, body.vy, body.vz}) {
      StoreLongDouble(value, out++);
    }
  }
  ReadOnly(array);
  return array;
}

py::array_t<long double> BodyValues(const BodySystem& system, int first) {
  py::array_t<long double> array({3, 3});
  long double* out = array.mutable_data();
  for (const BodyState& body : system.bodies) {
    const Extended values[6] = {body.x, body.y, body.z, body.vx, body.vy, body.vz};
    // first = 0 takes x, y, z, and first = 3 takes vx, vy, vz; any other value reads outside the
    // six.
    for (int i = first; i < first + 3; ++i) {
      StoreLongDouble(values[i], out++);
    }
  }
  ReadOnly(array);
  return array;
}

// Compares decomposed fields rather than using ==, under which -0 equals 0 and a NaN never equals
// itself.
bool SameBits(Extended a, Extended b) {
  const ExtendedFields x = Decompose(a);
  const ExtendedFields y = Decompose(b);
  return x.significand == y.significand && x.biased_exponent == y.biased_exponent &&
         x.negative == y.negative;
}

bool SameBits(const BodySystem& a, const BodySystem& b) {
  for (int i = 0; i < 3; ++i) {
    const BodyState& p = a.bodies[i];
    const BodyState& q = b.bodies[i];
    if (!SameBits(p.x, q.x) || !SameBits(p.y, q.y) || !SameBits(p.z, q.z) ||
        !SameBits(p.vx, q.vx) || !SameBits(p.vy, q.vy) || !SameBits(p.vz, q.vz)) {
      return false;
    }
  }
  return true;
}

bool SameBits(const RunTrace& a, const RunTrace& b) {
  // Once both traces agree on whether a collision exists, !a.collision being false means b has one
  // too, so b.collision is dereferenced only when it holds a value.
  return a.steps == b.steps && SameBits(a.clock, b.clock) &&
         a.collision.has_value() == b.collision.has_value() &&
         (!a.collision ||
          (a.collision->axis == b.collision->axis && a.collision->pair == b.collision->pair));
}

void AppendBits(Extended value, std::string& key) {
  long double stored = 0;
  StoreLongDouble(value, &stored);
  // The ten bytes are the significand and the sign-and-exponent word that StoreLongDouble placed
  // first, the same fields that SameBits compares.
  key.append(reinterpret_cast<const char*>(&stored), 10);  // the format's bits, not the padding
}

void AppendBits(const BodySystem& system, std::string& key) {
  for (const BodyState& body : system.bodies) {
    for (const Extended value : {body.x, body.y, body.z, body.vx, body.vy, body.vz}) {
      AppendBits(value, key);
    }
  }
}

void AppendBits(const RunTrace& trace, std::string& key) {
  // steps goes in as raw bytes. The two collision bytes are appended only when there is a
  // collision, so the key's length tells a collided trace from one without.
  key.append(reinterpret_cast<const char*>(&trace.steps), sizeof trace.steps);
  AppendBits(trace.clock, key);
  if (trace.collision) {
    key += static_cast<char>(1 + trace.collision->axis);
    key += static_cast<char>(1 + trace.collision->pair);
  }
}

py::object CollisionObject(const RunTrace& trace) {
  if (!trace.collision) {
    return py::none();
  }
  py::dict collision;
  // The collision step is the trace's step count, since a collided run stops at the step that
  // collided.
  collision["step"] = trace.steps;
  const auto [i, j] = PairBodies(trace.collision->pair);
  collision["axis"] = AxisName(trace.collision->axis);
  collision["pair"] = py::make_tuple(i, j);
  return collision;
}

std::string ShapeText(const py::array& array) {
  std::string shape = "(";
  for (py::ssize_t i = 0; i < array.ndim(); ++i) {
    shape += (i > 0 ? ", " : "") + std::to_string(array.shape(i));
  }
  // ndim 1 with shape 18 gives "(18,)", ndim 2 with shape (2, 6) gives "(2, 6)", and ndim 0 gives
  // "()".
  return shape + (array.ndim() == 1 ? ",)" : ")");
}

std::string TypeName(const py::handle& value) {
  return py::type::handle_of(value).attr("__name__").cast<std::string>();
}

std::string_view Utf8Of(const py::handle& text, const std::string& what) {
  Py_ssize_t size = 0;
  // On success this is the UTF-8 buffer that the str object caches, which is why the view lives
  // only as long as `text`.
  const char* data = PyUnicode_AsUTF8AndSize(text.ptr(), &size);
  if (data != nullptr) {
    return {data, static_cast<std::size_t>(size)};
  }
  PyErr_Clear();
  const Py_ssize_t length = PyUnicode_GetLength(text.ptr());
  for (Py_ssize_t i = 0; i < length; ++i) {
    const Py_UCS4 c = PyUnicode_ReadChar(text.ptr(), i);
    if (c >= 0xD800 && c <= 0xDFFF) {
      char where[64];
      std::snprintf(where, sizeof where, "U+%04X at index %zd", static_cast<unsigned>(c), i);
      throw py::value_error(what + ": the text holds a lone surrogate (" + where +
                            "), which is no character");
    }
  }
  throw py::value_error(what + ": the text cannot be written as UTF-8");
}

py::value_error StartRefusal(const runs::StartError& error, const std::string& where) {
  return py::value_error(runs::StartErrorText(error, kParameterNames, where));
}

std::int64_t WholeNumber(const py::handle& value, const char* name, std::int64_t low,
                         std::int64_t high) {
  const auto refuse_type = [&] {
    return py::type_error(std::string(name) + " must be an int, not " + TypeName(value));
  };
  // bool is refused on its own because it supports __index__ as an int subclass would.
  if (PyBool_Check(value.ptr()) || !PyIndex_Check(value.ptr())) {
    throw refuse_type();
  }
  PyObject* const index = PyNumber_Index(value.ptr());
  if (index == nullptr) {  // an array of several integers, say
    PyErr_Clear();
    throw refuse_type();
  }
  // reinterpret_steal takes over the new reference that PyNumber_Index returned, so it is released
  // when `number` goes out of scope.
  const py::int_ number = py::reinterpret_steal<py::int_>(index);
  int overflow = 0;
  const long long n = PyLong_AsLongLongAndOverflow(number.ptr(), &overflow);
  // On overflow the function returns -1 with `overflow` set to ±1, so an int such as 2**70 is
  // refused here, with its full decimal digits in the message, before the range test would see -1.
  if (overflow != 0 || n < low || n > high) {
    throw py::value_error(
        std::string(name) + ": " +
        runs::WholeNumberRefusal(py::str(py::handle(number)).cast<std::string>(), low, high));
  }
  return n;
}

std::uint32_t Seed(const py::handle& value) {
  return static_cast<std::uint32_t>(WholeNumber(value, "seed", 0, runs::kMaxSeed));
}

std::int32_t EndTime(const py::handle& end_time, bool continued) {
  return static_cast<std::int32_t>(
      WholeNumber(end_time, "end_time", runs::kMinEndTime,
                  continued ? runs::kMaxContinuedEndTime : runs::kMaxEndTime));
}

namespace {

bool IsDecimal(const py::handle& value) {
  // Imported on each call; after the first import Python hands the module back from sys.modules.
  return py::isinstance(value, py::module_::import("decimal").attr("Decimal"));
}

bool IsLongDouble(const py::handle& value) {
  return py::isinstance(value, py::module_::import("numpy").attr("longdouble"));
}

// Whether `value` is an integer of Python's or numpy's (not bool, nor an
// array of integers).
bool IsInteger(const py::handle& value) {
  return !PyBool_Check(value.ptr()) && PyIndex_Check(value.ptr()) &&
         !py::isinstance<py::array>(value);
}

}  // namespace

bool IsOneConstant(const py::handle& constant) {
  // bool counts as one constant here, so ConstantTexts passes it to ConstantText, where NumberText
  // finds no match and a TypeError follows, rather than iterating it.
  return constant.is_none() || py::isinstance<py::str>(constant) || PyFloat_Check(constant.ptr()) ||
         PyBool_Check(constant.ptr()) || IsDecimal(constant) || IsLongDouble(constant) ||
         IsInteger(constant);
}

std::optional<std::string> NumberText(const py::handle& value, const std::string& name) {
  // The order matters: a numpy.float64 passes PyFloat_Check and must not reach IsInteger, and a
  // str must never be treated as a sequence.
  if (py::isinstance<py::str>(value)) {
    return std::string(Utf8Of(value, name));
  }
  if (IsLongDouble(value)) {
    // numpy.longdouble is the extended format here (checked above): its
    // value, exactly.
    const auto array =
        py::module_::import("numpy").attr("asarray")(value).cast<py::array_t<long double>>();
    return HexText(*array.data());
  }
  if (PyFloat_Check(value.ptr())) {
    // The repr of the float itself: a subclass (numpy.float64) may write another.
    return py::repr(py::float_(PyFloat_AsDouble(value.ptr()))).cast<std::string>();
  }
  if (IsDecimal(value)) {
    return py::str(value).cast<std::string>();
  }
  if (IsInteger(value)) {
    // PyNumber_Index turns a numpy integer into a Python int, whose str gives plain decimal
    // digits.
    return py::str(py::reinterpret_steal<py::object>(PyNumber_Index(value.ptr())))
        .cast<std::string>();
  }
  return std::nullopt;
}

Extended EndClock(const py::handle& end_time) {
  const std::optional<std::string> text = NumberText(end_time, "end_time");
  if (!text) {
    throw py::type_error(
        "end_time must be a number (an int, a float, a str such as \"2.5\", a decimal.Decimal "
        "or a numpy.longdouble), not " +
        TypeName(end_time));
  }
  const std::optional<Extended> value = ParseRealText(*text);
  // A NaN fails every comparison, so !(*value > 0) refuses it along with zero and negative clocks.
  if (!value || !(*value > 0) || *value > runs::kMaxContinuedEndTime) {
    throw py::value_error("end_time: " + runs::QuoteForMessage(*text) +
                          " is not a clock above 0 and at most " +
                          std::to_string(runs::kMaxContinuedEndTime));
  }
  return *value;
}

std::optional<std::string> ConstantText(const py::handle& constant) {
  // None yields nullopt before NumberText, which would otherwise return nullopt for it and lead to
  // the TypeError below.
  if (constant.is_none()) {
    return std::nullopt;
  }
  if (std::optional<std::string> text = NumberText(constant, "constant")) {
    return text;
  }
  throw py::type_error(
      "constant must be a str such as \"9.8\", an int, a float, a decimal.Decimal or a "
      "numpy.longdouble, not " +
      TypeName(constant));
}

namespace {

Constant Chosen(std::variant<runs::RunConstant, runs::StartError> chosen,
                const std::string& where) {
  if (const runs::StartError* error = std::get_if<runs::StartError>(&chosen)) {
    throw StartRefusal(*error, where);
  }
  runs::RunConstant& constant = std::get<runs::RunConstant>(chosen);
  // The text is moved out of the library's result; the value is copied.
  return {std::move(constant.text), constant.value};
}

}  // namespace

Constant AdmittedConstant(const py::handle& constant) {
  return AdmittedConstantText(ConstantText(constant));
}

Constant AdmittedConstantText(const std::optional<std::string>& text) {
  // A null state means the run is from no checkpoint; the empty `where` leaves the state unnamed
  // in any refusal.
  return Chosen(runs::ChooseConstant(text, nullptr), {});
}

Constant ConstantForState(const py::handle& constant, const runs::RunState& state,
                          const std::string& where) {
  return Chosen(runs::ChooseConstant(ConstantText(constant), &state), where);
}

namespace {

// Reads a state file's or a checkpoint's bytes, naming the place of a
// problem as "WHERE:LINE".
runs::RunState ParseState(std::string_view bytes, const std::string& where, bool initial_only) {
  const auto refuse = [&where](const runs::StateFileError& error) {
    return py::value_error(where + (error.line > 0 ? ":" + std::to_string(error.line) : "") + ": " +
                           error.message);
  };
  // An array gives only an initial state, so only the plain state-file parser runs, and its bodies
  // are wrapped as a RunState whose other two members are value-initialized and nullopt.
  if (initial_only) {
    runs::StateFileResult result = runs::ParseStateFile(bytes);
    if (const auto* error = std::get_if<runs::StateFileError>(&result)) {
      throw refuse(*error);
    }
    return {std::get<BodySystem>(result), {}, std::nullopt};
  }
  runs::RunStateResult result = runs::ParseRunState(bytes);
  if (const auto* error = std::get_if<runs::StateFileError>(&result)) {
    throw refuse(*error);
  }
  return std::get<runs::RunState>(std::move(result));
}

// Whether `text`, refused as a state's text, may be the name of a file
// meant to be read: one line, and either a file of that name exists or it
// holds no blank (a state's line holds six values).
bool LooksLikeFileName(std::string_view text, const py::handle& state) {
  if (text.empty() || text.find_first_of("\r\n") != std::string_view::npos || text.size() > 4096) {
    return false;
  }
  // A text with no blank or tab counts as a file name without touching the filesystem; only a text
  // containing one asks os.path.exists, through the short-circuit.
  return text.find_first_of(" \t") == std::string_view::npos ||
         py::module_::import("os").attr("path").attr("exists")(state).cast<bool>();
}

}  // namespace

StateFileBytes ReadStateFileBytes(const py::object& path) {
  PathBytes(path);  // a descriptor is refused before it is read or closed
  const py::object file = py::module_::import("io").attr("open")(path, "rb");
  py::bytes bytes;
  try {
    // One byte past the limit is read, so the parser can tell a file that is too long from one
    // exactly at the limit.
    bytes = file.attr("read")(runs::kMaxStateFileBytes + 1);
  } catch (...) {
    // The file is closed whether the read fails or succeeds; if open() itself raises, there is
    // nothing to close.
    file.attr("close")();
    throw;
  }
  file.attr("close")();
  return {std::move(bytes), py::module_::import("os").attr("fsdecode")(path).cast<std::string>()};
}

runs::RunState ReadState(const py::handle& state, const std::string& where) {
  if (py::isinstance<py::str>(state)) {
    const std::string_view text = Utf8Of(state, where);
    try {
      // The view points into `state`'s UTF-8 buffer, which stays alive through this call.
      return ParseState(text, where, false);
    } catch (const py::value_error& error) {
      // A refused text that does not look like a file name keeps the parser's own message
      // unchanged.
      if (!LooksLikeFileName(text, state)) {
        throw;
      }
      const std::string quoted = py::repr(state).cast<std::string>();
      throw py::value_error(std::string(error.what()) +
                            " (a str is a state's text, not a file's name: for the file " + quoted +
                            " give pathlib.Path(" + quoted + "), or quorvane.Simulation.load(" +
                            quoted + "))");
    }
  }
  if (py::isinstance(state, py::module_::import("os").attr("PathLike"))) {
    const StateFileBytes file = ReadStateFileBytes(py::reinterpret_borrow<py::object>(state));
    // Recursing with the file's bytes and its decoded name makes problems read "NAME:LINE".
    return ReadState(file.bytes, file.name);
  }
  if (py::isinstance<py::bytes>(state)) {
    char* data = nullptr;
    Py_ssize_t size = 0;
    // The view points into the bytes object's own buffer and is parsed before `state` can go away.
    PyBytes_AsStringAndSize(state.ptr(), &data, &size);
    return ParseState({data, static_cast<std::size_t>(size)}, where, false);
  }
  const std::string expected = where +
                               " must be a (3, 6) array of numbers or the text of a "
                               "state file or checkpoint, not " +
                               TypeName(state);
  py::array array;
  try {
    // Anything numpy cannot convert becomes the same TypeError as a wrong type.
    array = py::module_::import("numpy").attr("asarray")(state);
  } catch (const py::error_already_set&) {
    throw py::type_error(expected);
  }
  const char kind = array.dtype().kind();
  // Only float, signed and unsigned integer dtypes pass; bool, complex, str and object arrays are
  // refused, with their dtype named.
  if (kind != 'f' && kind != 'i' && kind != 'u') {
    throw py::type_error(expected + " of " + py::str(array.dtype()).cast<std::string>());
  }
  if (array.ndim() != 2 || array.shape(0) != 3 || array.shape(1) != 6) {
    throw py::value_error(where +
                          " must have the shape (3, 6) (x, y, z, vx, vy, vz of bodies 1 to 3), "
                          "not " +
                          ShapeText(array));
  }
  // Written as a state file's text of exact hex-float values and read as
  // one, so that an array is refused exactly where the same values in a
  // file would be. Widening to longdouble is exact for every float and for
  // integers up to 2^64.
  const auto values = py::array_t<long double, py::array::c_style | py::array::forcecast>(array);
  std::string text;
  char buffer[64];
  for (int body = 0; body < 3; ++body) {
    for (int i = 0; i < 6; ++i) {
      // %La writes each value as an exact hex float. The six values of a row are separated by
      // spaces, and each row ends with a newline.
      std::snprintf(buffer, sizeof buffer, i == 0 ? "%La" : " %La", values.at(body, i));
      text += buffer;
    }
    text += '\n';
  }
  // true selects the plain state-file parser, since an array cannot carry a checkpoint's step,
  // clock or constant.
  return ParseState(text, where, true);
}

runs::RunState ReadStartingState(const py::handle& state, const std::string& where) {
  runs::RunState read = ReadState(state, where);
  if (const std::optional<runs::StartError> error = runs::CheckAdvance(read.trace, 0)) {
    throw StartRefusal(*error, where);  // it collided
  }
  return read;
}

void CheckAgainstState(const Constant& constant, const runs::RunState& state,
                       const std::string& where) {
  // The chosen constant is discarded; the call matters only for the refusal that Chosen throws
  // when the checkpoint's constant differs.
  Chosen(runs::ChooseConstant(constant.input, &state), where);
}

}  // namespace quorvane::python
