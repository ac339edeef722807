"""quorvane.Simulation and the values of runs: a run in pieces is the run at
once, bit for bit; checkpoints, pickles and JSON read back to equal values."""

import copy
import decimal
import os
import pickle
import re
import signal
import subprocess
import sys
import threading

import numpy
import pytest

import quorvane

hex_text = quorvane.hex_text


def hexes(array):
    return [hex_text(v) for v in numpy.asarray(array).ravel()]


def same_as_run(simulation, run):
    """Whether a simulation stands where a run ended, bit for bit."""
    assert simulation.step == run.steps
    assert hex_text(simulation.clock) == hex_text(run.clock)
    assert simulation.outcome == run.outcome
    assert simulation.collision == run.collision
    if run.final is not None:
        assert hexes(simulation.positions) == hexes(run.final[:, :3])
        assert hexes(simulation.velocities) == hexes(run.final[:, 3:])
    return True


def drifting_pair(collision_step):
    """With G = 0 body 1 drifts along x towards body 2, which it meets exactly
    after step `collision_step` - 1: the collision comes in that step."""
    state = numpy.array([[0, 0, 0, 1, 0, 0],
                         [5000, 10, 20, 0, 0, 0],
                         [-7, 30, 50, 0, 0, 0]], dtype=numpy.longdouble)
    ahead = quorvane.Simulation("0", state=state)
    ahead.advance(collision_step - 1)
    state[1, 0] = ahead.positions[0, 0]
    return state


# Pieces of a run against the run at once: end times split, odd numbers of
# steps, a single step, and pieces that end just before a collision.
SPLITS = [
    ("1+1", "9.8", {"seed": 42}, 2, [("to", 1), ("to", 2)]),
    ("3+3+4", "12.5", {"seed": 7}, 10, [("to", 3), ("to", 6), ("to", 10)]),
    ("odd steps", "20", {"seed": 4294967295}, 3,
     [("steps", 1), ("steps", 999), ("steps", 1), ("steps", 777), ("to", 3)]),
    ("steps past the end", "0.5", {"seed": 0}, 1, [("steps", 600), ("to", 1)]),
    ("before a collision", "0", {"state": drifting_pair(1501)}, 2,
     [("steps", 1500), ("steps", 1)]),
    ("collision within", "0", {"state": drifting_pair(1501)}, 2,
     [("steps", 1000), ("to", 2)]),
]


@pytest.mark.parametrize("constant, start, end_time, pieces",
                         [row[1:] for row in SPLITS], ids=[row[0] for row in SPLITS])
def test_pieces_give_the_whole_run(constant, start, end_time, pieces):
    whole = quorvane.run(constant, end_time, **start)
    simulation = quorvane.Simulation(constant, **start)
    for kind, amount in pieces:
        if kind == "to":
            simulation.advance_to(amount)
        else:
            simulation.advance(amount)
    assert same_as_run(simulation, whole)
    # The run that goes on from the first piece's checkpoint is the rest of it.
    first = quorvane.Simulation(constant, **start)
    kind, amount = pieces[0]
    first.advance_to(amount) if kind == "to" else first.advance(amount)
    if first.outcome == "finished":
        rest = quorvane.run(constant, end_time, state=first.checkpoint())
        assert rest.start == {"step": first.step, "clock": first.clock}
        assert hexes(rest.initial) == hexes(numpy.hstack([first.positions, first.velocities]))
        assert (rest.steps, hex_text(rest.clock), rest.collision) == \
            (whole.steps, hex_text(whole.clock), whole.collision)
        if whole.final is not None:
            assert hexes(rest.final) == hexes(whole.final)


def test_the_drifting_pair_collides_where_built():
    result = quorvane.run("0", 2, state=drifting_pair(1501))
    assert result.collision == {"step": 1501, "axis": "x", "pair": (1, 2)}


