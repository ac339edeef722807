"""The quorvane module: exact runs as quorvane-cli makes them, and its refusals."""

import ast
import csv
import decimal
import importlib.metadata
import json
import os
import pathlib
import signal
import sys
import threading
import time

import numpy
import pytest

import quorvane

hex_text = quorvane.hex_text
VALUE_NAMES = ("x", "y", "z", "vx", "vy", "vz")


def hex_rows(array):
    return [[hex_text(v) for v in row] for row in array]


def state_text(bodies):
    return "".join(" ".join(body) + "\n" for body in bodies)


def test_longdouble_is_the_80_bit_format():
    assert numpy.finfo(numpy.longdouble).nmant == 63


# Whole runs computed independently: every value, the clock, the steps, the
# collision and the pane's lines, bit for bit; the state given as a state
# file's text and as the longdouble array that the first run returns.
def test_golden_runs(golden_runs):
    for golden in golden_runs:
        by_text = quorvane.run(golden["constant"], golden["end_time"],
                               state=state_text(golden["initial"]))
        by_array = quorvane.run(golden["constant"], golden["end_time"], state=by_text.initial)
        for result in (by_text, by_array):
            assert result.initial.dtype == numpy.longdouble
            assert hex_rows(result.initial) == golden["initial"]
            assert result.outcome == golden["outcome"]
            assert result.steps == golden["steps"]
            assert hex_text(result.clock) == golden["clock"]
            assert result.seed is None
            if golden["final"] is None:
                assert result.final is None
                collision = golden["collision"]
                assert result.collision == {"step": collision["step"], "axis": collision["axis"],
                                            "pair": tuple(collision["pair"])}
            else:
                assert hex_rows(result.final) == golden["final"]
                assert result.collision is None
            assert result.report() == golden["report"]


# The JSON object, byte for byte, over seeds at both ends of their range,
# constants at the ends of theirs, and a collided run from a state file.
@pytest.mark.parametrize("constant, end_time, seed", [
    ("9.8", 1, 0),
    ("20", 10, 42),
    ("-0", 3, 4294967295),
    ("0.5", 2, 123456789),
    # Hex-float constants: 9.8's value, the value below it, and -0.
    ("0x9.ccccccccccccccdp+0", 2, 5),
    ("0x9.cccccccccccccccp+0", 2, 5),
    ("-0x0p+0", 1, 3),
])
def test_json_as_the_command_line_prints_it(cli, constant, end_time, seed):
    expected = cli("--constant", constant, "--end-time", end_time, "--seed", seed,
                   "--format", "json")
    assert expected.returncode == 0
    result = quorvane.run(constant, end_time, seed=seed)
    assert result.to_json() == expected.stdout
    assert result.seed == seed


def test_collided_run_as_the_command_line_prints_it(cli, golden_runs, tmp_path):
    golden = next(g for g in golden_runs if g["outcome"] == "collided")
    state = tmp_path / "collided.state"
    state.write_text(state_text(golden["initial"]))
    expected = cli("--constant", golden["constant"], "--end-time", golden["end_time"],
                   "--state", state, "--format", "json")
    assert expected.returncode == 1
    result = quorvane.run(golden["constant"], golden["end_time"], state=state.read_text())
    assert result.to_json() == expected.stdout


# The report with another separator, as the command line writes it.
def test_report_with_a_separator(cli):
    expected = cli("--seed", 7, "--end-time", 2, "--decimal-separator", ",")
    assert quorvane.run(end_time=2, seed=7).report(separator=",") == \
        expected.stdout.splitlines()


# The trajectory keeps the rows of the command line's exact CSV: step 0,
# every Nth step and the last complete step (the one before a collision).
@pytest.mark.parametrize("source", ["seed", "collided"])
def test_trajectory_as_the_command_line_writes_it(cli, golden_runs, tmp_path, source):
    csv_path = tmp_path / "run.csv"
    if source == "seed":
        constant, end_time, every = "9.8", 1, 7
        args = ["--seed", 5]
        result = quorvane.run(constant, end_time, seed=5, every=every, with_velocities=True)
    else:
        golden = next(g for g in golden_runs if g["outcome"] == "collided")
        constant, end_time, every = golden["constant"], golden["end_time"], 50
        state = tmp_path / "collided.state"
        state.write_text(state_text(golden["initial"]))
        args = ["--state", state]
        result = quorvane.run(constant, end_time, state=state.read_text(), every=every,
                              with_velocities=True)
    cli("--constant", constant, "--end-time", end_time, *args, "--trajectory", csv_path,
        "--every", every, "--exact", "--with-velocities")
    with open(csv_path, newline="") as f:
        rows = list(csv.reader(f))[1:]
    trajectory = result.trajectory
    assert trajectory.steps.tolist() == [int(row[0]) for row in rows]
    for i, row in enumerate(rows):
        values = [hex_text(trajectory.clock[i])]
        values += [hex_text(v) for v in trajectory.positions[i].ravel()]
        values += [hex_text(v) for v in trajectory.velocities[i].ravel()]
        assert values == row[1:]
    assert quorvane.run(seed=5, every=3).trajectory.velocities is None
    assert quorvane.run(seed=5).trajectory is None


