#!/usr/bin/python3
"""A sweep over the gravitational constant and the end time, on Dask.

For each G in a grid from 0.5 to 20 and each end time 2, 4, ..., 10, runs
SEEDS seeds (the same seeds in every cell) and plots how far apart the bodies
end up: the median of the three distances between bodies over the finished
runs, with the band from the 10th to the 90th percentile; and how near the
runs came to the collision test at their end: the smallest gap between two
bodies on one axis, which a collision needs below 0.00000001, with how many
runs collided and the 95 % upper bound of that fraction. Every cell goes to
the Dask cluster at once, as tasks of CHUNK seeds each, and the cells are
gathered as their tasks complete, so that every worker stays busy.

    PYTHONPATH=build/python examples/sweep.py [sweep.png]

By default it starts a local cluster of two worker processes on this machine
(some 20 seconds on two cores). To run the same sweep on a real cluster, start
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

import math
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


PAIRS = [(1, 2), (2, 3), (3, 1)]


def final_distances(columns):
    """The three distances between bodies at the end of each finished run."""
    finished = columns["outcome"] == "finished"
    position = {b: numpy.stack([columns[f"{a}{b}"][finished] for a in "xyz"]) for b in (1, 2, 3)}
    return numpy.concatenate(
        [numpy.sqrt(((position[i] - position[j]) ** 2).sum(axis=0)) for i, j in PAIRS]
    ).astype(float)


def smallest_axis_gaps(columns):
    """For each finished run, the smallest gap between two bodies on one axis
    at its end: what the collision test compares with 0.00000001."""
    finished = columns["outcome"] == "finished"
    gaps = [abs(columns[f"{a}{i}"][finished] - columns[f"{a}{j}"][finished])
            for a in "xyz" for i, j in PAIRS]
    return numpy.min(gaps, axis=0).astype(float)


def upper_bound(collided, runs, z=1.96):
    """The upper end of the 95 % Wilson score interval of collided / runs."""
    p = collided / runs
    centre = p + z * z / (2 * runs)
    spread = z * math.sqrt(p * (1 - p) / runs + z * z / (4 * runs * runs))
    return (centre + spread) / (1 + z * z / runs)


def sweep(client):
    cells = [(constant, end_time) for end_time in END_TIMES for constant in CONSTANTS]
    pending = [quorvane.distributed.submit(client, SEEDS, constant, end_time, chunk=CHUNK)
               for constant, end_time in cells]
    results = {}
    for cell, columns in zip(cells, quorvane.distributed.gather(pending)):
        results[cell] = (numpy.percentile(final_distances(columns), [10, 50, 90]),
                         numpy.min(smallest_axis_gaps(columns), initial=numpy.inf),
                         int(numpy.sum(columns["outcome"] == "collided")))
    return results


def plot(cells, path):
    g = [float(c) for c in CONSTANTS]
    figure, (separation, gaps) = plt.subplots(
        1, 2, figsize=(11, 4.4), gridspec_kw={"width_ratios": [3, 2]})
    colours = plt.cm.viridis(numpy.linspace(0, 0.9, len(END_TIMES)))
    for end_time, colour in zip(END_TIMES, colours):
        low, median, high = numpy.array([cells[c, end_time][0] for c in CONSTANTS]).T
        separation.plot(g, median, "o-", color=colour, label=str(end_time))
        separation.fill_between(g, low, high, color=colour, alpha=0.15)
        gaps.plot(g, [cells[c, end_time][1] for c in CONSTANTS], "o-", color=colour)
    separation.set_yscale("log")
    separation.set_xlabel("gravitational constant G")
    separation.set_ylabel("final distance between bodies (length units)")
    separation.set_title(f"Median and 10–90 % band over {len(SEEDS)} seeds × 3 pairs")
    separation.legend(title="end time (× 1000 steps)", fontsize="small", ncols=5)
    gaps.axhline(1e-8, color="firebrick", linestyle="--")
    gaps.text(g[0], 3e-8, "collision: a gap below 0.00000001", color="firebrick",
              fontsize="small", va="bottom")
    gaps.set_yscale("log")
    gaps.set_ylim(1e-9, None)
    gaps.set_xlabel("gravitational constant G")
    gaps.set_ylabel("smallest gap on one axis at the end")
    collided = sum(cell[2] for cell in cells.values())
    runs = len(SEEDS) * len(cells)
    worst = max(upper_bound(cell[2], len(SEEDS)) for cell in cells.values())
    gaps.set_title(f"Smallest over {len(SEEDS)} seeds; {collided:,} of {runs:,} runs collided\n"
                   f"(95 % upper bound of the fraction per cell: {100 * worst:.2f} %)",
                   fontsize="medium")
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