# A run that goes on from a checkpoint may go beyond end time 10, and its
# trajectory is the rest of the whole run's.
def test_continued_runs_go_on_beyond_ten():
    simulation = quorvane.Simulation("9.8", seed=3)
    simulation.advance_to(10)
    simulation.advance(1234)
    later = quorvane.run("9.8", 12, state=simulation.checkpoint(), every=500,
                         with_velocities=True)
    simulation.advance_to(12)
    assert same_as_run(simulation, later)
    assert later.start["step"] == 11234
    trajectory = later.trajectory
    assert trajectory.steps.tolist() == [11234, 11500, 12000]
    whole = quorvane.Simulation("9.8", seed=3)
    whole.advance(11500)
    assert hexes(trajectory.positions[1]) == hexes(whole.positions)
    assert hexes(trajectory.velocities[1]) == hexes(whole.velocities)


# Saved and loaded, copied and pickled, a simulation goes on to the same bits.
def test_save_load_copy_and_pickle(tmp_path):
    simulation = quorvane.Simulation(7.5, seed=99)
    simulation.advance(1717)
    path = tmp_path / "run.checkpoint"
    simulation.save(path)
    assert path.read_text() == simulation.checkpoint()
    loaded = quorvane.Simulation.load(path, "7.5")
    assert loaded.seed is None and loaded.constant == "7.5"
    copies = [loaded, simulation.copy(), copy.copy(simulation), copy.deepcopy(simulation),
              pickle.loads(pickle.dumps(simulation))]
    assert copies[1] == simulation and copies[4] == simulation
    simulation.advance_to(4)
    whole = quorvane.run("7.5", 4, seed=99)
    for other in copies:
        assert other.step == 1717
        other.advance_to(4)
        assert same_as_run(other, whole)
    assert quorvane.Simulation.load(str(path).encode(), 7.5).step == 1717


# save() replaces the file in one step: through a link, keeping the file's
# permission bits, and leaving it as it was when the write fails (here the
# file size limit of a child process: "File too large").
def test_save_replaces_the_file_or_leaves_it(tmp_path):
    simulation = quorvane.Simulation("9.8", seed=4)
    target = tmp_path / "saved"
    target.write_text("old\n")
    target.chmod(0o640)
    (tmp_path / "link").symlink_to("saved")
    simulation.save(tmp_path / "link")
    assert (tmp_path / "link").is_symlink()
    assert target.read_text() == simulation.checkpoint()
    assert target.stat().st_mode & 0o777 == 0o640

    limited = subprocess.run([sys.executable, "-c", """
import resource, signal, sys, quorvane
signal.signal(signal.SIGXFSZ, signal.SIG_IGN)
resource.setrlimit(resource.RLIMIT_FSIZE, (100, 100))
simulation = quorvane.Simulation("9.8", seed=4)
simulation.advance(10)
try:
    simulation.save(sys.argv[1])
except OSError as error:
    print(type(error).__name__, error.errno, error.filename, error.strerror, sep="|")
""", str(target)], capture_output=True, text=True, timeout=120)
    assert limited.stdout == f"OSError|27|{target}|cannot write: File too large\n", limited.stderr
    assert sorted(p.name for p in tmp_path.iterdir()) == ["link", "saved"]
    assert quorvane.Simulation.load(target).step == 0


# Python's own text on standard output stays where it was printed: a
# checkpoint saved to /dev/stdout comes after what was printed before it and
# before what is printed after it, in the file that standard output is.
def test_save_to_standard_output_keeps_what_was_printed(tmp_path):
    with open(tmp_path / "out.txt", "wb") as out:
        subprocess.run([sys.executable, "-c", """
import quorvane
print("before")
quorvane.Simulation("9.8", seed=4).save("/dev/stdout")
print("after")
"""], stdout=out, timeout=120, check=True)
    checkpoint = quorvane.Simulation("9.8", seed=4).checkpoint()
    assert (tmp_path / "out.txt").read_text() == "before\n" + checkpoint + "after\n"
    assert sorted(p.name for p in tmp_path.iterdir()) == ["out.txt"]