def ensemble_lines(columns):
    """The ensemble's rows in the command line's jsonl shape, values as hex."""
    lines = []
    for i, seed in enumerate(columns["seed"]):
        collided = columns["outcome"][i] == "collided"
        lines.append({
            "seed": int(seed),
            "outcome": str(columns["outcome"][i]),
            "steps": int(columns["steps"][i]),
            "final": None if collided else [
                {axis: hex_text(columns[f"{axis}{body}"][i]) for axis in "xyz"}
                for body in (1, 2, 3)],
            "collision": None if not collided else {
                "step": int(columns["collision_step"][i]),
                "axis": str(columns["collision_axis"][i]),
                "pair": [int(columns["collision_i"][i]), int(columns["collision_j"][i])]},
        })
    return lines


# The ensemble against the command line's jsonl, whatever the threads; seeds
# in any order come back in that order.
def test_ensemble_as_the_command_line_runs_it(cli):
    expected = cli("--seed", 4294967260, "--runs", 36, "--end-time", 2, "--constant", "19",
                   "--format", "jsonl")
    assert expected.returncode == 0
    cli_lines = []
    for line in expected.stdout.splitlines():
        run = json.loads(line)
        if run["final"] is not None:
            run["final"] = [{axis: body[axis]["hex"] for axis in "xyz"} for body in run["final"]]
        cli_lines.append(run)
    seeds = range(4294967260, 4294967296)
    one = quorvane.ensemble(seeds, "19", 2, jobs=1)
    three = quorvane.ensemble(seeds, "19", 2, jobs=3)
    assert ensemble_lines(one) == cli_lines
    assert one.keys() == three.keys()
    for name in one:
        assert one[name].tobytes() == three[name].tobytes(), name
    shuffled = [4294967295, 4294967260, 4294967270]
    assert ensemble_lines(quorvane.ensemble(shuffled, "19", 2)) == \
        [cli_lines[35], cli_lines[0], cli_lines[10]]


def clock_of(step):
    """The clock of a run at `step`, as its steps make it."""
    simulation = quorvane.Simulation(seed=1)
    simulation.advance(step)
    return hex_text(simulation.clock)


def checkpoint_text(step, clock=None, collision=None, constant=None):
    """A checkpoint of the bodies 1 2 3, 4 5 6, 7 8 9 at `step`, with the
    clock of that step unless told."""
    return (f"clock {clock or clock_of(step)}\nstep {step}\n"
            + (f"collision {collision}\n" if collision else "")
            + (f"constant {constant}\n" if constant else "")
            + "1 2 3 0 0 0\n4 5 6 0 0 0\n7 8 9 0 0 0\n")


# The clock of the last step a count holds (checked against the steps in the
# core's tests).
LAST_STEP_CLOCK = "0x8.03a50ea48287cc1p+50"


def as_cli(message):
    """The command line's words for a message that names run()'s parameters."""
    for name, option in (("end_time", "--end-time"), ("seed", "--seed")):
        if message.startswith(name + ":"):
            return option + message[len(name):]
    return message


