// run(), and the Run and Trajectory it returns: values that compare by their
// bits, pickle, and read back from the JSON they write.
#include <pybind11/numpy.h>
#include <pybind11/pybind11.h>
#include <pybind11/stl.h>

#include <algorithm>
#include <cstdint>
#include <cstring>
#include <numeric>
#include <optional>
#include <string>
#include <variant>
#include <vector>

#include "python/bindings.h"
#include "python/conversions.h"
#include "python/file_writing.h"
#include "python/stepping.h"
#include "runs/character_class.h"
#include "runs/ensemble.h"
#include "runs/run_json.h"
#include "runs/run_limits.h"
#include "runs/run_start.h"
#include "runs/stepping_in_pieces.h"
#include "runs/trajectory.h"
#include "runs/utf.h"
#include "simulation/real_text.h"
#include "simulation/start_run.h"
#include "view/run_view.h"

namespace quorvane::python {
namespace {

// The largest 32-bit signed value, the upper bound WholeNumber admits for every (from 1).
constexpr std::int64_t kMaxEvery = 2147483647;

// The kept steps of a run: step 0 (or the step it went on from), every Nth
// step and the last complete step.
struct Trajectory {
  // Each array has one entry or slice per row, in step order, so row i of steps, clock, positions
  // and velocities describe the same step.
  py::array_t<std::int64_t> steps;
  py::array_t<long double> clock;
  py::array_t<long double> positions;                  // (rows, 3, 3)
  std::optional<py::array_t<long double>> velocities;  // (rows, 3, 3) when asked for
};

// The bytes of each element of `array` that hold its value: for longdouble
// the 80 bits of the value, not numpy's padding.
std::size_t ValueBytes(const py::array& array) {
  // With long double in the 80-bit format, numpy pads each item to its itemsize (for example 16
  // bytes). The padding bytes are not fixed, so only the first 10 count. Any other dtype compares
  // its whole item.
  const auto item = static_cast<std::size_t>(array.itemsize());
  return array.dtype().kind() == 'f' && item == sizeof(long double) ? 10 : item;
}

// Whether two arrays hold the same shape and, element by element, the same
// bits (ValueBytes).
bool SameArrays(const py::array& a, const py::array& b) {
  // The dtypes must match exactly, so an int64 array never equals a float array that holds the
  // same numbers.
  if (!a.dtype().equal(b.dtype()) || a.ndim() != b.ndim() || a.size() != b.size()) {
    return false;
  }
  for (py::ssize_t i = 0; i < a.ndim(); ++i) {
    if (a.shape(i) != b.shape(i)) {
      return false;
    }
  }
  // Forced to C order so that element i starts at i * itemsize in both buffers; a non-contiguous
  // array (a strided slice) is copied here.
  const py::array x = py::array::ensure(a, py::array::c_style);
  const py::array y = py::array::ensure(b, py::array::c_style);
  const auto item = static_cast<std::size_t>(x.itemsize());
  const std::size_t compared = ValueBytes(x);
  const auto* p = static_cast<const unsigned char*>(x.data());
  const auto* q = static_cast<const unsigned char*>(y.data());
  for (py::ssize_t i = 0; i < x.size(); ++i) {
    // The comparison is on bits, so -0.0 and 0.0 differ, and a NaN equals a NaN with the same
    // bits, unlike numeric ==.
    if (std::memcmp(p + i * item, q + i * item, compared) != 0) {
      return false;
    }
  }
  return true;
}

// Appends the bits that SameArrays compares to `key`.
void AppendArrayBits(const py::array& array, std::string& key) {
  // Uses the same C-order layout and byte count as SameArrays, so arrays that compare equal append
  // identical bytes and hash alike.
  const py::array x = py::array::ensure(array, py::array::c_style);
  const auto item = static_cast<std::size_t>(x.itemsize());
  const std::size_t compared = ValueBytes(x);
  const auto* p = static_cast<const char*>(x.data());
  for (py::ssize_t i = 0; i < x.size(); ++i) {
    key.append(p + i * item, compared);
  }
}

// Velocities must be present in both or absent in both: a trajectory with velocities never equals
// one without.
bool operator==(const Trajectory& a, const Trajectory& b) {
  return SameArrays(a.steps, b.steps) && SameArrays(a.clock, b.clock) &&
         SameArrays(a.positions, b.positions) &&
         a.velocities.has_value() == b.velocities.has_value() &&
         (!a.velocities || SameArrays(*a.velocities, *b.velocities));
}

// A hash of what == compares.
py::int_ Hash(const Trajectory& t) {
  std::string key;
  AppendArrayBits(t.steps, key);
  AppendArrayBits(t.clock, key);
  AppendArrayBits(t.positions, key);
  if (t.velocities) {
    AppendArrayBits(*t.velocities, key);
  }
  // Python's hash of the joined bytes; shapes and dtypes are left out, which can only make unequal
  // values collide, never split equal ones.
  return py::int_(py::hash(py::bytes(key)));
}

// The trajectory of `steps`, `clock`, `positions` and `velocities`, whose
// arrays are read-only from then on (they are the value's).
Trajectory MakeTrajectory(py::array_t<std::int64_t> steps, py::array_t<long double> clock,
                          py::array_t<long double> positions,
                          std::optional<py::array_t<long double>> velocities) {
  // Marking the arrays read-only keeps the hash stable: a value changed in place after hashing
  // would break dict and set lookups.
  ReadOnly(steps);
  ReadOnly(clock);
  ReadOnly(positions);
  if (velocities) {
    ReadOnly(*velocities);
  }
  return {std::move(steps), std::move(clock), std::move(positions), std::move(velocities)};
}

// Collects the rows that a trajectory keeps (runs::TrajectoryRows).
class TrajectoryRecorder final : public runs::TrajectoryRows {
 public:
  using TrajectoryRows::TrajectoryRows;

