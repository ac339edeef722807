#!/usr/bin/python3
"""A sweep over the gravitational constant and the end time, on Dask.

For each G in a grid from 0.5 to 20 and each end time 2, 4, ..., 10, runs
SEEDS seeds (the same seeds in every cell) and plots how far apart the bodies
end up: the median of the three distances between bodies over the finished
runs, with the band from the 10th to the 90th percentile, and the collided
fraction. The runs go to a Dask cluster as tasks of CHUNK seeds each.

    PYTHONPATH=build/python examples/sweep.py [sweep.png]

By default it starts a local cluster of two worker processes on this machine
(about a minute on two cores). To run the same sweep on a real cluster, start
a scheduler on one host and workers on the others (each with the quorvane
module importable, built for the same kind of machine: `cmake --install`
puts it in Debian's python3 folder)

    dask-scheduler --host 0.0.0.0 --port 8786          # on the scheduler's host
    dask-worker tcp://scheduler-host:8786              # on each worker host

and give the script the scheduler's address:

    QUORVANE_SCHEDULER=tcp://scheduler-host:8786 examples/sweep.py

Any other way of getting a dask.distributed Client works the same (a cluster
manager such as dask-jobqueue or dask-kubernetes gives one); only the client
changes, and the results are the same bit for bit whatever the cluster.
"""

import os
import sys
import tempfile
import time

import matplotlib

matplotlib.use("Agg")
import matplotlib.pyplot as plt  # noqa: E402
import numpy  # noqa: E402
from dask.distributed import Client, LocalCluster  # noqa: E402

import quorvane  # noqa: E402
import quorvane.distributed  # noqa: E402

CONSTANTS = ["0.5", "1", "2", "3", "5", "7.5", "10", "12.5", "15", "17.5", "20"]
END_TIMES = [2, 4, 6, 8, 10]
SEEDS = range(1, 801)
CHUNK = 100


def final_distances(columns):
    """The three distances between bodies at the end of each finished run."""
    finished = columns["outcome"] == "finished"
    position = {b: numpy.stack([columns[f"{a}{b}"][finished] for a in "xyz"]) for b in (1, 2, 3)}
    pairs = [(1, 2), (2, 3), (3, 1)]
    return numpy.concatenate(
        [numpy.sqrt(((position[i] - position[j]) ** 2).sum(axis=0)) for i, j in pairs]
    ).astype(float)


def sweep(client):
    cells = {}
    total = len(CONSTANTS) * len(END_TIMES)
    for end_time in END_TIMES:
        for constant in CONSTANTS:
            columns = quorvane.distributed.ensemble(client, SEEDS, constant, end_time,
                                                    chunk=CHUNK)
            distances = final_distances(columns)
            cells[constant, end_time] = (
                numpy.percentile(distances, [10, 50, 90]),
                float(numpy.mean(columns["outcome"] == "collided")))
            if sys.stderr.isatty():
                print(f"\r{len(cells)}/{total} cells", end="", file=sys.stderr, flush=True)
    if sys.stderr.isatty():
        print(file=sys.stderr)
    return cells


def plot(cells, path):
    g = [float(c) for c in CONSTANTS]
    figure, (separation, collided) = plt.subplots(
        1, 2, figsize=(11, 4.2), gridspec_kw={"width_ratios": [3, 1.3]})
    colours = plt.cm.viridis(numpy.linspace(0, 0.9, len(END_TIMES)))
    for end_time, colour in zip(END_TIMES, colours):
        low, median, high = numpy.array([cells[c, end_time][0] for c in CONSTANTS]).T
        separation.plot(g, median, "o-", color=colour, label=f"end time {end_time}")
        separation.fill_between(g, low, high, color=colour, alpha=0.15)
        collided.plot(g, [cells[c, end_time][1] for c in CONSTANTS], "o-", color=colour)
    separation.set_yscale("log")
    separation.set_xlabel("gravitational constant G")
    separation.set_ylabel("final distance between bodies")
    separation.set_title(f"Median and 10–90% band over {len(SEEDS)} seeds × 3 pairs")
    separation.legend(fontsize="small")
    collided.set_xlabel("gravitational constant G")
    collided.set_ylabel("collided fraction")
    collided.set_ylim(-0.05, 1.05)
    collided.set_title("Collisions")
    figure.tight_layout()
    figure.savefig(path, dpi=100)


def main():
    path = sys.argv[1] if len(sys.argv) > 1 else "sweep.png"
    started = time.monotonic()
    address = os.environ.get("QUORVANE_SCHEDULER")
    if address:
        with Client(address) as client:
            cells = sweep(client)
    else:
        with tempfile.TemporaryDirectory() as scratch, \
                LocalCluster(n_workers=2, threads_per_worker=1, processes=True,
                             dashboard_address=None, local_directory=scratch) as cluster, \
                Client(cluster) as client:
            cells = sweep(client)
    plot(cells, path)
    print(f"{path}: {len(CONSTANTS) * len(END_TIMES) * len(SEEDS)} runs in "
          f"{time.monotonic() - started:.0f} s", file=sys.stderr)


if __name__ == "__main__":
    main()