# Refusals: the command line's message, naming run()'s parameters where it
# names its options, and checked against it where the command line has the
# same input; nothing run, the right exception type. (The
# command line words a refused constant with the same function,
# runs::AdmitConstantText; its own tests check that.)
BAD_RUNS = [
    ({"constant": "20.5"}, ValueError, "constant '20.5' refused: above 20 (数据错误!)",
     ["--constant", "20.5"]),
    ({"constant": "9,8"}, ValueError, "constant '9,8' refused: not a number (数据错误!)",
     ["--constant", "9,8"]),
    ({"constant": -0.5}, ValueError, "constant '-0.5' refused: below 0 (数据错误!)", None),
    ({"constant": 10**30}, ValueError,
     "constant '1000000000000000000000000000000' refused: above 20 (数据错误!)", None),
    ({"constant": float("nan")}, ValueError, "constant 'nan' refused: not a number (数据错误!)",
     None),
    ({"constant": "0x1.40000001p+4"}, ValueError,
     "constant '0x1.40000001p+4' refused: above 20 (数据错误!)", ["--constant", "0x1.40000001p+4"]),
    ({"constant": "0x9.g"}, ValueError, "constant '0x9.g' refused: not a number (数据错误!)",
     ["--constant", "0x9.g"]),
    ({"constant": numpy.longdouble(21)}, ValueError,
     "constant '0xa.8p+1' refused: above 20 (数据错误!)", None),
    ({"constant": numpy.longdouble("inf")}, ValueError,
     "constant 'inf' refused: not a number (数据错误!)", None),
    ({"constant": True}, TypeError, "constant must be a str such as \"9.8\", an int, a float, "
     "a decimal.Decimal or a numpy.longdouble, not bool", None),
    ({"constant": numpy.float32(9.8)}, TypeError, "not float32", None),
    ({"constant": "9.\ud800"}, ValueError, "constant: the text holds a lone surrogate "
     "(U+D800 at index 2), which is no character", None),
    ({"end_time": 0}, ValueError, "end_time: '0' is not a whole number from 1 to 10",
     ["--end-time", "0"]),
    ({"end_time": 11}, ValueError, "end_time: '11' is not a whole number from 1 to 10",
     ["--end-time", "11"]),
    ({"end_time": 2.0}, TypeError, "end_time must be an int, not float", None),
    ({"end_time": numpy.arange(2)}, TypeError, "end_time must be an int, not ndarray", None),
    ({"seed": -1}, ValueError, "seed: '-1' is not a whole number from 0 to 4294967295",
     ["--seed", "-1"]),
    ({"seed": 2**32}, ValueError,
     "seed: '4294967296' is not a whole number from 0 to 4294967295",
     ["--seed", "4294967296"]),
    ({"seed": 2**70}, ValueError,
     "seed: '1180591620717411303424' is not a whole number from 0 to 4294967295",
     ["--seed", "1180591620717411303424"]),
    ({"seed": "42"}, TypeError, "seed must be an int, not str", None),
    ({"seed": numpy.uint64(2**32)}, ValueError,
     "seed: '4294967296' is not a whole number from 0 to 4294967295", None),
    ({"seed": 1, "state": "0 0 0 0 0 0\n" * 3}, ValueError,
     "seed and state cannot be used together", None),
    ({"seed": 1, "every": 0}, ValueError,
     "every: '0' is not a whole number from 1 to 2147483647", None),
    ({"seed": 1, "with_velocities": True}, ValueError, "with_velocities needs every", None),
    ({"state": numpy.zeros((2, 6))}, ValueError, "not (2, 6)", None),
    ({"state": numpy.zeros(18)}, ValueError, "not (18,)", None),
    ({"state": [["a"] * 6] * 3}, TypeError, "state must be a (3, 6) array of numbers", None),
    ({"state": numpy.full((3, 6), numpy.nan)}, ValueError,
     "state:1: body 1, x: 'nan' is not a number (NaN)", None),
    ({"state": numpy.array([[0] * 6, [0] * 6, [0, 0, numpy.inf, 0, 0, 0]])}, ValueError,
     "state:3: body 3, z: 'inf' is infinite", None),
    ({"state": numpy.array([[0] * 6, [0, 0, 0, 0, -1e13, 0], [0] * 6])}, ValueError,
     "state:2: body 2, vy: '-0x9.184e72ap+40' is out of range (magnitude above 1e12)", None),
    ({"state": "1 2 3\n"}, ValueError,
     "state:1: 3 values; a body line holds six: x y z vx vy vz", None),
    ({"state": "0 0 0 0 0 0\n" * 2}, ValueError,
     "state: 2 body lines; the file must hold three, for bodies 1 to 3", None),
    ({"state": "0 0 0 0 0 0\n" * 3 + "#" * (1 << 20)}, ValueError,
     "state: larger than 1048576 bytes", None),
    # A str is a state's text; one that names a file is told how to read it.
    ({"state": "state.txt"}, ValueError,
     "state:1: 1 value; a body line holds six: x y z vx vy vz (a str is a state's text, not a "
     "file's name: for the file 'state.txt' give pathlib.Path('state.txt'), or "
     "quorvane.Simulation.load('state.txt'))", None),
    ({"state": pathlib.Path("no-such.state")}, FileNotFoundError, "no-such.state", None),
    ({"state": "\udc80"}, ValueError, "state: the text holds a lone surrogate (U+DC80 at "
     "index 0), which is no character", None),
    # A new run keeps its end times; one that goes on from a checkpoint may
    # go further, but not from a collision, nor to an end time it passed.
    ({"state": checkpoint_text(0), "end_time": 11}, ValueError,
     "end_time: '11' is not a whole number from 1 to 10 (state is an initial state; only a "
     "checkpoint goes on beyond 10)", None),
    ({"state": checkpoint_text(5), "end_time": 2**31}, ValueError,
     "end_time: '2147483648' is not a whole number from 1 to 2147483647", None),
    ({"state": checkpoint_text(5, collision="y 3 1")}, ValueError,
     "state: the run collided in step 5 (y axis, bodies 3 and 1); it cannot go on", None),
    ({"state": checkpoint_text(2000), "end_time": 1}, ValueError,
     "end_time 1: the run in state stands at clock 2.0000000000000000288 (step 2000) already",
     None),
    # The last step a count holds, with its own clock, has passed every end
    # time: no run from it can overflow the count.
    ({"state": checkpoint_text(2**63 - 1, clock=LAST_STEP_CLOCK), "end_time": 2**31 - 1},
     ValueError, "end_time 2147483647: the run in state stands at clock 9023229055339039.188 "
     "(step 9223372036854775807) already", None),
    # What a checkpoint may hold: the clock of its step, a complete last line.
    ({"state": checkpoint_text(5, clock="0x8p-3")}, ValueError,
     "state:1: clock: '0x8p-3' does not belong to step 5, whose clock is "
     "0xa.3d70a3d70a3d70ap-11", None),
    ({"state": checkpoint_text(1000, clock="0")}, ValueError,
     "state:1: clock: '0' does not belong to step 1000, whose clock is 0x8.00000000000004ap-3",
     None),
    ({"state": checkpoint_text(5)[:-2]}, ValueError,
     "state:5: no line break at the end: a checkpoint ends with one (this one may be cut "
     "short)", None),
    # A checkpoint goes on with its own constant only.
    ({"state": checkpoint_text(5, constant="2.5"), "constant": 3}, ValueError,
     "constant '3': the run in state went with the constant '2.5'; leave constant out to go on "
     "with it", None),
]


