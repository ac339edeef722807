// Simulation: a run under way, advanced by steps or to an end time, looked
// at between, saved as the command line's checkpoint and loaded back.
#include <pybind11/numpy.h>
#include <pybind11/pybind11.h>
#include <pybind11/stl.h>

#include <cstdint>
#include <optional>
#include <string>

#include "python/bindings.h"
#include "python/conversions.h"
#include "python/file_writing.h"
#include "python/stepping.h"
#include "runs/ensemble.h"
#include "runs/run_limits.h"
#include "runs/run_start.h"
#include "runs/state_file.h"
#include "runs/utf.h"
#include "simulation/real_text.h"

namespace quorvane::python {
namespace {

// A run under way as Python sees it. It holds the admitted constant, the seed its initial state
// was drawn with (none for a given or loaded state) and the run state, and every property,
// checkpoint and pickle reads that state.
class Simulation {
 public:
  // RunStateText writes this text into checkpoint(), save() and pickles, so Load can take the
  // constant from the file.
  Simulation(Constant constant, std::optional<std::uint32_t> seed, runs::RunState state)
      : constant_(std::move(constant)), seed_(seed), state_(std::move(state)) {
    // Its checkpoints name the constant, for the command line and for load().
    state_.constant = constant_.input;
  }

  const Constant& constant() const { return constant_; }
  const std::optional<std::uint32_t>& seed() const { return seed_; }
  const runs::RunState& state() const { return state_; }

  // Takes up to `most_steps` steps while the clock is below `end_clock`.
  void Advance(Extended end_clock, std::int64_t most_steps) {
    // busy_ is true only while the stepping runs with the GIL released, so another Python thread
    // calling in then is refused rather than stepping the same state. Copy gives a Simulation that
    // can be advanced alongside.
    if (busy_) {
      throw std::runtime_error("the Simulation is being advanced on another thread");
    }
    // The stepping works on copies without the GIL; between two pieces, and
    // at the end, the copies are written back, so that the Simulation always
    // stands where a whole number of steps left it, an interrupted or
    // overflowed advance included.
    busy_ = true;
    // The stepping moves this copy while other threads may read state_. The piece callback runs
    // with the GIL held and copies it back, so readers only ever see the run between whole pieces.
    runs::RunState moving = state_;
    std::optional<RunOutcome> outcome;
    {
      const py::gil_scoped_release release;
      outcome =
          runs::AdvanceInPieces(moving.system, constant_.value, end_clock, most_steps, moving.trace,
                                SignalPieces([this, &moving] { state_ = moving; }));
    }
    // The final write-back covers steps taken after the last callback, and it also runs on a stop
    // or an overflow because it comes before the throw.
    state_ = moving;
    busy_ = false;
    // This comes after state_ is set and busy_ is cleared. It raises the signal's exception when
    // the stepping stopped, or OverflowError naming the step after moving.trace.steps. A collision
    // needs no exception, because the trace holds it.
    ThrowIfNotStepped(outcome, moving.trace.steps);
  }

  // A copy that is not being advanced.
  Simulation Copy() const { return Simulation(constant_, seed_, state_); }

