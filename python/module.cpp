// The Python module's compiled part, quorvane._core: one run and many runs
// on the core, with every value handed over as numpy.longdouble (the 80-bit
// format, bit for bit).
#include <pybind11/numpy.h>
#include <pybind11/pybind11.h>
#include <pybind11/stl.h>

#include <algorithm>
#include <array>
#include <atomic>
#include <cstdint>
#include <cstdio>
#include <cstring>
#include <limits>
#include <optional>
#include <string>
#include <thread>
#include <variant>
#include <vector>

#include "runs/character_class.h"
#include "runs/constant_text.h"
#include "runs/ensemble.h"
#include "runs/run_json.h"
#include "runs/run_limits.h"
#include "runs/state_file.h"
#include "runs/trajectory.h"
#include "runs/utf.h"
#include "simulation/start_run.h"

namespace py = pybind11;

namespace quorvane::python {
namespace {

static_assert(std::numeric_limits<long double>::digits == 64,
              "numpy.longdouble must be the 80-bit extended format");

constexpr std::int64_t kMaxEvery = 2147483647;

// Stores `value` as numpy.longdouble holds it: the 64-bit significand, then
// the sign and the biased exponent, then padding (zeroed).
void StoreLongDouble(Extended value, long double* out) {
  const ExtendedFields fields = Decompose(value);
  unsigned char bytes[sizeof(long double)] = {};
  std::memcpy(bytes, &fields.significand, 8);
  const auto top = static_cast<std::uint16_t>(fields.biased_exponent | (fields.negative << 15));
  std::memcpy(bytes + 8, &top, 2);
  std::memcpy(out, bytes, sizeof bytes);
}

py::array_t<long double> SystemArray(const BodySystem& system) {
  py::array_t<long double> array({3, 6});
  long double* out = array.mutable_data();
  for (const BodyState& body : system.bodies) {
    for (const Extended value : {body.x, body.y, body.z, body.vx, body.vy, body.vz}) {
      StoreLongDouble(value, out++);
    }
  }
  return array;
}

// The text of a value in a message, as the command line quotes it.
std::string Quoted(const py::handle& value) {
  return runs::QuoteForMessage(py::str(value).cast<std::string>());
}

std::string TypeName(const py::handle& value) {
  return py::type::handle_of(value).attr("__name__").cast<std::string>();
}

// A whole number from `low` to `high`, or the command line's refusal of
// option `option`: TypeError for what is not an integer, ValueError otherwise.
std::int64_t WholeNumber(const py::handle& value, const char* name, const char* option,
                         std::int64_t low, std::int64_t high) {
  if (PyBool_Check(value.ptr()) || !PyIndex_Check(value.ptr())) {
    throw py::type_error(std::string(name) + " must be an int, not " + TypeName(value));
  }
  const py::int_ number = py::reinterpret_steal<py::int_>(PyNumber_Index(value.ptr()));
  int overflow = 0;
  const long long n = PyLong_AsLongLongAndOverflow(number.ptr(), &overflow);
  if (overflow != 0 || n < low || n > high) {
    throw py::value_error(std::string(option) + ": " + Quoted(number) +
                          " is not a whole number from " + std::to_string(low) + " to " +
                          std::to_string(high));
  }
  return n;
}

std::uint32_t Seed(const py::handle& value) {
  return static_cast<std::uint32_t>(WholeNumber(value, "seed", "--seed", 0, runs::kMaxSeed));
}

struct Constant {
  std::string input;
  Extended value;
};

Constant AdmittedConstant(const py::handle& constant) {
  if (!py::isinstance<py::str>(constant)) {
    throw py::type_error("constant must be a str such as \"9.8\", not " + TypeName(constant));
  }
  std::string input = constant.cast<std::string>();
  std::variant<Extended, std::string> value = runs::AdmitConstantText(input);
  if (const std::string* refusal = std::get_if<std::string>(&value)) {
    throw py::value_error(*refusal);
  }
  return {std::move(input), std::get<Extended>(value)};
}

std::int32_t EndTime(const py::handle& end_time) {
  return static_cast<std::int32_t>(
      WholeNumber(end_time, "end_time", "--end-time", runs::kMinEndTime, runs::kMaxEndTime));
}

// Parses a state file's text, naming the place of a problem as "state:LINE".
BodySystem ParseState(std::string_view text) {
  runs::StateFileResult result = runs::ParseStateFile(text);
  if (const auto* error = std::get_if<runs::StateFileError>(&result)) {
    std::string where = "state";
    if (error->line > 0) {
      where += ":" + std::to_string(error->line);
    }
    throw py::value_error(where + ": " + error->message);
  }
  return std::get<BodySystem>(result);
}

// A state given as text, or as a (3, 6) array of numbers, which is written
// as a state file's text of exact hex-float values and read as one, so that
// an array is refused exactly where the same values in a file would be.
BodySystem InitialState(const py::handle& state) {
  if (py::isinstance<py::str>(state)) {
    return ParseState(state.cast<std::string>());
  }
  if (py::isinstance<py::bytes>(state)) {
    return ParseState(state.cast<std::string>());
  }
  const py::module_ numpy = py::module_::import("numpy");
  py::array array;
  try {
    array = numpy.attr("asarray")(state);
  } catch (const py::error_already_set&) {
    throw py::type_error("state must be a (3, 6) array of numbers or a state file's text, not " +
                         TypeName(state));
  }
  const char kind = array.dtype().kind();
  if (kind != 'f' && kind != 'i' && kind != 'u') {
    throw py::type_error("state must be a (3, 6) array of numbers or a state file's text, not " +
                         TypeName(state) + " of " + py::str(array.dtype()).cast<std::string>());
  }
  if (array.ndim() != 2 || array.shape(0) != 3 || array.shape(1) != 6) {
    std::string shape = "(";
    for (py::ssize_t i = 0; i < array.ndim(); ++i) {
      shape += (i > 0 ? ", " : "") + std::to_string(array.shape(i));
    }
    shape += array.ndim() == 1 ? ",)" : ")";
    throw py::value_error(
        "state must have the shape (3, 6) (x, y, z, vx, vy, vz of bodies 1 to "
        "3), not " +
        shape);
  }
  // Widening to longdouble is exact for every float and for integers up to 2^64.
  const auto values = py::array_t<long double, py::array::c_style | py::array::forcecast>(array);
  std::string text;
  char buffer[64];
  for (int body = 0; body < 3; ++body) {
    for (int i = 0; i < 6; ++i) {
      std::snprintf(buffer, sizeof buffer, i == 0 ? "%La" : " %La", values.at(body, i));
      text += buffer;
    }
    text += '\n';
  }
  return ParseState(text);
}

// The kept steps of a run: step 0, every Nth step and the last complete step.
struct Trajectory {
  py::array_t<std::int64_t> steps;
  py::array_t<long double> clock;
  py::array_t<long double> positions;                  // (rows, 3, 3)
  std::optional<py::array_t<long double>> velocities;  // (rows, 3, 3) when asked for
};

// Collects the rows that a trajectory keeps (runs::TrajectoryRows).
class TrajectoryRecorder final : public runs::TrajectoryRows {
 public:
  using TrajectoryRows::TrajectoryRows;