@pytest.mark.parametrize("kwargs, error, message, cli_args", BAD_RUNS,
                         ids=[repr(row[0])[:60] for row in BAD_RUNS])
def test_refused_runs(cli, kwargs, error, message, cli_args):
    with pytest.raises(error) as raised:
        quorvane.run(**kwargs)
    assert message in str(raised.value)
    if error is ValueError and message in BAD_RUNS_EXACT:
        assert str(raised.value) == message
    if cli_args is not None:
        refused = cli(*cli_args)
        assert refused.returncode == 2
        assert refused.stdout == ""
        assert refused.stderr.removeprefix("quorvane-cli: ").removesuffix("\n").removesuffix(
            " (see --help)") == as_cli(message)


# Every ValueError's whole message but those of the rows that name a part.
BAD_RUNS_EXACT = {row[2] for row in BAD_RUNS if row[1] is ValueError} - {
    "not (2, 6)", "not (18,)", "with_velocities needs every"}

BAD_ENSEMBLES = [
    ({"seeds": "12"}, TypeError, "seeds must be an iterable of ints, not str"),
    ({"seeds": 12}, TypeError, "seeds must be an iterable of ints, not int"),
    ({"seeds": [1, None]}, TypeError, "seed must be an int, not NoneType"),
    ({"seeds": [1, -5]}, ValueError, "seed: '-5' is not a whole number from 0 to 4294967295"),
    ({"seeds": numpy.arange(4).reshape(2, 2)}, ValueError,
     "seeds must be one-dimensional, not of the shape (2, 2)"),
    ({"seeds": [1], "jobs": 0}, ValueError, "jobs: '0' is not a whole number from 1 to 256"),
    ({"seeds": [1], "end_time": 12}, ValueError,
     "end_time: '12' is not a whole number from 1 to 10"),
    ({"seeds": [1], "constant": "x"}, ValueError, "constant 'x' refused: not a number (数据错误!)"),
    ({"seeds": [1, 2], "constant": ["1", "22"]}, ValueError,
     "constant '22' refused: above 20 (数据错误!)"),
    ({"seeds": [1, 2], "constant": ["1"]}, ValueError,
     "constant: 1 constants for 2 runs; give one for all runs or one for each"),
    ({"seeds": [1], "states": numpy.zeros((1, 3, 6))}, ValueError,
     "seeds and states cannot be used together"),
    ({}, TypeError, "ensemble() needs seeds or states"),
    ({"states": numpy.zeros((2, 3, 5))}, ValueError,
     "states must have the shape (n, 3, 6), not (2, 3, 5)"),
    ({"states": "0 0 0 0 0 0\n" * 3}, TypeError,
     "states must be an (n, 3, 6) array or a sequence of states (arrays, texts or paths), "
     "not str"),
    ({"states": [numpy.zeros((3, 6)), "1 2 3\n"]}, ValueError,
     "states[1]:1: 3 values; a body line holds six: x y z vx vy vz"),
    ({"states": [checkpoint_text(5), checkpoint_text(6, collision="x 1 2")]}, ValueError,
     "states[1]: the run collided in step 6 (x axis, bodies 1 and 2); it cannot go on"),
    # A batch goes beyond end time 10 only when every run goes on from a checkpoint.
    ({"states": [checkpoint_text(5), numpy.ones((3, 6))], "end_time": 11}, ValueError,
     "end_time: '11' is not a whole number from 1 to 10 (states[1] is an initial state; only a "
     "checkpoint goes on beyond 10)"),
    # Each checkpoint goes on with its own constant, whether the constant is
    # one for all runs or one per run.
    ({"states": [checkpoint_text(5, constant="2.5")], "constant": "3"}, ValueError,
     "constant '3': the run in states[0] went with the constant '2.5'; leave constant out to go "
     "on with it"),
    ({"states": [checkpoint_text(5), checkpoint_text(5, constant="2.5")],
      "constant": [None, 2.0]}, ValueError,
     "constant '2.0': the run in states[1] went with the constant '2.5'; leave constant out to "
     "go on with it"),
]