# "-" is a file's name to Python, not standard output.
def test_save_to_a_file_named_dash(tmp_path, monkeypatch):
    monkeypatch.chdir(tmp_path)
    simulation = quorvane.Simulation("9.8", seed=4)
    simulation.save("-")
    assert (tmp_path / "-").read_text() == simulation.checkpoint()


# A save that waits (here for a FIFO's reader) holds no lock on Python:
# another thread runs meanwhile and opens the FIFO. Ctrl+C ends such a wait.
def test_save_releases_the_gil_and_stops_on_ctrl_c(tmp_path):
    os.mkfifo(tmp_path / "fifo")
    waiting = subprocess.run([sys.executable, "-c", """
import sys, threading, quorvane
simulation = quorvane.Simulation("9.8", seed=4)
saver = threading.Thread(target=simulation.save, args=(sys.argv[1],))
saver.start()
with open(sys.argv[1], "rb") as fifo:
    print(fifo.read() == simulation.checkpoint().encode())
saver.join()
""", str(tmp_path / "fifo")], capture_output=True, text=True, timeout=60)
    assert waiting.stdout == "True\n", waiting.stderr

    simulation = quorvane.Simulation("9.8", seed=4)
    timer = threading.Timer(0.3, lambda: os.kill(os.getpid(), signal.SIGINT))
    timer.start()
    try:
        with pytest.raises(KeyboardInterrupt):
            simulation.save(tmp_path / "fifo")
    finally:
        timer.cancel()
        timer.join()
    assert sorted(p.name for p in tmp_path.iterdir()) == ["fifo"]


# Refused targets raise the OSError of their errno, naming the path as given
# and never a temporary file; nothing is created.
@pytest.mark.parametrize("name, error, reason", [
    ("new.ck/", NotADirectoryError, "not a folder (a file's name cannot end in '/')"),
    (".", IsADirectoryError, "is a folder, not a file"),
    ("missing/x.ck", FileNotFoundError, "cannot look up its folder: No such file or directory"),
])
def test_refused_saves(tmp_path, name, error, reason):
    path = os.path.join(tmp_path, name)
    with pytest.raises(error) as raised:
        quorvane.Simulation("9.8", seed=4).save(path)
    assert (raised.value.filename, raised.value.strerror) == (path, reason)
    assert list(tmp_path.iterdir()) == []


# load() takes a path, never a descriptor: the caller's descriptor is left
# open and unread.
def test_load_refuses_a_descriptor(tmp_path):
    (tmp_path / "saved").write_text(quorvane.Simulation("9.8", seed=4).checkpoint())
    descriptor = os.open(tmp_path / "saved", os.O_RDONLY)
    try:
        for not_a_path in (descriptor, 1.5, None):
            with pytest.raises(TypeError, match="^path must be a str, bytes or os.PathLike"):
                quorvane.Simulation.load(not_a_path)
        assert os.lseek(descriptor, 0, os.SEEK_CUR) == 0
    finally:
        os.close(descriptor)
    with pytest.raises(TypeError):
        quorvane.Simulation("9.8", seed=4).save(3)


# A simulation that collided refuses to go on, but is kept, saved and loaded
# as it stands.
def test_collided_simulation(tmp_path):
    simulation = quorvane.Simulation("0", state=drifting_pair(3))
    simulation.advance(10)
    assert simulation.collision == {"step": 3, "axis": "x", "pair": (1, 2)}
    assert simulation.outcome == "collided"
    message = "the run collided in step 3 (x axis, bodies 1 and 2); it cannot go on"
    for advance in (lambda s: s.advance(1), lambda s: s.advance_to(5)):
        with pytest.raises(RuntimeError) as raised:
            advance(simulation)
        assert str(raised.value) == message
    simulation.save(tmp_path / "collided")
    loaded = quorvane.Simulation.load(tmp_path / "collided", "0")
    assert loaded.collision == simulation.collision
    assert hexes(loaded.positions) == hexes(simulation.positions)
    assert pickle.loads(pickle.dumps(simulation)) == simulation
    with pytest.raises(ValueError) as raised:
        quorvane.run("0", 1, state=simulation.checkpoint())
    assert str(raised.value) == "state: " + message