  Trajectory Finish(const RunRecord& record, bool with_velocities) {
    FinishRows(record);
    const auto rows = static_cast<py::ssize_t>(steps_.size());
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
    return trajectory;
  }

 private:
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
  std::string constant_input;
  std::optional<std::uint32_t> seed;
  RunRecord record;
  std::optional<Trajectory> trajectory;
};

// The pane's lines, collected.
class LinePane final : public OutputPane {
 public:
  void Clear() override { lines_.clear(); }
  void AddLine(std::u16string_view text) override { lines_.push_back(runs::Utf16ToUtf8(text)); }
  const std::vector<std::string>& lines() const { return lines_; }

 private:
  std::vector<std::string> lines_;
};

RunResult Run(const py::object& constant, const py::object& end_time, const py::object& seed,
              const py::object& state, const py::object& every, bool with_velocities) {
  if (!seed.is_none() && !state.is_none()) {
    throw py::value_error("--seed and --state cannot be used together");
  }
  const std::optional<std::uint32_t> seed_value =
      seed.is_none() ? std::nullopt : std::optional(Seed(seed));
  const std::int32_t end = EndTime(end_time);
  const std::optional<std::int64_t> every_value =
      every.is_none() ? std::nullopt
                      : std::optional(WholeNumber(every, "every", "--every", 1, kMaxEvery));
  if (with_velocities && !every_value) {
    throw py::value_error("with_velocities needs every (the trajectory's interval)");
  }
  const std::optional<BodySystem> from_state =
      state.is_none() ? std::nullopt : std::optional(InitialState(state));
  Constant admitted = AdmittedConstant(constant);

  RunResult result{std::move(admitted.input), std::nullopt, {}, std::nullopt};
  BodySystem initial;
  if (from_state) {
    initial = *from_state;
  } else {
    result.seed = seed_value ? *seed_value : runs::ClockSeed();
    initial = runs::DrawInitialState(*result.seed);
  }
  std::optional<TrajectoryRecorder> recorder;
  if (every_value) {
    recorder.emplace(*every_value);
    recorder->Begin(initial);
  }
  {
    const py::gil_scoped_release release;
    result.record = recorder
                        ? RecordRun(admitted.value, initial, end, &*recorder, recorder->every())
                        : RecordRun(admitted.value, initial, end);
  }
  if (recorder) {
    result.trajectory = recorder->Finish(result.record, with_velocities);
  }
  return result;
}

std::vector<std::uint32_t> SeedList(const py::object& seeds) {
  if (py::isinstance<py::str>(seeds) || !py::hasattr(seeds, "__iter__")) {
    throw py::type_error("seeds must be an iterable of ints, not " + TypeName(seeds));
  }
  std::vector<std::uint32_t> list;
  for (const py::handle seed : seeds) {
    list.push_back(Seed(seed));
  }
  return list;
}

// The columns of an ensemble, one row per seed in the order given.
py::dict Ensemble(const py::object& seeds, const py::object& constant, const py::object& end_time,
                  const py::object& jobs) {
  const std::vector<std::uint32_t> seed_list = SeedList(seeds);
  const std::int32_t end = EndTime(end_time);
  const unsigned job_count =
      jobs.is_none()
          ? std::clamp(std::thread::hardware_concurrency(), 1U, runs::kMaxJobs)
          : static_cast<unsigned>(WholeNumber(jobs, "jobs", "--jobs", 1, runs::kMaxJobs));
  const Constant admitted = AdmittedConstant(constant);

  const auto rows = static_cast<py::ssize_t>(seed_list.size());
  py::array_t<std::uint32_t> seed_column(rows);
  py::array_t<std::int64_t> steps(rows);
  py::array_t<std::int64_t> collision_step(rows);
  py::array_t<std::int8_t> collision_i(rows);
  py::array_t<std::int8_t> collision_j(rows);
  py::array_t<std::uint8_t> collided_column(rows);
  py::array_t<std::int8_t> axis_column(rows);  // -1 when none
  std::array<py::array_t<long double>, 9> final_columns;
  for (auto& column : final_columns) {
    column = py::array_t<long double>(rows);
  }
  // Filled as the runs arrive, on this thread, without the GIL: only the
  // arrays' memory is written.
  const auto fill = [&seed_column, &steps, &collision_step, &collision_i, &collision_j,
                     &collided_column, &axis_column, &final_columns,
                     nan =
                         std::numeric_limits<Extended>::quiet_NaN()](const runs::EnsembleRun& run) {
    const auto row = static_cast<py::ssize_t>(run.index);
    const bool collided = run.outcome == RunOutcome::Collided;
    seed_column.mutable_data()[row] = run.seed;
    steps.mutable_data()[row] = run.steps;
    collided_column.mutable_data()[row] = collided ? 1 : 0;
    collision_step.mutable_data()[row] = collided ? run.steps : -1;
    axis_column.mutable_data()[row] = static_cast<std::int8_t>(collided ? run.collision->axis : -1);
    const std::array<int, 2> pair = collided ? PairBodies(run.collision->pair) : std::array{0, 0};
    collision_i.mutable_data()[row] = static_cast<std::int8_t>(pair[0]);
    collision_j.mutable_data()[row] = static_cast<std::int8_t>(pair[1]);
    for (int body = 0; body < 3; ++body) {
      const BodyState& state = run.final.bodies[body];
      const Extended values[3] = {state.x, state.y, state.z};
      for (int axis = 0; axis < 3; ++axis) {
        StoreLongDouble(collided ? nan : values[axis],
                        final_columns[3 * body + axis].mutable_data() + row);
      }
    }
  };

  // The runs go on without the GIL; about twenty times a second this thread
  // takes it back to let Python see a signal (Ctrl+C's KeyboardInterrupt),
  // which stops the ensemble.
  std::atomic<int> stop{0};
  runs::EnsembleControl control;
  control.stop = &stop;
  control.progress = [&stop](std::uint64_t /*done*/, std::uint64_t /*collided*/) {
    const py::gil_scoped_acquire acquire;
    if (PyErr_CheckSignals() != 0) {
      stop.store(1);
    }
  };
  runs::SeedSource source(admitted.value, seed_list);
  {
    const py::gil_scoped_release release;
    runs::RunEnsemble(source, end, job_count, control, fill);
  }
  if (stop.load() != 0) {
    throw py::error_already_set();
  }

  const py::module_ numpy = py::module_::import("numpy");
  py::dict columns;
  columns["seed"] = seed_column;
  columns["outcome"] =
      numpy.attr("array")(py::make_tuple("finished", "collided"), "U8")[collided_column];
  columns["steps"] = steps;
  const char* const names[9] = {"x1", "y1", "z1", "x2", "y2", "z2", "x3", "y3", "z3"};
  for (int i = 0; i < 9; ++i) {
    columns[names[i]] = final_columns[i];
  }
  columns["collision_step"] = collision_step;
  columns["collision_axis"] =
      numpy.attr("array")(py::make_tuple("", AxisName(0), AxisName(1), AxisName(2)),
                          "U1")[axis_column.attr("__add__")(1)];
  columns["collision_i"] = collision_i;
  columns["collision_j"] = collision_j;
  return columns;
}

std::string HexOf(const py::handle& value) {
  // Read from numpy's own storage: a cast through a Python float would round.
  const auto array = py::array_t<long double, py::array::forcecast>::ensure(value);
  if (!array || array.size() != 1) {
    throw py::type_error("hex_text takes one number, not " + TypeName(value));
  }
  const long double v = *array.data();
  char buffer[64];
  std::snprintf(buffer, sizeof buffer, "%La", v);
  return buffer;
}

}  // namespace
}  // namespace quorvane::python