@pytest.mark.parametrize("kwargs, error, message", BAD_ENSEMBLES,
                         ids=[repr(row[0])[:60] for row in BAD_ENSEMBLES])
def test_refused_ensembles(kwargs, error, message):
    with pytest.raises(error) as raised:
        quorvane.ensemble(**kwargs)
    assert str(raised.value) == message
    with pytest.raises(error) as raised:
        quorvane._core.checked_batch(**kwargs)
    assert str(raised.value) == message


# A state may be given as the path of its file (os.PathLike), wherever a
# state's text is taken; the file's problems name the file. A one-line str
# that names a file is still a state's text, whose refusal says how to read
# the file.
def test_states_from_paths(tmp_path, monkeypatch):
    checkpoint = quorvane.run("2.5", 1, seed=6).checkpoint()
    path = tmp_path / "at1.state"
    path.write_text(checkpoint)
    expected = quorvane.run(end_time=3, state=checkpoint)
    assert quorvane.run(end_time=3, state=path) == expected
    assert quorvane.Simulation(state=path) == quorvane.Simulation(state=checkpoint)
    columns = quorvane.ensemble(states=[path, checkpoint], end_time=3)
    assert columns["x1"][0] == columns["x1"][1] == expected.final[0, 0]
    (tmp_path / "bad.state").write_text("1 2 3\n")
    with pytest.raises(ValueError) as raised:
        quorvane.run(state=tmp_path / "bad.state")
    assert str(raised.value) == f"{tmp_path / 'bad.state'}:1: 3 values; a body line holds six: " \
        "x y z vx vy vz"
    monkeypatch.chdir(tmp_path)
    with pytest.raises(ValueError, match=r"give pathlib.Path\('at1 copy.state'\)"):
        (tmp_path / "at1 copy.state").write_text(checkpoint)
        quorvane.run(state="at1 copy.state")


# A checkpoint goes on with the constant it names when none is given, in
# run(), Simulation() and ensemble() alike; the same value in other words is
# fine, and a checkpoint that names none takes 9.8.
def test_a_checkpoint_goes_on_with_its_constant():
    checkpoint = quorvane.run("2.5", 1, seed=6).checkpoint()
    whole = quorvane.run("2.5", 3, seed=6)
    for given in (None, "25e-1", 2.5):
        result = quorvane.run(given, 3, state=checkpoint)
        assert result.constant == ("2.5" if given is None else str(given))
        assert hex_rows(result.final) == hex_rows(whole.final)
    assert quorvane.Simulation(state=checkpoint).constant == "2.5"
    columns = quorvane.ensemble(states=[checkpoint, checkpoint_text(5)], end_time=3)
    assert columns["constant"].tolist() == ["2.5", "9.8"]
    assert columns["steps"][0] == whole.steps


# A checkpoint of values near the top of the format: its run's arithmetic
# overflows in its first step. That is an error, never a NaN called finished:
# OverflowError from run() and Simulation.advance() (which stands at the step
# before), an outcome of its own in an ensemble.
NEAR_THE_TOP = ("clock 0x8.3126e978d4fdf3bp-13\nstep 1\n0 0 0 0 0 0\n1 1 1 0 0 0\n"
                "1e4930 2 2 -1e4931 0 0\n")