# A checkpoint names its constant, on both sides of the border with the
# command line: each goes on with it unasked and refuses another.
def test_checkpoints_name_their_constant(cli, tmp_path):
    simulation = quorvane.Simulation("7.5", seed=99)
    simulation.advance(1717)
    saved = tmp_path / "python.checkpoint"
    simulation.save(saved)
    assert "\nconstant 7.5\n" in "\n" + saved.read_text()
    printed = cli("--state", saved, "--end-time", 3, "--format", "json")
    assert printed.returncode == 0, printed.stderr
    simulation.advance_to(3)
    assert same_as_run(simulation, quorvane.Run.from_json(printed.stdout))

    from_cli = tmp_path / "cli.checkpoint"
    assert cli("--seed", 5, "--constant", "12.25", "--end-time", 2, "--save", from_cli,
               "--format", "json").returncode == 0
    loaded = quorvane.Simulation.load(from_cli)
    assert loaded.constant == "12.25"
    loaded.advance_to(4)
    assert same_as_run(loaded, quorvane.run("12.25", 4, seed=5))
    assert quorvane.run("12.250", 4, state=from_cli.read_text()).steps == loaded.step

    refusal = ("constant '9.8': the run in {} went with the constant '12.25'; "
               "leave constant out to go on with it")
    for attempt, where in [(lambda: quorvane.run("9.8", 3, state=from_cli.read_text()), "state"),
                           (lambda: quorvane.Simulation.load(from_cli, "9.8"), str(from_cli)),
                           (lambda: quorvane.Simulation("9.8", state=from_cli.read_text()),
                            "state"),
                           (lambda: quorvane.ensemble(states=[from_cli.read_text()], constant=9.8,
                                                      end_time=3), "states[0]")]:
        with pytest.raises(ValueError) as raised:
            attempt()
        assert str(raised.value) == refusal.format(where)
    bare = tmp_path / "bare"
    bare.write_text("1 2 3 0 0 0\n4 5 6 0 0 0\n7 8 9 0 0 0\n")
    with pytest.raises(ValueError) as raised:
        quorvane.Simulation.load(bare)
    assert str(raised.value) == f"{bare}: the file names no constant; give load() the constant"


BAD_SIMULATIONS = [
    (lambda: quorvane.Simulation("21"), ValueError,
     "constant '21' refused: above 20 (数据错误!)"),
    (lambda: quorvane.Simulation(seed=1, state=numpy.zeros((3, 6))), ValueError,
     "seed and state cannot be used together"),
    (lambda: quorvane.Simulation(state=numpy.zeros((3, 5))), ValueError,
     "state must have the shape (3, 6) (x, y, z, vx, vy, vz of bodies 1 to 3), not (3, 5)"),
    (lambda: quorvane.Simulation(seed=1).advance(-1), ValueError,
     "steps: '-1' is not a whole number from 0 to 9223372036854775807"),
    (lambda: quorvane.Simulation(seed=1).advance(1.5), TypeError,
     "steps must be an int, not float"),
    # An end clock is any number above 0 up to the largest end time.
    (lambda: quorvane.Simulation(seed=1).advance_to(0), ValueError,
     "end_time: '0' is not a clock above 0 and at most 2147483647"),
    (lambda: quorvane.Simulation(seed=1).advance_to("-0.5"), ValueError,
     "end_time: '-0.5' is not a clock above 0 and at most 2147483647"),
    (lambda: quorvane.Simulation(seed=1).advance_to(2**31), ValueError,
     "end_time: '2147483648' is not a clock above 0 and at most 2147483647"),
    (lambda: quorvane.Simulation(seed=1).advance_to(float("nan")), ValueError,
     "end_time: 'nan' is not a clock above 0 and at most 2147483647"),
    (lambda: quorvane.Simulation(seed=1).advance_to("two"), ValueError,
     "end_time: 'two' is not a clock above 0 and at most 2147483647"),
    (lambda: quorvane.Simulation(seed=1).advance_to(True), TypeError,
     "end_time must be a number (an int, a float, a str such as \"2.5\", a decimal.Decimal or "
     "a numpy.longdouble), not bool"),
    (lambda: quorvane.Simulation(seed=1).advance_to(numpy.float32(2)), TypeError,
     "end_time must be a number (an int, a float, a str such as \"2.5\", a decimal.Decimal or "
     "a numpy.longdouble), not float32"),
    # An end time the run passed before its last step, whole or not, and
    # steps beyond the largest step count.
    (lambda: advanced(2000).advance_to(1), ValueError,
     "end_time 1: the run stands at clock 2.0000000000000000288 (step 2000) already"),
    (lambda: advanced(2000).advance_to(decimal.Decimal("1.9985")), ValueError,
     "end_time 1.9985: the run stands at clock 2.0000000000000000288 (step 2000) already"),
    (lambda: advanced(1).advance(2**63 - 1), ValueError,
     "steps 9223372036854775807: the run stands at step 1; 9223372036854775807 more steps would "
     "pass step 9223372036854775807"),
]


