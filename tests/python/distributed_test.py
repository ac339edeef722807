"""quorvane.distributed: ensembles as Dask tasks give exactly the local ensemble.

Two deployments: a LocalCluster with two worker processes, and a scheduler
and workers started as separate commands on 127.0.0.1, as a cluster is
deployed: one of two workers killed mid-sweep, the only worker killed, and a
worker that cannot import the module. Every process is ended at the end of
its test, whatever happens; workers also end themselves once their scheduler
has been gone for a few seconds.
"""

import contextlib
import json
import math

import os
import signal
import subprocess
import sys
import time

import numpy
import pytest

distributed = pytest.importorskip("distributed")

import quorvane  # noqa: E402
import quorvane.distributed  # noqa: E402

SEEDS = list(range(1000, 1240))


def same_columns(a, b):
    return a.keys() == b.keys() and all(a[k].tobytes() == b[k].tobytes() for k in a)


@pytest.fixture(scope="module")
def expected():
    return quorvane.ensemble(SEEDS, "12.5", 2)


@pytest.fixture(autouse=True)
def dask_settings(tmp_path, monkeypatch):
    # Dask's scratch space in the test's own folder; no dashboard.
    monkeypatch.setenv("DASK_TEMPORARY_DIRECTORY", str(tmp_path))
    monkeypatch.setenv("DASK_DISTRIBUTED__WORKER__DAEMON", "False")
    import dask
    with dask.config.set({"temporary-directory": str(tmp_path)}):
        yield


@pytest.fixture(scope="module")
def local_client(tmp_path_factory):
    cluster = distributed.LocalCluster(
        n_workers=2, threads_per_worker=1, processes=True, host="127.0.0.1",
        dashboard_address=None, local_directory=str(tmp_path_factory.mktemp("dask")))
    client = distributed.Client(cluster, timeout=30)
    try:
        yield client
    finally:
        client.close()
        cluster.close()


# The same columns whatever the chunk size, including chunks of one seed, a
# last chunk shorter than the others and a chunk larger than the sweep.
@pytest.mark.parametrize("chunk", [1, 37, 1000])
def test_local_cluster_gives_the_local_ensemble(local_client, expected, chunk):
    seen = []
    columns = quorvane.distributed.ensemble(
        local_client, SEEDS, "12.5", 2, chunk=chunk,
        progress=lambda done, total: seen.append((done, total)))
    assert same_columns(columns, expected)
    assert [done for done, _ in seen] == sorted({done for done, _ in seen})
    assert seen[-1] == (len(SEEDS), len(SEEDS))


# Runs from given states, with a constant per run, and several ensembles
# submitted at once and gathered together.
def test_states_constants_and_gathering(local_client):
    constants = [float(i % 21) for i in range(60)]
    states = [quorvane.run(constants[s], seed=s).checkpoint() for s in range(30)] + \
        list(numpy.stack([quorvane.run(seed=s).initial for s in range(30, 60)]))
    columns = quorvane.distributed.ensemble(local_client, states=states, constant=constants,
                                            end_time=2, chunk=7)
    assert same_columns(columns, quorvane.ensemble(states=states, constant=constants,
                                                   end_time=2))
    pending = [quorvane.distributed.submit(local_client, SEEDS[:50], g, 2, chunk=9)
               for g in ("1", "12.5", 20)]
    seen = []
    gathered = quorvane.distributed.gather(
        pending, progress=lambda done, total: seen.append((done, total)))
    for one, g in zip(gathered, ("1", "12.5", 20)):
        assert same_columns(one, quorvane.ensemble(SEEDS[:50], g, 2))
    assert seen[-1] == (150, 150)
    assert all(one.done() for one in pending)


# Runs and simulations pickle, so that they travel to workers and back.
def test_runs_and_simulations_as_tasks(local_client):
    assert local_client.submit(quorvane.run, "9.8", 2, seed=3).result() == \
        quorvane.run("9.8", 2, seed=3)
    simulation = quorvane.Simulation("9.8", seed=3)
    simulation.advance(1500)

    def go_on(s):
        s.advance_to(2)
        return s

    assert local_client.submit(go_on, simulation).result().positions.tobytes() == \
        quorvane.run("9.8", 2, seed=3).final[:, :3].copy().tobytes()


class NoTasks:
    """A client whose map must not be called: what it refuses is refused before."""

    def __init__(self, client):
        self.client = client

    def __enter__(self):
        self.map = self.client.map
        self.client.map = lambda *args, **kwargs: pytest.fail("a task was sent")
        return self

    def __exit__(self, *exc):
        self.client.map = self.map