PYBIND11_MODULE(_core, m) {
  using namespace quorvane;
  using namespace quorvane::python;
  m.doc() = "Quorvane's runs: the three-body simulation in exact 80-bit arithmetic.";
  m.attr("__version__") = QUORVANE_VERSION;

  py::class_<Trajectory>(m, "Trajectory",
                         "The kept steps of a run: step 0, every Nth step and the last complete "
                         "step, each once and in order.")
      .def_readonly("steps", &Trajectory::steps, "The step of each row (int64).")
      .def_readonly("clock", &Trajectory::clock, "The clock t of each row (longdouble).")
      .def_readonly("positions", &Trajectory::positions,
                    "Positions, shape (rows, 3, 3): row, body, axis (x, y, z).")
      .def_readonly("velocities", &Trajectory::velocities,
                    "Velocities as positions, or None unless with_velocities was asked for.");

  py::class_<RunResult>(m, "Run", "What one run produced.")
      .def_property_readonly(
          "outcome",
          [](const RunResult& r) {
            return r.record.outcome == RunOutcome::Collided ? "collided" : "finished";
          },
          "\"finished\" or \"collided\".")
      .def_property_readonly(
          "steps", [](const RunResult& r) { return r.record.trace.steps; },
          "Every step begun, the colliding one included.")
      .def_property_readonly(
          "clock",
          [](const RunResult& r) {
            py::array_t<long double> clock(std::vector<py::ssize_t>{});
            StoreLongDouble(r.record.trace.clock, clock.mutable_data());
            return py::object(clock[py::tuple()]);
          },
          "The simulation clock at the end (numpy.longdouble).")
      .def_readonly("seed", &RunResult::seed,
                    "The seed the initial state was drawn with; None for a given state.")
      .def_property_readonly(
          "constant", [](const RunResult& r) { return r.constant_input; },
          "The constant's text, as given.")
      .def_property_readonly(
          "initial", [](const RunResult& r) { return SystemArray(r.record.initial); },
          "The initial state, shape (3, 6): x, y, z, vx, vy, vz of bodies 1 to 3.")
      .def_property_readonly(
          "final",
          [](const RunResult& r) -> py::object {
            if (r.record.outcome == RunOutcome::Collided) {
              return py::none();
            }
            return SystemArray(r.record.final);
          },
          "The final state as initial, or None after a collision.")
      .def_property_readonly(
          "collision",
          [](const RunResult& r) -> py::object {
            if (r.record.outcome != RunOutcome::Collided || !r.record.trace.collision) {
              return py::none();
            }
            const Collision& c = *r.record.trace.collision;
            py::dict collision;
            collision["step"] = r.record.trace.steps;
            const auto [i, j] = PairBodies(c.pair);
            collision["axis"] = AxisName(c.axis);
            collision["pair"] = py::make_tuple(i, j);
            return collision;
          },
          "{\"step\": N, \"axis\": \"x\"|\"y\"|\"z\", \"pair\": (i, j)} after a collision, "
          "else None.")
      .def_readonly("trajectory", &RunResult::trajectory,
                    "The kept steps (a Trajectory) when the run was given every=N, else None.")
      .def(
          "report",
          [](const RunResult& r, const py::object& separator) {
            if (!py::isinstance<py::str>(separator)) {
              throw py::type_error("separator must be a str, not " + TypeName(separator));
            }
            std::variant<char16_t, std::string> character =
                runs::ReadDecimalSeparator(separator.cast<std::string>());
            if (const std::string* problem = std::get_if<std::string>(&character)) {
              throw py::value_error("--decimal-separator: " + *problem);
            }
            LinePane pane;
            WriteReport(pane, r.record, std::get<char16_t>(character));
            return pane.lines();
          },
          py::arg("separator") = ".",
          "The output pane's lines: 33 for a finished run, 16 for a collided one.")
      .def(
          "to_json",
          [](const RunResult& r) { return runs::RunJson(r.constant_input, r.seed, r.record); },
          "The run as `quorvane-cli --format json` prints it, byte for byte, without the final "
          "line break.")
      .def("__repr__", [](const RunResult& r) {
        return "<quorvane.Run " +
               std::string(r.record.outcome == RunOutcome::Collided ? "collided" : "finished") +
               " after " + std::to_string(r.record.trace.steps) + " steps" +
               (r.seed ? ", seed " + std::to_string(*r.seed) : std::string()) + ">";
      });

  m.def("run", &Run, py::arg("constant") = "9.8", py::arg("end_time") = 1, py::kw_only(),
        py::arg("seed") = py::none(), py::arg("state") = py::none(), py::arg("every") = py::none(),
        py::arg("with_velocities") = false,
        R"(One run, exactly as quorvane-cli runs it.

constant: the gravitational constant as text ("9.8"), admitted from 0 to 20.
end_time: 1 to 10; each unit is 1000 steps of 0.001.
seed: 0 to 4294967295; the initial state is drawn from it (from the clock
    when neither seed nor state is given; the result's seed repeats it).
state: the initial state, a (3, 6) array (longdouble, float or int) of
    x, y, z, vx, vy, vz for bodies 1 to 3, or the text of a state file.
every: keep every Nth step in the result's trajectory.
with_velocities: keep the velocities in the trajectory too.

Refused input raises ValueError (TypeError for a wrong type) with the command
line's message; nothing is run then.)");

  m.def("ensemble", &Ensemble, py::arg("seeds"), py::arg("constant") = "9.8",
        py::arg("end_time") = 1, py::arg("jobs") = py::none(),
        R"(Many runs, one per seed, on `jobs` threads (default: the machine's cores).

Each run is exactly run(constant, end_time, seed=s). Returns a dict of equal-length
numpy arrays in the order of `seeds`, which pandas.DataFrame takes as it is:
seed, outcome ("finished"/"collided"), steps, x1, y1, z1, x2, ..., z3 (final
positions as longdouble, NaN after a collision), collision_step (-1 when none),
collision_axis ("" when none), collision_i and collision_j (the pair, 0 when none).
The numbers do not depend on `jobs`. The threads run without the GIL;
Ctrl+C (KeyboardInterrupt) stops them within about 50 ms.)");

  m.def(
      "checked_seeds",
      [](const py::object& seeds) {
        const std::vector<std::uint32_t> list = SeedList(seeds);
        py::array_t<std::uint32_t> array(static_cast<py::ssize_t>(list.size()));
        std::copy(list.begin(), list.end(), array.mutable_data());
        return array;
      },
      py::arg("seeds"),
      "The seeds as a uint32 array, refused as ensemble() refuses them (TypeError, ValueError).");

  m.def("hex_text", &HexOf, py::arg("value"),
        "The exact value of a longdouble as hex-float text (\"0x9.ccccccccccccccdp+0\"), as the "
        "JSON's \"hex\" fields hold it.");
}