def advanced(steps):
    simulation = quorvane.Simulation(seed=1)
    simulation.advance(steps)
    return simulation


# advance_to takes any end clock, in any of the module's number types: the
# run steps until its clock reaches it, as a run to that clock would (the
# step 1500 reaches 1.5 whatever the clock's text; the next one 1.5005).
@pytest.mark.parametrize("end_time, steps", [
    (2, 2000),
    (numpy.int16(2), 2000),
    ("1.5", 1500),
    (1.5, 1500),
    (decimal.Decimal("1.5000"), 1500),
    ("0x1.8p+0", 1500),
    (numpy.longdouble("1.5"), 1500),
    ("1.5001", 1501),
    # The clock of step 1500 (1.5000000000000000184), exactly, and the next
    # value above it.
    (numpy.longdouble("1.5000000000000000184"), 1500),
    ("0xc.0000000000000abp-3", 1501),
    ("0.0001", 1),
])
def test_advance_to_any_end_clock(end_time, steps):
    simulation = quorvane.Simulation(seed=3)
    simulation.advance_to(end_time)
    assert simulation.step == steps
    again = quorvane.Simulation(seed=3)
    again.advance(steps)
    assert again == simulation
    # Standing at that end clock's own step, it takes no step; a later clock
    # goes on.
    simulation.advance_to(end_time)
    assert simulation.step == steps
    simulation.advance_to("2.25")
    assert simulation.step == 2250


# A run that stands at an end time's own step takes no step towards it.
def test_advance_to_where_the_run_stands():
    simulation = quorvane.Simulation(seed=1)
    simulation.advance_to(2)
    checkpoint = simulation.checkpoint()
    simulation.advance_to(2)
    assert simulation.checkpoint() == checkpoint


@pytest.mark.parametrize("make, error, message", BAD_SIMULATIONS,
                         ids=[row[2][:40] for row in BAD_SIMULATIONS])
def test_refused_simulations(make, error, message):
    with pytest.raises(error) as raised:
        make()
    assert str(raised.value) == message


def test_load_refusals(tmp_path):
    with pytest.raises(FileNotFoundError):
        quorvane.Simulation.load(tmp_path / "missing", "9.8")
    bad = tmp_path / "bad"
    bad.write_text("1 2 3 4 5 6\n")
    with pytest.raises(ValueError, match=f"^{re.escape(str(bad))}: 1 body lines"):
        quorvane.Simulation.load(bad, "9.8")
    big = tmp_path / "big"
    big.write_text("1 2 3 4 5 6\n" * 3 + "#" * (1 << 20))
    with pytest.raises(ValueError, match=f"^{re.escape(str(big))}: larger than 1048576 bytes$"):
        quorvane.Simulation.load(big, "9.8")