REFUSED = [
    ({"client": None}, TypeError, "client must be a dask.distributed.Client, not NoneType"),
    ({"client": "tcp://127.0.0.1:8786"}, TypeError,
     "client must be a dask.distributed.Client, not str"),
    ({"end_time": 0}, ValueError, "end_time: '0' is not a whole number from 1 to 10"),
    ({"seeds": [1, -1]}, ValueError, "seed: '-1' is not a whole number from 0 to 4294967295"),
    ({"constant": "21"}, ValueError, "constant '21' refused: above 20 (数据错误!)"),
    ({"constant": ["1", "2"]}, ValueError,
     "constant: 2 constants for 240 runs; give one for all runs or one for each"),
    ({"seeds": None, "states": ["1 2 3\n"]}, ValueError,
     "states[0]:1: 3 values; a body line holds six: x y z vx vy vz"),
    ({"chunk": 0}, ValueError, "chunk must be a whole number of runs from 1, not 0"),
    ({"chunk": 2.5}, TypeError, "chunk must be an int, not float"),
    ({"progress": 1}, TypeError,
     "progress must be None, True, False or a callable progress(done, total), not int"),
    ({"timeout": 0}, ValueError, "timeout must be a number of seconds above 0, not 0"),
    ({"timeout": math.nan}, ValueError, "timeout must be a number of seconds above 0, not nan"),
    ({"timeout": "60"}, TypeError, "timeout must be a number of seconds or None, not str"),
]


@pytest.mark.parametrize("change, error, message", REFUSED,
                         ids=[repr(row[0])[:40] for row in REFUSED])
def test_refusals_before_any_task(local_client, change, error, message):
    arguments = {"client": local_client, "seeds": SEEDS, **change}
    with NoTasks(local_client), pytest.raises(error) as raised:
        quorvane.distributed.ensemble(**arguments)
    assert str(raised.value) == message


def test_numpy_chunk_and_no_runs(local_client, expected):
    assert same_columns(quorvane.distributed.ensemble(local_client, SEEDS, "12.5", 2,
                                                      chunk=numpy.int64(100)), expected)
    with NoTasks(local_client):
        empty = quorvane.distributed.ensemble(local_client, [])
    assert all(len(c) == 0 for c in empty.values())


# The runs done are shown on standard error when asked, or by default when
# it is a terminal (which it is not under pytest).
def test_progress_on_standard_error(local_client, expected, capfd):
    quorvane.distributed.ensemble(local_client, SEEDS, "12.5", 2, chunk=60)
    assert capfd.readouterr().err == ""
    columns = quorvane.distributed.ensemble(local_client, SEEDS, "12.5", 2, chunk=60,
                                            progress=True)
    assert same_columns(columns, expected)
    shown = capfd.readouterr().err
    assert shown.startswith("\rquorvane: ") and shown.endswith("\n")
    assert shown.rsplit("\r", 1)[1].startswith("quorvane: 240 of 240 runs (100 %) in ")


def dask_command(name):
    """The command as a user runs it: Debian's dask-scheduler or dask-worker."""
    path = os.path.join(os.path.dirname(sys.executable), name)
    if os.access(path, os.X_OK):
        return [path]
    return [sys.executable, "-m", f"distributed.cli.{name.replace('-', '_')}"]


def start(command, tmp_path, name, env=None):
    log = open(tmp_path / f"{name}.log", "w")
    return subprocess.Popen(command, stdout=log, stderr=subprocess.STDOUT,
                            env=dict(env or os.environ, DASK_TEMPORARY_DIRECTORY=str(tmp_path)))


def stop(processes):
    for process in processes:
        if process.poll() is None:
            process.terminate()
    deadline = time.monotonic() + 10
    for process in processes:
        try:
            process.wait(timeout=max(0.1, deadline - time.monotonic()))
        except subprocess.TimeoutExpired:
            process.kill()
            process.wait()


def scheduler_address(scheduler, scheduler_file, log, wait=60):
    """The address that a starting dask-scheduler writes into its file."""
    deadline = time.monotonic() + wait
    while True:
        try:
            return json.loads(scheduler_file.read_text())["address"]
        except (OSError, ValueError, KeyError):
            pass
        assert scheduler.poll() is None, f"dask-scheduler ended:\n{log.read_text()}"
        assert time.monotonic() < deadline, f"dask-scheduler did not start within {wait} s"
        time.sleep(0.05)