OVERFLOW = ("the run's arithmetic overflows in step 2 (a value beyond the largest of the "
            "extended format, about 1.19e+4932)")


def test_overflow_is_an_error(cli, tmp_path):
    with pytest.raises(OverflowError) as raised:
        quorvane.run(end_time=2, state=NEAR_THE_TOP)
    assert str(raised.value) == OVERFLOW
    simulation = quorvane.Simulation(state=NEAR_THE_TOP)
    with pytest.raises(OverflowError) as raised:
        simulation.advance(5)
    assert str(raised.value) == OVERFLOW
    assert simulation.step == 1 and simulation.checkpoint() == \
        quorvane.Simulation(state=NEAR_THE_TOP).checkpoint()
    columns = quorvane.ensemble(states=[NEAR_THE_TOP, checkpoint_text(5)], end_time=2)
    assert columns["outcome"].tolist() == ["overflowed", "finished"]
    assert columns["overflow_step"].tolist() == [2, -1]
    assert columns["steps"].tolist()[0] == 1
    assert numpy.isnan(columns["x1"][0])
    state = tmp_path / "top"
    state.write_text(NEAR_THE_TOP)
    refused = cli("--state", state, "--end-time", 2)
    assert (refused.returncode, refused.stdout) == (3, "")
    assert refused.stderr == f"quorvane-cli: {OVERFLOW}\n"


# A constant may be given as text, an int (numpy's too), a float (by its
# shortest repr, whatever the float's own digits) or a Decimal: each run is
# the run with that text.
@pytest.mark.parametrize("constant, text", [
    (9.8, "9.8"),
    (numpy.float64(0.1), "0.1"),
    (1e-05, "1e-05"),
    (-0.0, "-0.0"),
    (20, "20"),
    (numpy.int8(3), "3"),
    (decimal.Decimal("9.80"), "9.80"),
    (decimal.Decimal("1E+1"), "1E+1"),
    # A longdouble is its exact value, as hex-float text; one next to 9.8's
    # is a value no short decimal text gives.
    (numpy.longdouble("9.8"), "0x9.ccccccccccccccdp+0"),
    (numpy.nextafter(numpy.longdouble("9.8"), numpy.longdouble(0)), "0x9.cccccccccccccccp+0"),
    (numpy.longdouble(-0.0), "-0x0p+0"),
])
def test_constants_of_other_types(constant, text):
    result = quorvane.run(constant, 2, seed=11)
    assert result.constant == text
    assert result == quorvane.run(text, 2, seed=11)
    columns = quorvane.ensemble([11], constant, 2)
    assert columns["constant"].tolist() == [text]
    assert columns["x1"].tobytes() == quorvane.ensemble([11], text, 2)["x1"].tobytes()


# numpy's integers are whole numbers wherever ints are.
def test_numpy_integers_as_arguments():
    expected = quorvane.run("9.8", 2, seed=5, every=100)
    given = quorvane.run("9.8", numpy.int32(2), seed=numpy.uint32(5), every=numpy.int64(100))
    assert given == expected
    columns = quorvane.ensemble(numpy.arange(3, dtype=numpy.int64), end_time=numpy.int16(2),
                                jobs=numpy.uint8(2))
    assert columns["seed"].tolist() == [0, 1, 2]


def test_separator_with_a_lone_surrogate():
    with pytest.raises(ValueError, match="lone surrogate"):
        quorvane.run(seed=1).report(separator="\ud800")


def same_bits(a, b):
    return a.dtype == b.dtype and a.shape == b.shape and a.tobytes() == b.tobytes()


# Every column of a run holds that run's values: the final state (NaN after a
# collision), the clock, the initial state and where it started, for runs
# from seeds and from given states, each with its own constant.
def test_ensemble_columns_hold_each_runs_values(golden_runs):
    collided = next(g for g in golden_runs if g["outcome"] == "collided")
    checkpoint = quorvane.run("7", 1, seed=8).checkpoint()
    states = [quorvane.run(seed=4).initial, state_text(collided["initial"]), checkpoint]
    constants = [2.5, collided["constant"], "7"]
    batches = [
        (quorvane.ensemble([4, 8], ["2.5", "7"], 2, jobs=2),
         [quorvane.run("2.5", 2, seed=4), quorvane.run("7", 2, seed=8)]),
        (quorvane.ensemble(states=states, constant=constants, end_time=2, jobs=2),
         [quorvane.run(c, 2, state=s) for c, s in zip(constants, states)]),
    ]
    for columns, runs in batches:
        for i, run in enumerate(runs):
            assert columns["constant"][i] == run.constant
            assert columns["outcome"][i] == run.outcome
            assert columns["steps"][i] == run.steps
            assert hex_text(columns["clock"][i]) == hex_text(run.clock)
            start = run.start or {"step": 0, "clock": numpy.longdouble(0)}
            assert columns["start_step"][i] == start["step"]
            assert hex_text(columns["start_clock"][i]) == hex_text(start["clock"])
            for body in range(3):
                for v, name in enumerate(VALUE_NAMES):
                    column = f"{name}{body + 1}"
                    assert hex_text(columns["initial_" + column][i]) == \
                        hex_text(run.initial[body, v])
                    final = columns[column][i]
                    if run.final is None:
                        assert numpy.isnan(final)
                    else:
                        assert hex_text(final) == hex_text(run.final[body, v])
    assert "seed" not in batches[1][0]
    assert batches[0][0]["seed"].tolist() == [4, 8]