# Ctrl+C stops a long advance where whole steps left it.
def test_keyboard_interrupt_stops_an_advance():
    simulation = quorvane.Simulation("9.8", seed=1)
    timer = threading.Timer(0.3, lambda: os.kill(os.getpid(), signal.SIGINT))
    timer.start()
    try:
        with pytest.raises(KeyboardInterrupt):
            simulation.advance(10**12)
    finally:
        timer.cancel()
        timer.join()
    assert 0 < simulation.step < 10**12
    again = quorvane.Simulation("9.8", seed=1)
    again.advance(simulation.step)
    assert again == simulation


# Runs are values: equal when every bit is, pickled and read from their JSON
# (the command line's included) to equal runs.
RUNS = {
    "seed": lambda: quorvane.run("9.8", 3, seed=42),
    "trajectory": lambda: quorvane.run("9.8", 2, seed=42, every=300, with_velocities=True),
    "collided": lambda: quorvane.run("0", 2, state=drifting_pair(40)),
    "continued": lambda: quorvane.run(
        "12.5", 3, state=quorvane.run("12.5", 1, seed=9).checkpoint()),
    # A constant of hex-float text (the value just below 9.8's), which the
    # checkpoint and the JSON carry as it is.
    "hex constant": lambda: quorvane.run(
        end_time=3, state=quorvane.run("0x9.cccccccccccccccp+0", 1, seed=9).checkpoint()),
}


@pytest.mark.parametrize("make", RUNS.values(), ids=RUNS.keys())
def test_runs_are_values(make):
    result = make()
    assert result == make()
    assert pickle.loads(pickle.dumps(result)) == result
    assert copy.deepcopy(result) == result
    from_json = quorvane.Run.from_json(result.to_json())
    assert from_json.to_json() == result.to_json()
    if result.trajectory is None:
        assert from_json == result
    else:
        assert from_json != result and from_json.trajectory is None
        assert pickle.loads(pickle.dumps(result.trajectory)) == result.trajectory
    assert result.outcome in repr(result)


# Simulations, runs and trajectories pickle at every protocol.
PICKLED = {
    "simulation": lambda: quorvane.Simulation("7.5", seed=99),
    "run": RUNS["trajectory"],
    "trajectory": lambda: RUNS["trajectory"]().trajectory,
    "collided run": RUNS["collided"],
}


@pytest.mark.parametrize("protocol", range(pickle.HIGHEST_PROTOCOL + 1))
@pytest.mark.parametrize("make", PICKLED.values(), ids=PICKLED.keys())
def test_pickles_at_every_protocol(make, protocol):
    value = make()
    assert pickle.loads(pickle.dumps(value, protocol=protocol)) == value


def test_runs_that_differ_are_not_equal():
    one = quorvane.run("9.8", 2, seed=42)
    for other in [quorvane.run("9.8", 2, seed=43), quorvane.run("9.81", 2, seed=42),
                  quorvane.run("9.8", 3, seed=42), quorvane.run("9.8", 2, state=one.initial)]:
        assert one != other


# Equality compares bits, not how the constant was written: the same value
# in other words is the same run, with the same hash, and so are its
# simulations.
@pytest.mark.parametrize("other", ["9.80", "98e-1", 9.8, "0x9.ccccccccccccccdp+0",
                                   numpy.longdouble("9.8")])
def test_the_same_bits_are_equal_whatever_the_constants_text(other):
    one = quorvane.run("9.8", 2, seed=42, every=500)
    same = quorvane.run(other, 2, seed=42, every=500)
    assert same == one and hash(same) == hash(one)
    assert len({one, same, one.trajectory, same.trajectory}) == 2
    assert quorvane.Simulation(other, seed=42) == quorvane.Simulation("9.8", seed=42)