 private:
  Constant constant_;
  std::optional<std::uint32_t> seed_;
  runs::RunState state_;
  bool busy_ = false;
};

// Backs Simulation(constant, *, seed, state). Without a state, it draws the initial state from the
// given seed, or from runs::ClockSeed when none is given, and keeps that seed. With a state, it
// takes the constant that ConstantForState yields for that state and records no seed.
Simulation MakeSimulation(const py::object& constant, const py::object& seed,
                          const py::object& state) {
  // Both together are refused, since a given state is not drawn from a seed.
  if (!seed.is_none() && !state.is_none()) {
    throw py::value_error("seed and state cannot be used together");
  }
  if (state.is_none()) {
    const std::uint32_t drawn = seed.is_none() ? runs::ClockSeed() : Seed(seed);
    Constant admitted = AdmittedConstant(constant);
    // Only the system is drawn. The state's other members start empty, and the constructor then
    // fills in the constant's text.
    return Simulation(std::move(admitted), drawn, {runs::DrawInitialState(drawn), {}, {}});
  }
  runs::RunState start = ReadState(state, "state");
  // "state" is the name the reading and checking use in their messages.
  Constant admitted = ConstantForState(constant, start, "state");
  return Simulation(std::move(admitted), std::nullopt, std::move(start));
}

// The refusal of a rule of the stepping's, when the run standing at `trace`
// breaks it: RuntimeError after a collision, else ValueError.
void Refuse(const std::optional<runs::StartError>& error) {
  if (!error) {
    return;
  }
  // Only a collided run raises RuntimeError here. Every other broken rule goes through
  // StartRefusal.
  if (error->rule == runs::StartError::Rule::kCollided) {
    throw std::runtime_error(runs::StartErrorText(*error, kParameterNames, {}));
  }
  throw StartRefusal(*error);
}

// The constant is quoted, then comes the seed or "given state", then the collision text once
// collided, else the step and shortest clock. An example: "<quorvane.Simulation constant ..., seed
// 7, step 120, clock ...>".
std::string Repr(const Simulation& s) {
  const RunTrace& trace = s.state().trace;
  return "<quorvane.Simulation constant " + runs::QuoteForMessage(s.constant().input) +
         (s.seed() ? ", seed " + std::to_string(*s.seed()) : std::string(", given state")) +
         (trace.collision
              ? ", " + CollisionText(s.state().trace)
              : ", step " + std::to_string(trace.steps) + ", clock " + ShortestText(trace.clock)) +
         ">";
}

// Simulations are equal when they hold the same bits, as runs are: the
// constant's value (not its text), the seed and where the run stands.
bool operator==(const Simulation& a, const Simulation& b) {
  // Seeds compare as optionals, so a seeded Simulation never equals a given or loaded one, even at
  // the same bits. busy_ is not compared.
  return SameBits(a.constant().value, b.constant().value) && a.seed() == b.seed() &&
         SameBits(a.state().system, b.state().system) && SameBits(a.state().trace, b.state().trace);
}

// Reads the file's bytes and parses them as a run state, with the file's name in the messages. It
// needs a constant from the caller only when the file names none.
Simulation Load(const py::object& path, const py::object& constant) {
  const StateFileBytes file = ReadStateFileBytes(path);
  runs::RunState state = ReadState(file.bytes, file.name);
  // Checked before ConstantForState, so the message tells the caller to pass the constant.
  if (constant.is_none() && !state.constant) {
    throw py::value_error(file.name + ": the file names no constant; give load() the constant");
  }
  Constant admitted = ConstantForState(constant, state, file.name);
  return Simulation(std::move(admitted), std::nullopt, std::move(state));
}

// Writes the checkpoint as the command line writes --save: a failed save
// leaves the file that was there.
void Save(const Simulation& s, const py::object& path) {
  // Writes the same text checkpoint() returns, so Load or --state reads back the same state, with
  // no seed.
  WriteFile(path, runs::RunStateText(s.state()));
}

}  // namespace

void BindSimulation(py::module_& m) {
  // This is static because py::class_ keeps the c_str() pointer, which must outlive this function.
  static const std::string doc =
      std::string(R"(A run under way: advanced by steps or to an end time, looked at between,
copied, pickled, saved and loaded exactly.

Simulation(constant=None, *, seed=None, state=None) starts where run() would
(same constant, seed and state arguments; a state may be a checkpoint's
text, from whose clock and step it goes on with its constant). Advancing in pieces gives the
same bits as one run: Simulation(c, seed=s) advanced to end time E in any
steps is run(c, E, seed=s), bit for bit. Ctrl+C stops an advance where a
whole number of steps left it (KeyboardInterrupt). After a collision it
refuses to advance (RuntimeError) but can still be looked at, saved and
loaded. An advance whose arithmetic would overflow raises OverflowError
naming the step, the Simulation standing at the step before.

)") + kModelDoc;
  py::class_<Simulation>(m, "Simulation", doc.c_str())
      .def(py::init(&MakeSimulation), py::arg("constant") = py::none(), py::kw_only(),
           py::arg("seed") = py::none(), py::arg("state") = py::none())
      .def(
          "advance",
          [](Simulation& s, const py::object& steps) {
            // Any count from 0 to INT64_MAX is read. CheckAdvance then refuses, before any
            // stepping, a count that would carry the step counter past its maximum.
            const std::int64_t n = WholeNumber(steps, "steps", 0, INT64_MAX);
            Refuse(runs::CheckAdvance(s.state().trace, n));
            // advance(0) still runs the checks, so it raises after a collision but steps nothing.
            if (n > 0) {
              // With an infinite end clock, only the step count bounds the stepping.
              s.Advance(ExtendedInfinity(), n);
            }
          },
          py::arg("steps"),
          "Takes `steps` more steps (0 or more), or fewer up to a collision. ValueError "
          "when the step count would pass 9223372036854775807; RuntimeError after a "
          "collision; OverflowError when the run's arithmetic overflows (the Simulation "
          "then stands at the step before).")
      .def(
          "advance_to",
          [](Simulation& s, const py::object& end_time) {
            const Extended end = EndClock(end_time);
            // Refuse raises ValueError for an end time passed before the last step, or
            // RuntimeError after a collision, before any stepping.
            Refuse(runs::CheckAdvanceTo(s.state().trace, end));
            // INT64_MAX steps leave the end clock as the bound that stops the stepping.
            s.Advance(end, INT64_MAX);
          },
          py::arg("end_time"),
          "Steps until the clock reaches `end_time`, as a run to that end time does, or up to "
          "a collision. `end_time` is any clock above 0 and at most 2147483647, whole or not: "
          "an int, a str (\"2.5\", or hex-float text for an exact value), a decimal.Decimal, a "
          "float (read as its shortest repr) or a numpy.longdouble (its exact value). Nothing "
          "happens when the run stands at that end time's step already, the first whose clock "
          "reached it (a new simulation takes at least one step). ValueError when the run "
          "passed `end_time` before its last step; RuntimeError after a collision; "
          "OverflowError as advance().")
      .def_property_readonly(
          "clock", [](const Simulation& s) { return LongDoubleScalar(s.state().trace.clock); },
          "The clock t (numpy.longdouble).")
      .def_property_readonly(
          "step", [](const Simulation& s) { return s.state().trace.steps; },
          "The steps taken since the run started (the colliding one included).")
      .def_property_readonly(
          "positions", [](const Simulation& s) { return BodyValues(s.state().system, 0); },
          "A (3, 3) longdouble array of the positions: body, axis (x, y, z). After a collision "
          "the axes up to the colliding one have moved in the colliding step.")
      .def_property_readonly(
          "velocities", [](const Simulation& s) { return BodyValues(s.state().system, 3); },
          "A (3, 3) longdouble array of the velocities, as positions.")
      .def_property_readonly(
          "outcome",
          [](const Simulation& s) { return s.state().trace.collision ? "collided" : "finished"; },
          "\"collided\" once a collision stopped the run, else \"finished\".")
      .def_property_readonly(
          "collision", [](const Simulation& s) { return CollisionObject(s.state().trace); },
          "{\"step\": N, \"axis\": \"x\"|\"y\"|\"z\", \"pair\": (i, j)} after a collision, "
          "else None.")
      .def_property_readonly(
          "constant", [](const Simulation& s) { return s.constant().input; },
          "The constant's text, as given (a float as its repr).")
      .def_property_readonly(
          "seed", [](const Simulation& s) { return s.seed(); },
          "The seed the initial state was drawn with; None for a given or loaded state.")
      .def(
          "checkpoint", [](const Simulation& s) { return runs::RunStateText(s.state()); },
          "Where the run stands as a checkpoint's text, every value exact: what save() "
          "writes and quorvane-cli --save writes; run(state=...) and Simulation(state=...) "
          "go on from it.")
      .def("save", &Save, py::arg("path"),
           "Writes checkpoint() to the file at `path` (a str, bytes or os.PathLike), for "
           "Simulation.load() or quorvane-cli --state, as quorvane-cli --save writes it: a "
           "new file beside it, renamed over it in one step (keeping its mode, owner and "
           "extended attributes), so that a failed save leaves the file that was there; "
           "written in place when it has other hard links, or is a FIFO, a device or a "
           "descriptor (/dev/stdout: at standard output's position). A file that may not "
           "be written, a folder and a name ending in '/' are refused (OSError naming "
           "`path`). The checkpoint names the constant.")
      .def_static("load", &Load, py::arg("path"), py::arg("constant") = py::none(),
                  "The Simulation that goes on from the checkpoint (or state file) at `path`, "
                  "with the constant the checkpoint names; `constant` is needed for a file "
                  "that names none, and must equal the one it names. `path` is a str, bytes or "
                  "os.PathLike (TypeError for a descriptor, which is left alone). ValueError "
                  "naming PATH:LINE for what the file holds wrongly; OSError when it cannot be "
                  "read.")
      .def(
          "copy", [](const Simulation& s) { return s.Copy(); }, "An independent copy.")
      .def("__copy__", [](const Simulation& s) { return s.Copy(); })
      .def(
          "__deepcopy__", [](const Simulation& s, const py::object&) { return s.Copy(); },
          py::arg("memo"))
      .def(
          "__eq__", [](const Simulation& a, const Simulation& b) { return a == b; },
          py::is_operator())
      .def("__repr__", &Repr)
      .def(py::pickle(
          [](const Simulation& s) {
            // Pickles the constant's text, the seed and the exact checkpoint text, so unpickling
            // rebuilds the same bits.
            return py::make_tuple(s.constant().input, s.seed(), runs::RunStateText(s.state()));
          },
          [](const py::tuple& t) {
            // Unlike the constructor, this takes a seed and a state together, restoring a seeded
            // Simulation's seed. The constant goes through AdmittedConstant, and the constructor
            // rewrites the state's constant text from it.
            return Simulation(AdmittedConstant(t[0]), t[1].cast<std::optional<std::uint32_t>>(),
                              ReadState(t[2], "state"));
          }));
}

}  // namespace quorvane::python