  // FinishRows runs first so that every row the base class keeps has reached steps_ before the
  // arrays are sized from it.
  Trajectory Finish(const RunRecord& record, bool with_velocities) {
    FinishRows(record);
    const auto rows = static_cast<py::ssize_t>(steps_.size());
    // The arrays are allocated empty and filled below. Positions and velocities are laid out as
    // row, body, axis in C order, so one pointer advanced per value fills them.
    Trajectory trajectory{py::array_t<std::int64_t>(rows), py::array_t<long double>(rows),
                          py::array_t<long double>({rows, py::ssize_t{3}, py::ssize_t{3}}),
                          std::nullopt};
    std::copy(steps_.begin(), steps_.end(), trajectory.steps.mutable_data());
    long double* clock = trajectory.clock.mutable_data();
    long double* positions = trajectory.positions.mutable_data();
    long double* velocities = nullptr;
    if (with_velocities) {
      trajectory.velocities.emplace(
          py::array_t<long double>({rows, py::ssize_t{3}, py::ssize_t{3}}));
      velocities = trajectory.velocities->mutable_data();
    }
    // For each row and body, x, y and z go in order along the last axis. For example, row 2, body
    // index 1, y lands at flat index 2*9 + 1*3 + 1 = 22.
    for (std::size_t row = 0; row < steps_.size(); ++row) {
      StoreLongDouble(clocks_[row], clock++);
      for (const BodyState& body : systems_[row].bodies) {
        for (const Extended value : {body.x, body.y, body.z}) {
          StoreLongDouble(value, positions++);
        }
        if (velocities != nullptr) {
          for (const Extended value : {body.vx, body.vy, body.vz}) {
            StoreLongDouble(value, velocities++);
          }
        }
      }
    }
    // Passed through MakeTrajectory so that these arrays become read-only like every other
    // trajectory's.
    return MakeTrajectory(std::move(trajectory.steps), std::move(trajectory.clock),
                          std::move(trajectory.positions), std::move(trajectory.velocities));
  }

 private:
  // Copies the whole body system for each kept row, so memory grows with the number of kept rows.
  void Keep(std::int64_t step, Extended clock, const BodySystem& system) override {
    steps_.push_back(step);
    clocks_.push_back(clock);
    systems_.push_back(system);
  }

  std::vector<std::int64_t> steps_;
  std::vector<Extended> clocks_;
  std::vector<BodySystem> systems_;
};

// A completed run, as run() returns it.
struct RunResult {
  // The constant as the caller wrote it, used for repr, JSON and checkpoint text; equality and
  // hashing use record.constant instead.
  std::string constant_input;
  // Empty when the run started from a given state.
  std::optional<std::uint32_t> seed;
  RunRecord record;  // final: for a collided run, not part of the value
  // Set only when run() was given every; FromJson always leaves it empty.
  std::optional<Trajectory> trajectory;
};

bool Collided(const RunResult& r) { return r.record.outcome == RunOutcome::Collided; }

// Runs are equal when they hold the same bits: the constant's value (not its
// text: "9.80" and "9.8" run alike), the seed, the states, the trace and the
// trajectory.
bool operator==(const RunResult& a, const RunResult& b) {
  // Outcomes are compared before final, so when a has collided b has too, and neither final state
  // is read. constant_input is not compared.
  return a.seed == b.seed && SameBits(a.record.constant, b.record.constant) &&
         SameBits(a.record.initial, b.record.initial) && SameBits(a.record.start, b.record.start) &&
         a.record.outcome == b.record.outcome && SameBits(a.record.trace, b.record.trace) &&
         (Collided(a) || SameBits(a.record.final, b.record.final)) && a.trajectory == b.trajectory;
}

// A hash of what == compares (but the trajectory).
py::int_ Hash(const RunResult& r) {
  std::string key;
  AppendBits(r.record.constant, key);
  // 's' followed by the digits, or '-' for no seed, keeps a missing seed apart from seed 0.
  key += r.seed ? "s" + std::to_string(*r.seed) : "-";
  AppendBits(r.record.initial, key);
  AppendBits(r.record.start, key);
  AppendBits(r.record.trace, key);
  if (!Collided(r)) {
    AppendBits(r.record.final, key);
  }
  return py::int_(py::hash(py::bytes(key)));
}

// The pane's lines, collected.
class LinePane final : public OutputPane {
 public:
  // Drops the lines collected so far, so lines() holds only what came after the report's last
  // clear.
  void Clear() override { lines_.clear(); }
  // Each UTF-16 line becomes UTF-8, so Python receives one str per line.
  void AddLine(std::u16string_view text) override { lines_.push_back(runs::Utf16ToUtf8(text)); }
  const std::vector<std::string>& lines() const { return lines_; }

