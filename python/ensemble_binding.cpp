// ensemble(): many runs on threads, from seeds or from given states, with
// one constant for all or one per run, as columns of numpy arrays.
#include <pybind11/numpy.h>
#include <pybind11/pybind11.h>

#include <algorithm>
#include <array>
#include <atomic>
#include <cstdint>
#include <limits>
#include <optional>
#include <string>
#include <vector>

#include "python/bindings.h"
#include "python/conversions.h"
#include "runs/ensemble.h"
#include "runs/run_limits.h"

namespace quorvane::python {
namespace {

// How messages name the state of run `run`: "states[3]".
std::string StateName(std::size_t run) { return "states[" + std::to_string(run) + "]"; }

std::vector<std::uint32_t> SeedList(const py::object& seeds) {
  // A str is iterable, but its characters are not seeds, so it is refused as a whole, as is
  // anything without __iter__.
  if (py::isinstance<py::str>(seeds) || !py::hasattr(seeds, "__iter__")) {
    throw py::type_error("seeds must be an iterable of ints, not " + TypeName(seeds));
  }
  // A multi-dimensional array would iterate by rows, so it is refused with its shape before any
  // row reaches Seed.
  if (py::isinstance<py::array>(seeds) && py::reinterpret_borrow<py::array>(seeds).ndim() != 1) {
    throw py::value_error("seeds must be one-dimensional, not of the shape " +
                          ShapeText(py::reinterpret_borrow<py::array>(seeds)));
  }
  std::vector<std::uint32_t> list;
  // Each element goes through Seed, so the first bad one raises its error; an empty iterable gives
  // an empty list.
  for (const py::handle seed : seeds) {
    list.push_back(Seed(seed));
  }
  return list;
}

// The runs of an ensemble: seeds whose initial states are drawn, or given
// states, each with its constant.
struct Batch {
  // Only one of `seeds` and `starts` is filled, and from_seeds says which; size() and
  // constant_text() read from that one.
  std::vector<std::uint32_t> seeds;    // when drawn from seeds
  std::vector<runs::RunStart> starts;  // when given states, each with its constant
  bool from_seeds = true;
  // Used only for seeds. A single entry serves every run; otherwise entry k belongs to run k.
  std::vector<Constant> constants;  // for seeds: one for all runs, or one per run
  std::int32_t end_time = 1;

