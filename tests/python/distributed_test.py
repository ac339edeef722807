"""quorvane.distributed: ensembles as Dask tasks give exactly the local ensemble.

Two deployments: a LocalCluster with two worker processes, and a scheduler
and two workers started as separate commands on 127.0.0.1, as a cluster is
deployed, one of which is killed mid-sweep. Every process is ended at the end
of its test, whatever happens; workers also end themselves once their
scheduler has been gone for a few seconds.
"""

import os
import signal
import socket
import subprocess
import sys
import time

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


def test_refusals_before_any_task(local_client):
    with pytest.raises(ValueError, match="--end-time: '0'"):
        quorvane.distributed.ensemble(local_client, SEEDS, end_time=0)
    with pytest.raises(ValueError, match="--seed: '-1'"):
        quorvane.distributed.ensemble(local_client, [1, -1])
    with pytest.raises(ValueError, match="数据错误!"):
        quorvane.distributed.ensemble(local_client, SEEDS, constant="21")
    with pytest.raises(ValueError, match="chunk"):
        quorvane.distributed.ensemble(local_client, SEEDS, chunk=0)
    assert all(len(c) == 0 for c in quorvane.distributed.ensemble(local_client, []).values())


def free_port():
    with socket.socket() as s:
        s.bind(("127.0.0.1", 0))
        return s.getsockname()[1]


def dask_command(name):
    """The command as a user runs it: Debian's dask-scheduler or dask-worker."""
    path = os.path.join(os.path.dirname(sys.executable), name)
    if os.access(path, os.X_OK):
        return [path]
    return [sys.executable, "-m", f"distributed.cli.{name.replace('-', '_')}"]


def start(command, tmp_path, name):
    log = open(tmp_path / f"{name}.log", "w")
    return subprocess.Popen(command, stdout=log, stderr=subprocess.STDOUT,
                            env=dict(os.environ, DASK_TEMPORARY_DIRECTORY=str(tmp_path)))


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


# A scheduler and two workers as separate commands on the loopback address;
# one worker is killed while it holds chunks, and every chunk still arrives.
def test_separate_scheduler_and_workers_survive_a_killed_worker(tmp_path):
    port = free_port()
    address = f"tcp://127.0.0.1:{port}"
    scheduler = start([*dask_command("dask-scheduler"),
                       "--host", "127.0.0.1", "--port", str(port), "--no-dashboard",
                       "--idle-timeout", "120"], tmp_path, "scheduler")
    processes = [scheduler]
    try:
        workers = []
        for i in range(2):
            worker = start([*dask_command("dask-worker"), address,
                            "--host", "127.0.0.1", "--nthreads", "1", "--no-nanny",
                            "--no-dashboard", "--death-timeout", "10",
                            "--local-directory", str(tmp_path / f"worker{i}")],
                           tmp_path, f"worker{i}")
            workers.append(worker)
            processes.append(worker)
        with distributed.Client(address, timeout=30) as client:
            client.wait_for_workers(2, timeout=60)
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
    finally:
        stop(processes)
    assert all(process.poll() is not None for process in processes)
