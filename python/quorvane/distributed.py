"""Quorvane's ensembles on a Dask cluster (dask.distributed).

    from dask.distributed import Client
    import quorvane.distributed
    client = Client("tcp://scheduler-host:8786")   # or Client(LocalCluster(...))
    columns = quorvane.distributed.ensemble(client, range(100_000), end_time=10)

The seeds are cut into chunks of `chunk` seeds; each chunk is one Dask task
that runs quorvane.ensemble() on its worker, and the chunks' columns are put
back together in the order of `seeds`. Each run is exactly the single run with
its seed, so the result is the same as quorvane.ensemble()'s whatever the
number of workers, hosts or the chunk size. A chunk whose worker dies is run
again by Dask on another worker (up to the scheduler's allowed failures), so
no result is lost. Every worker needs the quorvane module importable, built
for the same kind of machine.
"""

import numpy

import quorvane
from quorvane._core import checked_seeds

__all__ = ["ensemble"]


def _run_chunk(seeds, constant, end_time, jobs):
    return quorvane.ensemble(seeds, constant, end_time, jobs)


def ensemble(client, seeds, constant="9.8", end_time=1, *, chunk=1000, jobs=1,
             progress=None):
    """Runs quorvane.ensemble(seeds, constant, end_time) as Dask tasks on `client`.

    client: a dask.distributed.Client.
    seeds: an iterable of seeds (0 to 4294967295).
    chunk: seeds per task (default 1000: a task of some 1.2 s at end time 10,
        long enough that Dask's cost per task, a few milliseconds, is small).
    jobs: threads per task (default 1: one task per worker thread keeps every
        core busy when each worker has as many threads as cores).
    progress: called on the calling thread as progress(done, total) with the
        runs done so far, after each chunk arrives.

    Returns the same dict of numpy arrays as quorvane.ensemble(), in the order
    of `seeds`. Bad input raises the ValueError or TypeError that
    quorvane.ensemble() raises, before any task is sent.
    """
    from dask.distributed import as_completed

    if isinstance(chunk, bool) or not isinstance(chunk, int) or chunk < 1:
        raise ValueError(f"chunk must be a whole number of seeds from 1, not {chunk!r}")
    # Everything is checked on the caller's side first, with the messages of
    # a local ensemble (which, given no seeds, checks the rest and runs nothing).
    seeds = checked_seeds(seeds)
    empty = quorvane.ensemble([], constant, end_time, jobs)
    if len(seeds) == 0:
        return empty
    chunks = [seeds[i:i + chunk] for i in range(0, len(seeds), chunk)]
    futures = client.map(_run_chunk, chunks, constant=constant, end_time=end_time, jobs=jobs,
                         pure=False)
    index_of = {future.key: i for i, future in enumerate(futures)}
    results = [None] * len(chunks)
    done = 0
    try:
        for future in as_completed(futures):
            i = index_of[future.key]
            results[i] = future.result()
            done += len(chunks[i])
            if progress is not None:
                progress(done, len(seeds))
    finally:
        client.cancel([f for f in futures if not f.done()])
    return {name: numpy.concatenate([r[name] for r in results]) for name in results[0]}