  std::size_t size() const { return from_seeds ? seeds.size() : starts.size(); }
  const Constant& constant(std::size_t run) const {
    // With one constant every run reads entry 0, so `run` is used as an index only when there is
    // one entry per run.
    return constants.size() == 1 ? constants[0] : constants[run];
  }
  std::string constant_text(std::size_t run) const {
    // A run from a state takes the text that StartFromState chose, which may be the checkpoint's
    // own constant.
    return from_seeds ? constant(run).input : starts[run].constant.text;
  }
};

std::vector<runs::RunState> StateList(const py::object& states) {
  // str and bytes are iterable, but each is one state's text, so they are refused as a whole
  // rather than read per character.
  if (py::isinstance<py::str>(states) || py::isinstance<py::bytes>(states) ||
      !py::hasattr(states, "__iter__")) {
    throw py::type_error(
        "states must be an (n, 3, 6) array or a sequence of states (arrays, texts or paths), "
        "not " +
        TypeName(states));
  }
  if (py::isinstance<py::array>(states)) {
    const auto array = py::reinterpret_borrow<py::array>(states);
    // An (n, 3, 6) array iterates as n arrays of shape (3, 6), each of which ReadState accepts.
    if (array.ndim() != 3 || array.shape(1) != 3 || array.shape(2) != 6) {
      throw py::value_error("states must have the shape (n, 3, 6), not " + ShapeText(array));
    }
  }
  std::vector<runs::RunState> list;
  for (const py::handle state : states) {
    // list.size() is read before push_back, so the n-th state is named "states[n]", counting from
    // 0.
    list.push_back(ReadStartingState(state, StateName(list.size())));
  }
  return list;
}

// The texts of the constant argument: one for all runs, or one per run (None
// where the run takes its checkpoint's or the default).
std::vector<std::optional<std::string>> ConstantTexts(const py::object& constant,
                                                      std::size_t runs) {
  std::vector<std::optional<std::string>> texts;
  // A single constant yields one text shared by all runs, so the count check below applies only to
  // a sequence.
  if (IsOneConstant(constant)) {
    texts.push_back(ConstantText(constant));
  } else if (py::hasattr(constant, "__iter__") && !py::isinstance<py::bytes>(constant)) {
    for (const py::handle one : constant) {
      texts.push_back(ConstantText(one));
    }
    // Three constants for five runs is refused; an empty sequence passes only when there are no
    // runs.
    if (texts.size() != runs) {
      throw py::value_error("constant: " + std::to_string(texts.size()) + " constants for " +
                            std::to_string(runs) + " runs; give one for all runs or one for each");
    }
  } else {
    ConstantText(constant);  // the TypeError of a wrong type
  }
  return texts;
}

Batch ReadBatch(const py::object& seeds, const py::object& states, const py::object& constant,
                const py::object& end_time) {
  // Giving both is checked before giving neither, so passing both raises ValueError, not
  // TypeError.
  if (!seeds.is_none() && !states.is_none()) {
    throw py::value_error("seeds and states cannot be used together");
  }
  if (seeds.is_none() && states.is_none()) {
    throw py::type_error("ensemble() needs seeds or states");
  }
  Batch batch;
  batch.from_seeds = !seeds.is_none();
  std::vector<runs::RunState> given;
  if (batch.from_seeds) {
    batch.seeds = SeedList(seeds);
  } else {
    given = StateList(states);
  }
  // The larger end-time bound applies to runs from states, since a checkpoint may go on from a
  // clock past 10.
  batch.end_time = EndTime(end_time, !batch.from_seeds);
  const std::size_t runs = batch.from_seeds ? batch.seeds.size() : given.size();
  // The constants are read after the runs because a sequence's length is checked against the run
  // count.
  const std::vector<std::optional<std::string>> texts = ConstantTexts(constant, runs);
  const auto text = [&texts](std::size_t run) { return texts.size() == 1 ? texts[0] : texts[run]; };
  if (batch.from_seeds) {
    // Each text is admitted on its own, so `constants` ends up with one entry, or one per seed.
    for (std::size_t run = 0; run < texts.size(); ++run) {
      batch.constants.push_back(AdmittedConstantText(texts[run]));
    }
    return batch;
  }
  // A checkpoint that has reached the end time is delivered as it stands.
  for (std::size_t run = 0; run < given.size(); ++run) {
    // The run's constant text is checked against the checkpoint's own there, and a refusal names
    // the run as "states[n]".
    std::variant<runs::RunStart, runs::StartError> start = runs::StartFromState(
        given[run], batch.end_time, text(run), runs::StandingCheckpoint::kDelivered);
    if (const runs::StartError* error = std::get_if<runs::StartError>(&start)) {
      throw StartRefusal(*error, StateName(run));
    }
    batch.starts.push_back(std::get<runs::RunStart>(std::move(start)));
  }
  return batch;
}

// The batch's runs, handed out in order.
class BatchSource final : public runs::EnsembleSource {
 public:
  explicit BatchSource(const Batch& batch) : batch_(batch) {}
  // Hands out runs in batch order through the next_ counter and returns nullopt once every run has
  // been given out.
  std::optional<runs::EnsembleStart> Next() override {
    if (next_ == batch_.size()) {
      return std::nullopt;
    }
    const std::size_t run = next_++;
    if (batch_.from_seeds) {
      const std::uint32_t seed = batch_.seeds[run];
      const Constant& constant = batch_.constant(run);
      return runs::EnsembleStart{
          seed, constant.value, runs::DrawInitialState(seed), {}, constant.input};
    }
    const runs::RunStart& start = batch_.starts[run];
    // A run from a state carries seed 0 and its starting position; the seed column is not created
    // for such batches.
    return runs::EnsembleStart{0, start.constant.value, start.initial, start.start,
                               start.constant.text};
  }

 private:
  // The source holds a reference, so the Batch must outlive it, as it does in Ensemble.
  const Batch& batch_;
  std::size_t next_ = 0;
};

constexpr const char* kValueNames[6] = {"x", "y", "z", "vx", "vy", "vz"};

// The ensemble's columns, filled as the runs arrive. Fill() touches only the
// arrays' memory, through pointers taken beforehand, so that it runs
// without the GIL.
class Columns {
 public:
  explicit Columns(std::size_t rows) : rows_(static_cast<py::ssize_t>(rows)) {}