# Against any other type, == is False and != True (Python's own fallback),
# so that runs sit in lists and dicts beside other values; a Simulation,
# which changes, has no hash.
VALUES = {
    "run": lambda: quorvane.run(seed=1),
    "trajectory": lambda: quorvane.run(seed=1, every=100).trajectory,
    "simulation": lambda: quorvane.Simulation(seed=1),
}


@pytest.mark.parametrize("other", [None, 5, "run", quorvane.run, numpy.longdouble(1)],
                         ids=["None", "int", "str", "function", "longdouble"])
@pytest.mark.parametrize("make", VALUES.values(), ids=VALUES.keys())
def test_comparisons_with_other_types(make, other):
    value = make()
    assert not value == other and value != other
    assert not other == value and other != value
    assert value in [other, value] and other not in [value]


def test_runs_and_trajectories_hash_and_simulations_do_not():
    run = RUNS["trajectory"]()
    assert {run: 1}[RUNS["trajectory"]()] == 1
    assert {run.trajectory: 1}[pickle.loads(pickle.dumps(run.trajectory))] == 1
    assert hash(run) != hash(RUNS["seed"]())
    with pytest.raises(TypeError, match="unhashable"):
        hash(quorvane.Simulation(seed=1))


# The arrays handed out are read-only: a write raises, instead of changing a
# copy that nothing reads. A copy is writeable, and starts a run of its own.
READ_ONLY = {
    "Run.initial": lambda: RUNS["seed"]().initial,
    "Run.final": lambda: RUNS["seed"]().final,
    "Simulation.positions": lambda: quorvane.Simulation(seed=1).positions,
    "Simulation.velocities": lambda: quorvane.Simulation(seed=1).velocities,
    "Trajectory.steps": lambda: RUNS["trajectory"]().trajectory.steps,
    "Trajectory.clock": lambda: RUNS["trajectory"]().trajectory.clock,
    "Trajectory.positions": lambda: RUNS["trajectory"]().trajectory.positions,
    "Trajectory.velocities": lambda: RUNS["trajectory"]().trajectory.velocities,
    "unpickled Trajectory.positions":
        lambda: pickle.loads(pickle.dumps(RUNS["trajectory"]().trajectory)).positions,
}


@pytest.mark.parametrize("array", READ_ONLY.values(), ids=READ_ONLY.keys())
def test_arrays_handed_out_are_read_only(array):
    values = array()
    with pytest.raises(ValueError, match="read-only"):
        values[0] = 0
    edited = values.copy()
    edited[0] = 0
    assert edited[0].tolist() == numpy.zeros_like(values[0]).tolist()


def test_a_run_from_edited_values():
    result = RUNS["seed"]()
    start = result.initial.copy()
    start[0, 0] += 1
    edited = quorvane.run("9.8", 3, state=start)
    assert hex_text(edited.initial[0, 0]) == hex_text(result.initial[0, 0] + 1)
    assert edited.final[0, 0] != result.final[0, 0]


def test_run_from_the_command_lines_json(cli, tmp_path):
    printed = cli("--seed", 42, "--end-time", 3, "--constant", "9.8", "--format", "json")
    assert quorvane.Run.from_json(printed.stdout) == quorvane.run("9.8", 3, seed=42)


@pytest.mark.parametrize("text, message", [
    ("[", "json: not JSON text"),
    ('{"outcome": "finished"}', "json: steps: missing"),
    (quorvane.run(seed=1).to_json().replace('"seed": 1', '"seed": -1'),
     "json: seed: not a whole number from 0 to 4294967295"),
])
def test_refused_json(text, message):
    with pytest.raises(ValueError) as raised:
        quorvane.Run.from_json(text)
    assert str(raised.value) == message


def test_checkpoint_of_a_collided_run():
    with pytest.raises(ValueError, match=r"^the run collided in step 40 \(x axis"):
        RUNS["collided"]().checkpoint()