@contextlib.contextmanager
def separate_cluster(tmp_path, workers=2, env=None):
    """A scheduler and `workers` workers (one thread, no nanny) as separate
    commands on the loopback address, and a client of them; yields the
    client and the worker processes, and ends every process. The scheduler
    takes a port of its own choosing and names it in its scheduler file, so
    that two runs of the suite on one machine never meet."""
    scheduler_file = tmp_path / "scheduler.json"
    scheduler = start([*dask_command("dask-scheduler"),
                       "--host", "127.0.0.1", "--port", "0", "--no-dashboard",
                       "--scheduler-file", str(scheduler_file), "--idle-timeout", "120"],
                      tmp_path, "scheduler")
    processes = [scheduler]
    try:
        address = scheduler_address(scheduler, scheduler_file, tmp_path / "scheduler.log")
        started = []
        for i in range(workers):
            worker = start([*dask_command("dask-worker"), address,
                            "--host", "127.0.0.1", "--nthreads", "1", "--no-nanny",
                            "--no-dashboard", "--death-timeout", "10",
                            "--local-directory", str(tmp_path / f"worker{i}")],
                           tmp_path, f"worker{i}", env)
            started.append(worker)
            processes.append(worker)
        with distributed.Client(address, timeout=30) as client:
            client.wait_for_workers(workers, timeout=60)
            yield client, started
    finally:
        stop(processes)
    assert all(process.poll() is not None for process in processes)


# One worker is killed while it holds chunks, and every chunk still arrives.
def test_separate_scheduler_and_workers_survive_a_killed_worker(tmp_path):
    with separate_cluster(tmp_path) as (client, workers):
        pids = {pid: addr for addr, pid in client.run(os.getpid).items()}
        assert set(pids) == {w.pid for w in workers}
        victim = workers[1]
        killed = {}

        def kill_once(done, total):
            if not killed:
                killed["held"] = len(client.processing()[pids[victim.pid]])
                victim.send_signal(signal.SIGKILL)
                victim.wait(timeout=10)

        seeds = list(range(5000, 5600))
        columns = quorvane.distributed.ensemble(client, seeds, "9.8", 3, chunk=25,
                                                progress=kill_once)
        assert killed["held"] > 0
        assert same_columns(columns, quorvane.ensemble(seeds, "9.8", 3))
        assert len(client.scheduler_info()["workers"]) == 1


# When the only worker is gone, the wait ends: after the cluster has had no
# worker for NO_WORKER_WAIT seconds, or at the timeout; nothing is left
# running on the scheduler.
@pytest.mark.parametrize("timeout, error, message", [
    (None, RuntimeError, r"no Dask worker is left \(\d+ of 2,000 runs done\); the cluster "
     r"has had none for 1 s"),
    (4, TimeoutError, r"\d+ of 2,000 runs done within the timeout of 4 s"),
])
def test_no_worker_left(tmp_path, monkeypatch, timeout, error, message):
    monkeypatch.setattr(quorvane.distributed, "NO_WORKER_WAIT", 1)
    with separate_cluster(tmp_path, workers=1) as (client, workers):
        def kill(done, total):
            if workers[0].poll() is None:
                workers[0].kill()
                workers[0].wait(timeout=10)

        started = time.monotonic()
        with pytest.raises(error, match=message):
            quorvane.distributed.ensemble(client, range(2000), end_time=5, chunk=100,
                                          progress=kill, timeout=timeout)
        assert time.monotonic() - started < 30
        assert client.run_on_scheduler(
            lambda dask_scheduler: [t.state for t in dask_scheduler.tasks.values()
                                    if t.state not in ("released", "forgotten")]) == []


# A worker that cannot import the module is named before any task is sent
# (the module is shadowed by one that fails to import).
def test_worker_without_the_module(tmp_path):
    blocked = tmp_path / "blocked" / "quorvane"
    blocked.mkdir(parents=True)
    (blocked / "__init__.py").write_text("raise ImportError('quorvane is blocked here')\n")
    env = dict(os.environ, PYTHONPATH=str(tmp_path / "blocked"))
    with separate_cluster(tmp_path, workers=1, env=env) as (client, workers):
        address = next(iter(client.scheduler_info()["workers"]))
        with NoTasks(client), pytest.raises(RuntimeError) as raised:
            quorvane.distributed.ensemble(client, SEEDS)
        assert str(raised.value).startswith(
            f"Dask worker {address} cannot import quorvane: ")
        assert "quorvane is blocked here" in str(raised.value)