  template <class T>
  T* Add(const std::string& name) {
    // Each column is a 1-D array of `rows` elements. Keeping the array in arrays_ keeps its
    // memory, and so the returned pointer, alive after the GIL is released.
    py::array_t<T> column(rows_);
    T* const data = column.mutable_data();
    names_.push_back(name);
    arrays_.push_back(std::move(column));
    return data;
  }

  py::dict Dict() const {
    py::dict columns;
    for (std::size_t i = 0; i < names_.size(); ++i) {
      // Columns come out in the order they were added.
      columns[py::str(names_[i])] = arrays_[i];
    }
    return columns;
  }

  // Replaces the column `name` by `array`, keeping its place.
  void Replace(const std::string& name, py::object array) {
    // `name` must have been added before; otherwise the index equals the array count.
    const auto at = std::find(names_.begin(), names_.end(), name) - names_.begin();
    arrays_[static_cast<std::size_t>(at)] = std::move(array);
  }

 private:
  py::ssize_t rows_;
  std::vector<std::string> names_;
  std::vector<py::object> arrays_;
};

// The values of the runs, column by column: the final state's (NaN after a
// collision), the initial state's and where each run started.
struct ColumnPointers {
  // Stays null for a batch from states, and Fill skips it then.
  std::uint32_t* seed = nullptr;
  std::uint8_t* outcome = nullptr;
  std::int64_t* steps = nullptr;
  long double* clock = nullptr;
  std::array<long double*, 18> final{};  // x1, y1, z1, x2, ..., then vx1, ..., vz3
  std::int64_t* collision_step = nullptr;
  std::int8_t* collision_axis = nullptr;  // -1 when none
  std::int8_t* collision_i = nullptr;
  std::int8_t* collision_j = nullptr;
  std::int64_t* overflow_step = nullptr;  // -1 when none
  std::array<long double*, 18> initial{};
  std::int64_t* start_step = nullptr;
  long double* start_clock = nullptr;
};

ColumnPointers AddColumns(Columns& columns, bool from_seeds) {
  ColumnPointers p;
  if (from_seeds) {
    p.seed = columns.Add<std::uint32_t>("seed");
  }
  // A placeholder column holds the constant's place in the column order; its pointer is dropped,
  // and the real texts replace it after the runs.
  columns.Add<std::uint8_t>("constant");             // replaced by the texts
  p.outcome = columns.Add<std::uint8_t>("outcome");  // replaced by the names
  p.steps = columns.Add<std::int64_t>("steps");
  p.clock = columns.Add<long double>("clock");
  const auto add_system = [&columns](std::array<long double*, 18>& out, const std::string& prefix) {
    for (int value = 0; value < 6; value += 3) {
      for (int body = 0; body < 3; ++body) {
        for (int axis = 0; axis < 3; ++axis) {
          // `value` is 0 for positions and 3 for velocities. For example, value 3, body 1 and axis
          // 2 gives index 14, named "vz2"; StoreSystem computes the same index for vz of body 1.
          out[3 * (body + value) + axis] = columns.Add<long double>(
              prefix + kValueNames[value + axis] + std::to_string(body + 1));
        }
      }
    }
  };
  add_system(p.final, "");
  p.collision_step = columns.Add<std::int64_t>("collision_step");
  p.collision_axis = columns.Add<std::int8_t>("collision_axis");
  p.collision_i = columns.Add<std::int8_t>("collision_i");
  p.collision_j = columns.Add<std::int8_t>("collision_j");
  p.overflow_step = columns.Add<std::int64_t>("overflow_step");
  add_system(p.initial, "initial_");
  p.start_step = columns.Add<std::int64_t>("start_step");
  p.start_clock = columns.Add<long double>("start_clock");
  return p;
}

void StoreSystem(const std::array<long double*, 18>& out, std::size_t row, const BodySystem& system,
                 bool unknown) {
  for (int body = 0; body < 3; ++body) {
    const BodyState& b = system.bodies[body];
    const Extended values[6] = {b.x, b.y, b.z, b.vx, b.vy, b.vz};
    for (int i = 0; i < 6; ++i) {
      // With `unknown` set, every slot gets a quiet NaN, whatever the system holds.
      StoreLongDouble(unknown ? std::numeric_limits<Extended>::quiet_NaN() : values[i],
                      out[9 * (i / 3) + 3 * body + i % 3] + row);
    }
  }
}

void Fill(const ColumnPointers& p, const runs::EnsembleRun& run) {
  // Runs may finish out of order on several threads. Each writes only the row of its own index, so
  // the rows follow the batch's order.
  const auto row = static_cast<std::size_t>(run.index);
  const bool collided = run.outcome == RunOutcome::Collided;
  if (p.seed != nullptr) {
    p.seed[row] = run.seed;
  }
  p.outcome[row] = static_cast<std::uint8_t>(run.outcome);
  p.steps[row] = run.steps;
  StoreLongDouble(run.clock, p.clock + row);
  // The final state is known only for a finished run, so a collided or overflowed run gets NaN
  // there.
  StoreSystem(p.final, row, run.final, run.outcome != RunOutcome::Finished);
  p.collision_step[row] = collided ? run.steps : -1;
  p.collision_axis[row] = static_cast<std::int8_t>(collided ? run.collision->axis : -1);
  // Without a collision the pair is stored as 0, 0.
  const std::array<int, 2> pair = collided ? PairBodies(run.collision->pair) : std::array{0, 0};
  p.collision_i[row] = static_cast<std::int8_t>(pair[0]);
  p.collision_j[row] = static_cast<std::int8_t>(pair[1]);
  // `steps` counts the steps completed before the overflow, so the overflowing step is the next
  // one; steps 41 gives 42.
  p.overflow_step[row] = run.outcome == RunOutcome::Overflowed ? run.steps + 1 : -1;
  StoreSystem(p.initial, row, run.initial, false);
  p.start_step[row] = run.start.steps;
  StoreLongDouble(run.start.clock, p.start_clock + row);
}

unsigned JobCount(const py::object& jobs) {
  // None takes the library's default job count; otherwise 1 to kMaxJobs is accepted.
  return jobs.is_none() ? runs::DefaultJobs()
                        : static_cast<unsigned>(WholeNumber(jobs, "jobs", 1, runs::kMaxJobs));
}

// The columns of an ensemble, one row per run in the batch's order.
py::dict Ensemble(const py::object& seeds, const py::object& constant, const py::object& end_time,
                  const py::object& jobs, const py::object& states) {
  // Every argument is checked before any column is allocated or any thread starts, so a refusal
  // costs nothing.
  const Batch batch = ReadBatch(seeds, states, constant, end_time);
  const unsigned job_count = JobCount(jobs);

  Columns columns(batch.size());
  const ColumnPointers pointers = AddColumns(columns, batch.from_seeds);

  // The runs go on without the GIL; about twenty times a second this thread
  // takes it back to let Python see a signal (Ctrl+C's KeyboardInterrupt),
  // which stops the ensemble.
  std::atomic<int> stop{0};
  runs::EnsembleControl control;
  control.stop = &stop;
  control.progress = [&stop](std::uint64_t /*done*/, std::uint64_t /*collided*/) {
    const py::gil_scoped_acquire acquire;
    // PyErr_CheckSignals runs Python's signal handlers, and a KeyboardInterrupt leaves its
    // exception set and returns nonzero.
    if (PyErr_CheckSignals() != 0) {
      stop.store(1);
    }
  };
  BatchSource source(batch);
  {
    // The GIL is released only around RunEnsemble; Fill writes only through pointers taken
    // beforehand, and the progress callback takes the GIL back itself.
    const py::gil_scoped_release release;
    runs::RunEnsemble(source, batch.end_time, job_count, control,
                      [&pointers](const runs::EnsembleRun& run) { Fill(pointers, run); });
  }
  if (stop.load() != 0) {
    // Rethrows the exception that PyErr_CheckSignals left set, so Python sees the
    // KeyboardInterrupt itself.
    throw py::error_already_set();
  }

  const py::module_ numpy = py::module_::import("numpy");
  py::object constant_column;
  if (batch.from_seeds && batch.constants.size() == 1) {
    // One shared constant becomes a one-element str array repeated for every row, instead of a
    // list of n texts.
    constant_column = numpy.attr("repeat")(
        numpy.attr("array")(py::make_tuple(batch.constants[0].input), py::arg("dtype") = "U"),
        batch.size());
  } else {
    py::list texts;
    for (std::size_t run = 0; run < batch.size(); ++run) {
      texts.append(batch.constant_text(run));
    }
    constant_column = numpy.attr("array")(texts, py::arg("dtype") = "U");
  }
  columns.Replace("constant", constant_column);
  py::dict result = columns.Dict();
  // Fancy indexing turns the uint8 outcome codes into names: a stored code k takes the name at
  // position k of this tuple.
  result["outcome"] = numpy.attr("array")(
      py::make_tuple(OutcomeName(RunOutcome::Finished), OutcomeName(RunOutcome::Collided),
                     OutcomeName(RunOutcome::Overflowed)),
      "U10")[result["outcome"]];
  // Adding 1 shifts the no-collision value -1 to index 0, the empty name, and axes 0 to 2 to the
  // three axis names; for example, -1 gives "" and axis 1 gives AxisName(1).
  result["collision_axis"] =
      numpy.attr("array")(py::make_tuple("", AxisName(0), AxisName(1), AxisName(2)),
                          "U1")[result["collision_axis"].attr("__add__")(1)];
  return result;
}

}  // namespace

void BindEnsemble(py::module_& m) {
  // Everything up to jobs may be positional; states is keyword-only.
  m.def("ensemble", &Ensemble, py::arg("seeds") = py::none(), py::arg("constant") = py::none(),
        py::arg("end_time") = 1, py::arg("jobs") = py::none(), py::kw_only(),
        py::arg("states") = py::none(),
        R"(Many runs on `jobs` threads (default: the machine's cores).

seeds: the runs' seeds; each run is exactly run(constant, end_time, seed=s).
states: instead of seeds, the runs' starts: an (n, 3, 6) array, or a
    sequence of what run(state=...) takes (arrays, state files' or
    checkpoints' texts); each run is exactly run(constant, end_time,
    state=s), a checkpoint going on from its clock (end_time may then go
    to 2147483647; an initial state among them is refused beyond 10), and
    one that has reached end_time delivered as it stands.
constant: one constant for all runs, or a sequence of one per run (each a
    str, int, float or decimal.Decimal, as run() takes it, or None: a
    checkpoint's own constant, else "9.8"). A checkpoint goes on only with
    its own constant: another value is refused.

Returns a dict of equal-length numpy arrays, one row per run in the order
given, which pandas.DataFrame takes as it is:
  seed (only for seeds), constant (the text), outcome ("finished",
  "collided", or "overflowed" when the run's arithmetic would overflow: a
  value beyond the extended format), steps, clock (longdouble, at the end;
  after an overflow, at the step before the one that overflowed);
  x1, y1, z1, x2, ..., z3 and vx1, ..., vz3: the final state (longdouble,
  NaN after a collision or an overflow);
  collision_step (-1 when none), collision_axis ("" when none),
  collision_i and collision_j (the pair, 0 when none);
  overflow_step: the step that overflowed (-1 when none);
  initial_x1, ..., initial_vz3: where each run started (longdouble);
  start_step, start_clock: the checkpoint's step and clock (0 for a new run).
About 650 bytes per run. The numbers do not depend on `jobs`. The threads
run without the GIL; Ctrl+C (KeyboardInterrupt) stops them within about 50
ms.)");

  m.def(
      "checked_seeds",
      [](const py::object& seeds) {
        // The same SeedList as ensemble(), so the same TypeError or ValueError is raised.
        const std::vector<std::uint32_t> list = SeedList(seeds);
        py::array_t<std::uint32_t> array(static_cast<py::ssize_t>(list.size()));
        std::copy(list.begin(), list.end(), array.mutable_data());
        return array;
      },
      py::arg("seeds"),
      "The seeds as a uint32 array, refused as ensemble() refuses them (TypeError, ValueError).");

  m.def(
      "checked_batch",
      [](const py::object& seeds, const py::object& constant, const py::object& end_time,
         const py::object& jobs, const py::object& states) {
        // The same ReadBatch and JobCount in the same order as ensemble(), so the same argument is
        // refused first; nothing is allocated or run.
        const std::size_t runs = ReadBatch(seeds, states, constant, end_time).size();
        JobCount(jobs);
        return runs;
      },
      py::arg("seeds") = py::none(), py::arg("constant") = py::none(), py::arg("end_time") = 1,
      py::arg("jobs") = py::none(), py::kw_only(), py::arg("states") = py::none(),
      "The number of runs of ensemble() with these arguments, refused as ensemble() refuses "
      "them (TypeError, ValueError); nothing is run.");
}

}  // namespace quorvane::python