# An (n, 3, 6) array and a list of the same states give the same columns,
# and a batch of checkpoints may go on beyond end time 10.
def test_states_as_an_array_or_a_list():
    states = numpy.stack([quorvane.run(seed=s).initial for s in range(5)])
    by_array = quorvane.ensemble(states=states, end_time=3)
    by_list = quorvane.ensemble(states=list(states), end_time=3)
    from_seeds = quorvane.ensemble(range(5), end_time=3)
    for name in by_array:
        assert same_bits(by_array[name], by_list[name]), name
        assert same_bits(by_array[name], from_seeds[name]), name
    checkpoints = [quorvane.run(seed=s, end_time=10).checkpoint() for s in range(2)]
    far = quorvane.ensemble(states=checkpoints, end_time=12)
    assert far["steps"].tolist() == [quorvane.run(end_time=12, state=c).steps for c in checkpoints]


# The command line's refusals and messages, naming report()'s parameter.
@pytest.mark.parametrize("separator, error, message", [
    ("", ValueError,
     "separator: '' is not one printable character (up to U+FFFF)"),
    ("ab", ValueError,
     "separator: 'ab' is not one printable character (up to U+FFFF)"),
    ("5", ValueError, "separator: '5' (U+0035) is a digit, which would read as part "
     "of the number"),
    (" ", ValueError,
     "separator: U+0020 is white space, which would split the number in two"),
    (1, TypeError, "separator must be a str, not int"),
])
def test_refused_separators(separator, error, message):
    with pytest.raises(error) as raised:
        quorvane.run(seed=1).report(separator=separator)
    assert str(raised.value) == message


def test_empty_ensemble_has_every_column():
    columns = quorvane.ensemble([])
    assert all(len(column) == 0 for column in columns.values())
    assert "x1" in columns and "collision_axis" in columns


# Ctrl+C during a long ensemble raises KeyboardInterrupt soon after, with the
# worker threads stopped, however many there are; the bound is generous for a
# loaded machine (the sweep itself would take minutes, and with 256 threads
# the runs under way alone would take seconds to finish).
@pytest.mark.parametrize("jobs", [2, 256])
def test_keyboard_interrupt_stops_an_ensemble(jobs):
    interrupted = []

    def interrupt():
        interrupted.append(time.monotonic())
        os.kill(os.getpid(), signal.SIGINT)

    timer = threading.Timer(0.5, interrupt)
    timer.start()
    try:
        with pytest.raises(KeyboardInterrupt):
            quorvane.ensemble(range(200_000), end_time=10, jobs=jobs)
        stopped = time.monotonic()
    finally:
        timer.cancel()
        timer.join()
    assert stopped - interrupted[0] < 5
    assert threading.active_count() == 1


def test_version_is_the_programs(cli):
    assert quorvane.__version__ in cli("--version").stdout


# The model is stated where a user looks first: the module, run() and
# Simulation.
@pytest.mark.parametrize("documented", [quorvane, quorvane.run, quorvane.Simulation],
                         ids=["module", "run", "Simulation"])
def test_help_states_the_model(documented):
    text = " ".join(documented.__doc__.split())
    for words in ["not Newtonian gravity", "three bodies of mass 1", "by 0.001",
                  "magnitude G whatever the distance", "times the elapsed clock t",
                  "closer than 0.00000001 on one axis", "collides in step 1"]:
        assert words in text


def test_version_from_the_package_metadata():
    assert importlib.metadata.version("quorvane") == quorvane.__version__


def public(names):
    return {name for name in names if not name.startswith("_")}


