"""The quorvane module: exact runs as quorvane-cli makes them, and its refusals."""

import csv
import json
import os
import signal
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
])
def test_json_as_the_command_line_prints_it(cli, constant, end_time, seed):
    expected = cli("--constant", constant, "--end-time", end_time, "--seed", seed,
                   "--format", "json")
    assert expected.returncode == 0
    result = quorvane.run(constant, end_time, seed=seed)
    assert result.to_json() + "\n" == expected.stdout
    assert result.seed == seed


def test_collided_run_as_the_command_line_prints_it(cli, golden_runs, tmp_path):
    golden = next(g for g in golden_runs if g["outcome"] == "collided")
    state = tmp_path / "collided.state"
    state.write_text(state_text(golden["initial"]))
    expected = cli("--constant", golden["constant"], "--end-time", golden["end_time"],
                   "--state", state, "--format", "json")
    assert expected.returncode == 1
    result = quorvane.run(golden["constant"], golden["end_time"], state=state.read_text())
    assert result.to_json() + "\n" == expected.stdout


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


# Refusals: the command line's message where the command line has the same
# input (checked against it), nothing run, the right exception type.
BAD_RUNS = [
    ({"constant": "20.5"}, ValueError, "constant '20.5' refused: above 20 (数据错误!)",
     ["--constant", "20.5"]),
    ({"constant": "9,8"}, ValueError, "constant '9,8' refused: not a number (数据错误!)",
     ["--constant", "9,8"]),
    ({"constant": 9.8}, TypeError, "constant must be a str", None),
    ({"end_time": 0}, ValueError, "--end-time: '0' is not a whole number from 1 to 10",
     ["--end-time", "0"]),
    ({"end_time": 11}, ValueError, "--end-time: '11' is not a whole number from 1 to 10",
     ["--end-time", "11"]),
    ({"end_time": 2.0}, TypeError, "end_time must be an int, not float", None),
    ({"seed": -1}, ValueError, "--seed: '-1' is not a whole number from 0 to 4294967295",
     ["--seed", "-1"]),
    ({"seed": 2**32}, ValueError,
     "--seed: '4294967296' is not a whole number from 0 to 4294967295",
     ["--seed", "4294967296"]),
    ({"seed": 2**70}, ValueError,
     "--seed: '1180591620717411303424' is not a whole number from 0 to 4294967295",
     ["--seed", "1180591620717411303424"]),
    ({"seed": "42"}, TypeError, "seed must be an int, not str", None),
    ({"seed": 1, "state": "0 0 0 0 0 0\n" * 3}, ValueError,
     "--seed and --state cannot be used together", None),
    ({"seed": 1, "every": 0}, ValueError,
     "--every: '0' is not a whole number from 1 to 2147483647", None),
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
        assert refused.stderr.removeprefix("quorvane-cli: ").removesuffix("\n").removesuffix(" (see --help)") == message


BAD_RUNS_EXACT = {row[2] for row in BAD_RUNS if row[1] is ValueError and row[3] is not None}

BAD_ENSEMBLES = [
    ({"seeds": "12"}, TypeError, "seeds must be an iterable of ints, not str"),
    ({"seeds": 12}, TypeError, "seeds must be an iterable of ints, not int"),
    ({"seeds": [1, None]}, TypeError, "seed must be an int, not NoneType"),
    ({"seeds": [1, -5]}, ValueError, "--seed: '-5' is not a whole number from 0 to 4294967295"),
    ({"seeds": [1], "jobs": 0}, ValueError, "--jobs: '0' is not a whole number from 1 to 256"),
    ({"seeds": [1], "end_time": 12}, ValueError,
     "--end-time: '12' is not a whole number from 1 to 10"),
    ({"seeds": [1], "constant": "x"}, ValueError, "constant 'x' refused: not a number (数据错误!)"),
]


@pytest.mark.parametrize("kwargs, error, message", BAD_ENSEMBLES,
                         ids=[repr(row[0]) for row in BAD_ENSEMBLES])
def test_refused_ensembles(kwargs, error, message):
    with pytest.raises(error) as raised:
        quorvane.ensemble(**kwargs)
    assert str(raised.value) == message


# The command line's refusals and messages.
@pytest.mark.parametrize("separator, error, message", [
    ("", ValueError,
     "--decimal-separator: '' is not one printable character (up to U+FFFF)"),
    ("ab", ValueError,
     "--decimal-separator: 'ab' is not one printable character (up to U+FFFF)"),
    ("5", ValueError, "--decimal-separator: '5' (U+0035) is a digit, which would read as part "
     "of the number"),
    (" ", ValueError,
     "--decimal-separator: U+0020 is white space, which would split the number in two"),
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