 private:
  std::vector<std::string> lines_;
};

// Where run() starts: the state's (a checkpoint's clock, step and constant)
// or the seed's, with the rules of runs::StartFromState.
runs::RunStart StartOfRun(const py::object& constant, std::int32_t end_time,
                          const std::optional<runs::RunState>& state) {
  // A new run: only the constant is admitted here, and initial and start stay default until Run
  // draws the state from the seed.
  if (!state) {
    const Constant admitted = AdmittedConstant(constant);
    return runs::RunStart{{}, {}, {admitted.input, admitted.value}};
  }
  // The constant goes in as text so that it can be checked against the checkpoint's own constant.
  std::variant<runs::RunStart, runs::StartError> start = runs::StartFromState(
      *state, end_time, ConstantText(constant), runs::StandingCheckpoint::kRefused);
  if (const runs::StartError* error = std::get_if<runs::StartError>(&start)) {
    // StartRefusal builds the Python error, naming the state parameter.
    throw StartRefusal(*error, "state");
  }
  return std::get<runs::RunStart>(std::move(start));
}

RunResult Run(const py::object& constant, const py::object& end_time, const py::object& seed,
              const py::object& state, const py::object& every, bool with_velocities) {
  // Both name a starting point, so together they are refused before either is read.
  if (!seed.is_none() && !state.is_none()) {
    throw py::value_error("seed and state cannot be used together");
  }
  // The seed is checked before anything else is read; used only when given.
  const std::uint32_t given_seed = seed.is_none() ? 0 : Seed(seed);
  const std::optional<runs::RunState> from_state =
      state.is_none() ? std::nullopt : std::optional(ReadState(state, "state"));
  // Whether a state was given changes the end times that are admitted: 1 to 10 for a new run,
  // beyond that for a continued one.
  const std::int32_t end = EndTime(end_time, from_state.has_value());
  const std::optional<std::int64_t> every_value =
      every.is_none() ? std::nullopt : std::optional(WholeNumber(every, "every", 1, kMaxEvery));
  // Velocities are kept only inside a trajectory, and a trajectory exists only with every.
  if (with_velocities && !every_value) {
    throw py::value_error("with_velocities needs every (the trajectory's interval)");
  }
  // Every check is finished by here, before any state is drawn or stepped, so a refused input runs
  // nothing.
  runs::RunStart start = StartOfRun(constant, end, from_state);

  // Only the constant's text moves out of start; start.constant.value stays valid for the run
  // below.
  RunResult result{std::move(start.constant.text), std::nullopt, {}, std::nullopt};
  if (!from_state) {
    // With neither seed nor state, a seed is drawn from the clock and stored, so the result can be
    // rerun with seed=result.seed.
    const std::uint32_t drawn = seed.is_none() ? runs::ClockSeed() : given_seed;
    result.seed = drawn;
    start.initial = runs::DrawInitialState(drawn);
  }
  std::optional<TrajectoryRecorder> recorder;
  if (every_value) {
    // The recorder gets the starting state before any stepping, so its first row is step 0 or the
    // checkpoint's step.
    recorder.emplace(*every_value);
    recorder->Begin(start.initial, start.start);
  }
  // The run, interruptible by Ctrl+C: a run that goes on from a checkpoint
  // may be long.
  std::optional<RunRecord> record;
  {
    const py::gil_scoped_release release;
    record = runs::RecordRunInPieces(
        start.constant.value, start.initial, start.start, static_cast<Extended>(end),
        SignalPieces(), recorder ? &*recorder : nullptr, recorder ? recorder->every() : 1);
  }
  // ThrowIfNotStepped raises when no record came back, so the dereference below only happens after
  // a completed run.
  ThrowIfNotStepped(record ? std::optional(record->outcome) : std::nullopt,
                    record ? record->trace.steps : 0);
  result.record = *std::move(record);
  if (recorder) {
    // Finish needs the completed record to add the last complete step.
    result.trajectory = recorder->Finish(result.record, with_velocities);
  }
  return result;
}

RunResult FromJson(const py::object& text) {
  if (!py::isinstance<py::str>(text)) {
    throw py::type_error("from_json takes the JSON as a str, not " + TypeName(text));
  }
  auto parsed = runs::ParseRunJson(Utf8Of(text, "json"));
  if (const std::string* problem = std::get_if<std::string>(&parsed)) {
    throw py::value_error("json: " + *problem);
  }
  runs::RunJsonContent& content = std::get<runs::RunJsonContent>(parsed);
  // The record is copied out of the parsed content; the JSON holds no trajectory, so that stays
  // empty.
  return {std::move(content.constant_input), content.seed, content.record, std::nullopt};
}

std::string Repr(const RunResult& r) {
  std::string text = "<quorvane.Run " + std::string(OutcomeName(r.record.outcome)) + ": constant " +
                     runs::QuoteForMessage(r.constant_input) +
                     (r.seed ? ", seed " + std::to_string(*r.seed) : std::string(", given state"));
  // A start step of 0 marks a new run, so "from step" appears only for continued runs.
  if (r.record.start.steps > 0) {
    text += ", from step " + std::to_string(r.record.start.steps);
  }
  text += Collided(r) ? ", " + CollisionText(r.record.trace)
                      : ", " + std::to_string(r.record.trace.steps) + " steps to clock " +
                            ShortestText(r.record.trace.clock);
  if (r.trajectory) {
    text += ", trajectory of " + std::to_string(r.trajectory->steps.size()) + " rows";
  }
  return text + ">";
}

std::string Repr(const Trajectory& t) {
  const auto rows = t.steps.size();
  std::string text = "<quorvane.Trajectory " + std::to_string(rows) + " rows";
  // An empty trajectory (from an empty slice) has no first or last step to show.
  if (rows > 0) {
    text +=
        ", steps " + std::to_string(t.steps.at(0)) + " to " + std::to_string(t.steps.at(rows - 1));
  }
  return text + (t.velocities ? ", positions and velocities>" : ", positions>");
}

// The decimal separator that `separator` (a str of one character) names,
// refused as --decimal-separator refuses it.
char16_t DecimalSeparator(const py::object& separator) {
  if (!py::isinstance<py::str>(separator)) {
    throw py::type_error("separator must be a str, not " + TypeName(separator));
  }
  // ReadDecimalSeparator returns either the character or the message for refusing it.
  std::variant<char16_t, std::string> character =
      runs::ReadDecimalSeparator(Utf8Of(separator, "separator"));
  if (const std::string* problem = std::get_if<std::string>(&character)) {
    throw py::value_error("separator: " + *problem);
  }
  return std::get<char16_t>(character);
}

// The run's page (view::RunPage): the rows of its trajectory when it kept
// one, else rows at an interval chosen for its length, each with its
// positions and velocities. The rows come from running the run again from
// its start, which gives its bits again.
std::string RunPage(const RunResult& r, char16_t separator) {
  const RunRecord& record = r.record;
  std::optional<view::ViewSampling> sampling;
  std::vector<std::int64_t> kept;
  if (r.trajectory) {
    const auto steps = r.trajectory->steps.unchecked<1>();
    // The rows between the first and the last are the multiples of the
    // trajectory's interval; with none, only the first and last are kept.
    std::int64_t every = 0;
    // The gcd of the middle rows' steps recovers the interval. For example, steps 0, 50, 100, 130
    // give gcd(50, 100) = 50. With two rows or fewer, every stays 0 and no sampling is set.
    for (py::ssize_t i = 0; i < steps.shape(0); ++i) {
      kept.push_back(steps(i));
      if (i > 0 && i + 1 < steps.shape(0)) {
        every = std::gcd(every, steps(i));
      }
    }
    if (every > 0) {
      sampling = view::ViewSampling{every, false};
    }
  } else {
    // Without a trajectory, the interval comes from the number of steps this run took past its
    // start.
    const std::int64_t every = view::ChooseViewEvery(record.trace.steps - record.start.steps);
    sampling = view::ViewSampling{every, true};
  }
  // Without sampling, the interval is one more than the last step, so no step after 0 up to the
  // last is a multiple of it.
  view::ViewRows rows(sampling ? sampling->every : record.trace.steps + 1);
  rows.Reserve(record.trace.steps - record.start.steps);
  rows.Begin(record.initial, record.start);
  // These are copies, so record stays intact while system and trace advance.
  BodySystem system = record.initial;
  RunTrace trace = record.start;
  std::optional<RunOutcome> outcome;
  {
    const py::gil_scoped_release release;
    // The end clock is infinite, so the replay is bounded by the step count given next, the number
    // of steps the run took past its start.
    outcome = runs::AdvanceInPieces(system, record.constant, ExtendedInfinity(),
                                    record.trace.steps - record.start.steps, trace, SignalPieces(),
                                    &rows, rows.every());
  }
  ThrowIfNotStepped(outcome, trace.steps);
  // Lets the collector finish its rows against the recorded run once the replay is done.
  rows.FinishRows(record);
  std::vector<view::ViewRow> shown;
  for (const view::ViewRow& row : rows.rows()) {
    // With a trajectory, only the steps it kept are shown. kept is in step order, which
    // binary_search needs.
    if (!r.trajectory || std::binary_search(kept.begin(), kept.end(), row.step)) {
      shown.push_back(row);
    }
  }
  return view::RunPage(record, r.constant_input, r.seed, shown, sampling, separator);
}

// The trajectory's page (view::RowsPage), from its arrays.
std::string TrajectoryPage(const Trajectory& t) {
  // The unchecked views skip bounds checks, so they rely on each array having as many rows as
  // steps and a (rows, 3, 3) shape for positions and velocities.
  const auto steps = t.steps.unchecked<1>();
  const auto clock = t.clock.unchecked<1>();
  const auto positions = t.positions.unchecked<3>();
  std::vector<view::ViewRow> rows(static_cast<std::size_t>(steps.shape(0)));
  for (py::ssize_t i = 0; i < steps.shape(0); ++i) {
    view::ViewRow& row = rows[static_cast<std::size_t>(i)];
    row.step = steps(i);
    row.clock = clock(i);
    for (py::ssize_t b = 0; b < 3; ++b) {
      BodyState& body = row.system.bodies[static_cast<std::size_t>(b)];
      body.x = positions(i, b, 0);
      body.y = positions(i, b, 1);
      body.z = positions(i, b, 2);
      if (t.velocities) {
        const auto velocities = t.velocities->unchecked<3>();
        body.vx = velocities(i, b, 0);
        body.vy = velocities(i, b, 1);
        body.vz = velocities(i, b, 2);
      }
    }
  }
  // A trajectory has no separator argument, so '.' is always used.
  return view::RowsPage(rows, t.velocities.has_value(), u'.');
}

constexpr std::string_view kFrameTitle = "Quorvane: the run in 3D";

py::object TrajectoryFrame(const Trajectory& t, const py::object& dtype) {
  // pandas is imported only when to_dataframe is called. A missing pandas becomes an ImportError
  // with an install hint, and any other error raised while importing it is rethrown unchanged.
  const py::module_ pandas = [] {
    try {
      return py::module_::import("pandas");
    } catch (py::error_already_set& error) {
      if (!error.matches(PyExc_ImportError)) {
        throw;
      }
      throw py::import_error("to_dataframe needs pandas (Debian: python3-pandas)");
    }
  }();
  py::dict columns;
  columns["step"] = t.steps;
  columns["t"] = t.clock;
  const char* const axes[3] = {"x", "y", "z"};
  // Two passes: "" for positions, "v" for velocities, and the second is skipped when there are
  // none.
  for (const char* kind : {"", "v"}) {
    const py::array_t<long double>* values =
        *kind == 'v' ? (t.velocities ? &*t.velocities : nullptr) : &t.positions;
    if (values == nullptr) {
      continue;
    }
    // With no dtype, the longdouble array is used as is; otherwise numpy's astype converts it, and
    // "float64" rounds each value to the nearest double.
    const py::object converted =
        dtype.is_none() ? py::object(*values) : values->attr("astype")(dtype);
    for (int body = 0; body < 3; ++body) {
      for (int axis = 0; axis < 3; ++axis) {
        // Names are kind, axis, then the 1-based body, so body 0, axis 1 gives "y1" (or "vy1").
        // The body-outer loop orders the columns x1, y1, z1, x2 and so on, and [:, body, axis] is
        // one column of length rows.
        columns[py::str(std::string(kind) + axes[axis] + std::to_string(body + 1))] =
            converted[py::make_tuple(py::slice(py::none(), py::none(), py::none()), body, axis)];
      }
    }
  }
  if (!dtype.is_none()) {
    // The clock is converted like the coordinates; step stays int64.
    columns["t"] = t.clock.attr("astype")(dtype);
  }
  return pandas.attr("DataFrame")(columns);
}

// Row `index` of the trajectory (negative from the end) as a TrajectoryRow,
// or the rows of a slice as a Trajectory.
py::object TrajectoryItem(const Trajectory& t, const py::object& index) {
  // Every array is sliced with the same slice, so the rows stay aligned, and MakeTrajectory marks
  // the results read-only.
  if (py::isinstance<py::slice>(index)) {
    std::optional<py::array_t<long double>> velocities;
    if (t.velocities) {
      velocities = (*t.velocities)[index].cast<py::array_t<long double>>();
    }
    return py::cast(MakeTrajectory(t.steps[index].cast<py::array_t<std::int64_t>>(),
                                   t.clock[index].cast<py::array_t<long double>>(),
                                   t.positions[index].cast<py::array_t<long double>>(),
                                   std::move(velocities)));
  }
  // bool is an int subclass but is refused here; any other object with __index__, such as
  // numpy.int64, is accepted.
  if (PyBool_Check(index.ptr()) || !PyIndex_Check(index.ptr())) {
    throw py::type_error("Trajectory indices must be integers or slices, not " + TypeName(index));
  }
  const auto rows = static_cast<py::ssize_t>(t.steps.size());
  const py::ssize_t given = index.cast<py::ssize_t>();
  // Negative indices count from the end: with 5 rows, -1 gives row 4 and -6 is out of range.
  const py::ssize_t row = given < 0 ? given + rows : given;
  if (row < 0 || row >= rows) {
    throw py::index_error("trajectory index " + std::to_string(given) + " out of range (" +
                          std::to_string(rows) + " rows)");
  }
  const py::int_ i(row);
  // TrajectoryRow is fetched from the module, where BindRun stored it. clock[i] gives a longdouble
  // scalar and positions[i] a (3, 3) row.
  return py::module_::import("quorvane._core")
      .attr("TrajectoryRow")(py::int_(t.steps.at(row)), t.clock[i], t.positions[i],
                             t.velocities ? py::object((*t.velocities)[i]) : py::none());
}

}  // namespace

void BindRun(py::module_& m) {
  // Created at bind time with module set to quorvane, so rows pickle and print as
  // quorvane.TrajectoryRow.
  const py::object row =
      py::module_::import("collections")
          .attr("namedtuple")("TrajectoryRow",
                              py::make_tuple("step", "clock", "positions", "velocities"),
                              py::arg("module") = "quorvane");
  row.attr("__doc__") =
      "One kept step of a trajectory: step (int), clock (longdouble), positions and velocities "
      "(read-only (3, 3) longdouble arrays: body, axis; velocities None unless kept).";
  m.attr("TrajectoryRow") = row;
  py::class_<Trajectory>(m, "Trajectory",
                         "The kept steps of a run: step 0 (or the step a continued run started "
                         "from), every Nth step and the last complete step, each once and in "
                         "order. Trajectories compare equal (==) when every value has the same "
                         "bits, hash by those bits, and pickle exactly. Their arrays are "
                         "read-only.")
      .def_readonly("steps", &Trajectory::steps, "The step of each row (int64).")
      .def_readonly("clock", &Trajectory::clock, "The clock t of each row (longdouble).")
      .def_readonly("positions", &Trajectory::positions,
                    "Positions, shape (rows, 3, 3): row, body, axis (x, y, z).")
      .def_readonly("velocities", &Trajectory::velocities,
                    "Velocities as positions, or None unless with_velocities was asked for.")
      .def("__len__", [](const Trajectory& t) { return t.steps.size(); })
      .def("__getitem__", &TrajectoryItem, py::arg("index"),
           "t[i]: row i (negative from the end) as a TrajectoryRow(step, clock, positions, "
           "velocities); t[a:b:c]: those rows as a Trajectory.")
      .def("__iter__",
           [](const py::object& t) {
             // Rows are built eagerly through __getitem__, so iteration yields the same
             // TrajectoryRow objects that indexing gives.
             py::list rows;
             for (py::ssize_t i = 0, n = py::len(t); i < n; ++i) {
               rows.append(t[py::int_(i)]);
             }
             return py::iter(rows);
           })
      .def(
          "__array__",
          [](const Trajectory& t, const py::object& dtype, const py::object& copy) {
            const py::module_ numpy = py::module_::import("numpy");
            // copy=True asks numpy for a new array; any other value uses asarray, which can hand
            // back positions itself, still read-only.
            return numpy.attr(copy.is(py::bool_(true)) ? "array" : "asarray")(t.positions, dtype);
          },
          py::arg("dtype") = py::none(), py::arg("copy") = py::none(),
          "numpy.asarray(t) is t.positions: (rows, 3, 3), row, body, axis.")
      .def(
          "__eq__", [](const Trajectory& a, const Trajectory& b) { return a == b; },
          py::is_operator())
      .def("__hash__", py::overload_cast<const Trajectory&>(&Hash))
      .def("__repr__", py::overload_cast<const Trajectory&>(&Repr))
      .def(
          "_repr_html_",
          [](const Trajectory& t) { return view::FramedPage(TrajectoryPage(t), kFrameTitle); },
          "The trajectory's page in a frame: the rows in 3D to turn, zoom and play, each "
          "row's values as the report prints them and exactly (Jupyter's rich display).")
      .def("to_dataframe", &TrajectoryFrame, py::arg("dtype") = py::none(),
           "The rows as a pandas.DataFrame with the columns of quorvane-cli's trajectory CSV: "
           "step, t, x1, y1, z1, ..., z3 (and vx1, ..., vz3 with velocities), the values "
           "as longdouble, or converted to `dtype` when given (dtype=\"float64\" rounds each "
           "to the nearest double, which pandas' own writers such as to_json take). Needs "
           "pandas.")
      .def(py::pickle(
          [](const Trajectory& t) {
            // The arrays are pickled themselves, so the values and their dtypes travel exactly,
            // and a missing velocities array is pickled as None.
            return py::make_tuple(t.steps, t.clock, t.positions, t.velocities);
          },
          [](const py::tuple& s) {
            // Restored through MakeTrajectory so that unpickled arrays are read-only again.
            return MakeTrajectory(s[0].cast<py::array_t<std::int64_t>>(),
                                  s[1].cast<py::array_t<long double>>(),
                                  s[2].cast<py::array_t<long double>>(),
                                  s[3].cast<std::optional<py::array_t<long double>>>());
          }));

  py::class_<RunResult>(m, "Run",
                        "What one run produced. Runs compare equal (==) when they hold the same "
                        "bits (the constant's value, not its text: run(\"9.80\") == "
                        "run(\"9.8\") for the same seed), hash by those bits, pickle exactly "
                        "(with their trajectory), and read back from their JSON with "
                        "Run.from_json. Their arrays are read-only: copy one to change it.")
      .def_property_readonly(
          "outcome", [](const RunResult& r) { return OutcomeName(r.record.outcome); },
          "\"finished\" or \"collided\".")
      .def_property_readonly(
          "steps", [](const RunResult& r) { return r.record.trace.steps; },
          "Every step begun, the colliding one included, counted from the start of the run "
          "(the step of the checkpoint it went on from included).")
      .def_property_readonly(
          "clock", [](const RunResult& r) { return LongDoubleScalar(r.record.trace.clock); },
          "The simulation clock at the end (numpy.longdouble).")
      .def_readonly("seed", &RunResult::seed,
                    "The seed the initial state was drawn with; None for a given state.")
      .def_property_readonly(
          "constant", [](const RunResult& r) { return r.constant_input; },
          "The constant's text, as given (a float as its repr).")
      .def_property_readonly(
          "start",
          [](const RunResult& r) -> py::object {
            // A start step of 0 marks a new run.
            if (r.record.start.steps == 0) {
              return py::none();
            }
            py::dict start;
            start["step"] = r.record.start.steps;
            start["clock"] = LongDoubleScalar(r.record.start.clock);
            return start;
          },
          "{\"step\": N, \"clock\": t} of the checkpoint a continued run went on from; None for "
          "a new run.")
      .def_property_readonly(
          "initial", [](const RunResult& r) { return SystemArray(r.record.initial); },
          "The state the run started from, shape (3, 6): x, y, z, vx, vy, vz of bodies 1 to 3.")
      .def_property_readonly(
          "final",
          [](const RunResult& r) -> py::object {
            // After a collision, final is not part of the value, so None is returned instead.
            if (Collided(r)) {
              return py::none();
            }
            return SystemArray(r.record.final);
          },
          "The final state as initial, or None after a collision.")
      .def_property_readonly(
          "collision", [](const RunResult& r) { return CollisionObject(r.record.trace); },
          "{\"step\": N, \"axis\": \"x\"|\"y\"|\"z\", \"pair\": (i, j)} after a collision, "
          "else None.")
      .def_readonly("trajectory", &RunResult::trajectory,
                    "The kept steps (a Trajectory) when the run was given every=N, else None.")
      .def(
          "checkpoint",
          [](const RunResult& r) {
            // A collided run has no state to go on from, so no checkpoint text is made.
            if (Collided(r)) {
              throw py::value_error("the run " + CollisionText(r.record.trace) +
                                    "; it cannot go on");
            }
            // The checkpoint holds the final state, the trace (its clock and step) and the
            // constant's text.
            return runs::RunStateText({r.record.final, r.record.trace, r.constant_input});
          },
          "The checkpoint where the run stopped, as text (quorvane-cli --save writes the same): "
          "run(constant, later_end_time, state=r.checkpoint()) goes on with the run exactly. "
          "ValueError after a collision.")
      .def(
          "report",
          [](const RunResult& r, const py::object& separator) {
            LinePane pane;
            WriteReport(pane, r.record, DecimalSeparator(separator));
            return pane.lines();
          },
          py::arg("separator") = ".",
          "The output pane's lines: 33 for a finished run, 16 for a collided one.")
      .def(
          "view",
          [](const RunResult& r, const py::object& path, const py::object& separator) {
            // The page is built in full before the file is touched, so a refused separator or an
            // interrupted replay writes nothing.
            const std::string page = RunPage(r, DecimalSeparator(separator));
            // Written as Simulation.save writes: a failure leaves the file
            // that was there.
            WriteFile(path, page);
          },
          py::arg("path"), py::arg("separator") = ".",
          "Writes the run's page to path (as quorvane-cli --view does): one HTML file that "
          "shows the run in 3D in any browser, to turn, zoom and play, with each shown step's "
          "clock, positions and velocities as the report prints them (with separator) and "
          "exactly. Its rows are the trajectory's when the run kept one (every=N), else about "
          "500 rows at an interval chosen for the run's length, always with the first and "
          "last. The file is replaced in one step, so a failure leaves the old one.")
      .def(
          "_repr_html_",
          [](const RunResult& r) { return view::FramedPage(RunPage(r, u'.'), kFrameTitle); },
          "The run's page (see view) in a frame of its own, as Jupyter shows the run.")
      .def(
          "to_json",
          [](const RunResult& r) {
            // The trailing line break matches the command line's output.
            return runs::RunJson(r.constant_input, r.seed, r.record) + "\n";
          },
          "The run as `quorvane-cli --format json` prints it, byte for byte, its final line "
          "break included.")
      .def_static("from_json", &FromJson, py::arg("text"),
                  "The Run that a JSON object describes, as to_json() and `quorvane-cli "
                  "--format json` write it (a continued run's \"start\" included): equal to "
                  "the run that wrote it, without its trajectory. Every value is read from its "
                  "\"hex\" field. ValueError naming the key when the text is not such an "
                  "object.")
      .def(
          "__eq__", [](const RunResult& a, const RunResult& b) { return a == b; },
          py::is_operator())
      .def("__hash__", py::overload_cast<const RunResult&>(&Hash))
      .def("__repr__", py::overload_cast<const RunResult&>(&Repr))
      .def(py::pickle(
          [](const RunResult& r) {
            // Pickled as the run's JSON text plus its trajectory; from_json reads every value back
            // from its hex field, so a round trip compares equal.
            return py::make_tuple(runs::RunJson(r.constant_input, r.seed, r.record), r.trajectory);
          },
          [](const py::tuple& s) {
            RunResult r = FromJson(s[0]);
            r.trajectory = s[1].cast<std::optional<Trajectory>>();
            return r;
          }));

  // Kept in a static so that the pointer handed to def through c_str stays valid.
  static const std::string run_doc = std::string(R"(One run, exactly as quorvane-cli runs it.

constant: the gravitational constant G, admitted from 0 to 20: a str ("9.8",
    or hex-float text such as "0x9.ccccccccccccccdp+0", its exact value), an
    int, a float (read as its shortest repr: 9.8 is "9.8"), a
    decimal.Decimal or a numpy.longdouble (its exact value). None (the default): the checkpoint's constant when
    state is a checkpoint that names one, else "9.8". A checkpoint goes on
    only with its own constant: another value is refused.
end_time: 1 to 10; each unit is 1000 steps of 0.001. A run that goes on
    from a checkpoint may go on to 2147483647, beyond the checkpoint's
    clock (one that has reached end_time is refused).
seed: 0 to 4294967295; the initial state is drawn from it (from the clock
    when neither seed nor state is given; the result's seed repeats it).
state: where the run starts: a (3, 6) array (longdouble, float or int) of
    x, y, z, vx, vy, vz for bodies 1 to 3, the text of a state file, or a
    checkpoint's text (Run.checkpoint(), Simulation.checkpoint() or a file
    that Simulation.save or quorvane-cli --save wrote), from whose clock
    and step the run goes on exactly; or such a file's path as an
    os.PathLike (pathlib.Path("at1.txt")). A str is a text, never a path.
every: keep every Nth step in the result's trajectory.
with_velocities: keep the velocities in the trajectory too.

Refused input raises ValueError (TypeError for a wrong type) with the command
line's message, naming these parameters; nothing is run then. Ctrl+C stops a
long run (KeyboardInterrupt). A run whose arithmetic would overflow (a value
beyond the extended format, from a checkpoint of huge values) raises
OverflowError naming the step.

)") + kModelDoc;
  // Only constant and end_time can be passed by position; everything after them is keyword-only.
  m.def("run", &Run, py::arg("constant") = py::none(), py::arg("end_time") = 1, py::kw_only(),
        py::arg("seed") = py::none(), py::arg("state") = py::none(), py::arg("every") = py::none(),
        py::arg("with_velocities") = false, run_doc.c_str());
}

}  // namespace quorvane::python