# The stub declares every public name of the compiled module and of its
# classes, and nothing they lack; py.typed marks the package as typed.
def test_stub_matches_the_module():
    folder = pathlib.Path(quorvane.__file__).parent
    assert (folder / "py.typed").is_file()
    stub = ast.parse((folder / "_core.pyi").read_text())
    classes = {node.name: node for node in stub.body if isinstance(node, ast.ClassDef)}
    functions = {node.name for node in stub.body if isinstance(node, ast.FunctionDef)}
    assert public(dir(quorvane._core)) == public(functions | classes.keys())
    for name in ("Run", "Simulation", "Trajectory"):
        members = {node.name for node in classes[name].body if isinstance(node, ast.FunctionDef)}
        assert public(members) == public(dir(getattr(quorvane, name))), name


# Trajectory.to_dataframe keeps the CSV's columns and every value's bits. It
# needs pandas, which CI installs; elsewhere the test is skipped without it.
def test_trajectory_as_a_dataframe():
    if os.environ.get("CI") != "true":
        pytest.importorskip("pandas")
    trajectory = quorvane.run(seed=5, every=250, with_velocities=True).trajectory
    frame = trajectory.to_dataframe()
    assert list(frame.columns) == ["step", "t"] + [
        f"{kind}{axis}{body}" for kind in ("", "v") for body in (1, 2, 3) for axis in "xyz"]
    assert frame["step"].tolist() == trajectory.steps.tolist()
    assert same_bits(frame["t"].to_numpy(), trajectory.clock)
    assert same_bits(frame["z2"].to_numpy(), trajectory.positions[:, 1, 2].copy())
    assert same_bits(frame["vx3"].to_numpy(), trajectory.velocities[:, 2, 0].copy())
    assert "vx1" not in quorvane.run(seed=5, every=250).trajectory.to_dataframe()


# With a dtype the values are converted, each to its nearest value of that
# type, so that pandas' own writers (to_json) take the frame.
def test_trajectory_as_a_dataframe_of_doubles():
    if os.environ.get("CI") != "true":
        pytest.importorskip("pandas")
    trajectory = quorvane.run(seed=5, every=250, with_velocities=True).trajectory
    frame = trajectory.to_dataframe(dtype="float64")
    assert frame["step"].dtype == numpy.int64
    assert {str(frame[name].dtype) for name in frame.columns[1:]} == {"float64"}
    assert frame["t"].tolist() == [float(t) for t in trajectory.clock]
    assert frame["vz2"].tolist() == [float(v) for v in trajectory.velocities[:, 1, 2]]
    assert json.loads(frame.to_json())["x1"]["4"] == float(trajectory.positions[4, 0, 0])


# A trajectory is a sequence of rows: len, t[i] (negative from the end),
# iteration, and slices that are trajectories of their own (every second row
# of every=250 is the trajectory of every=500); as an array it is its
# positions.
@pytest.mark.parametrize("with_velocities", [False, True])
def test_trajectory_as_a_sequence(with_velocities):
    trajectory = quorvane.run(seed=5, every=250, with_velocities=with_velocities).trajectory
    assert len(trajectory) == 5
    rows = list(trajectory)
    assert [row.step for row in rows] == [0, 250, 500, 750, 1000]
    for i, row in zip([0, 3, -1], [rows[0], rows[3], rows[4]]):
        got = trajectory[i]
        assert got.step == row.step == trajectory.steps[i]
        assert hex_text(got.clock) == hex_text(trajectory.clock[i])
        assert same_bits(got.positions, trajectory.positions[i])
        assert (got.velocities is None) == (not with_velocities)
        if with_velocities:
            assert same_bits(got.velocities, trajectory.velocities[i])
    assert isinstance(rows[0], quorvane.TrajectoryRow)
    assert trajectory[::2] == quorvane.run(seed=5, every=500,
                                           with_velocities=with_velocities).trajectory
    assert trajectory[numpy.int64(1):3].steps.tolist() == [250, 500]
    assert same_bits(numpy.asarray(trajectory), trajectory.positions)
    assert numpy.asarray(trajectory, dtype=numpy.float64).dtype == numpy.float64
    assert numpy.array(trajectory).flags.writeable
    with pytest.raises(IndexError, match=r"^trajectory index -6 out of range \(5 rows\)$"):
        trajectory[-6]
    with pytest.raises(TypeError, match="integers or slices, not float"):
        trajectory[1.0]


def test_dataframe_without_pandas(monkeypatch):
    monkeypatch.setitem(sys.modules, "pandas", None)
    with pytest.raises(ImportError, match=r"to_dataframe needs pandas \(Debian: python3-pandas\)"):
        quorvane.run(seed=5, every=250).trajectory.to_dataframe()
