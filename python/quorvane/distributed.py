"""Quorvane's ensembles on a Dask cluster (dask.distributed).

    from dask.distributed import Client
    import quorvane.distributed
    client = Client("tcp://scheduler-host:8786")   # or Client(LocalCluster(...))
    columns = quorvane.distributed.ensemble(client, range(100_000), end_time=10)

The runs (seeds, or given states) are cut into chunks of `chunk` runs; each
chunk is one Dask task that runs quorvane.ensemble() on its worker, and the
chunks' columns are put back together in the order given, as they arrive.
Each run is exactly the single run, so the result is the same as
quorvane.ensemble()'s whatever the number of workers, hosts or the chunk size.
A chunk whose worker dies is run again by Dask on another worker (up to the
scheduler's allowed failures), so no result is lost.

Every worker needs the quorvane module importable, of this version and built
for the same kind of machine: the workers are asked before any task is sent,
and a worker without it is named in a RuntimeError. When the cluster has had
no worker for 10 seconds, the wait ends with a RuntimeError (unless a
`timeout` says how long to wait); a `timeout` ends it with a TimeoutError.
Either way the tasks not done are cancelled.

submit() sends an ensemble's tasks and returns at once; gather() waits for
several submitted ensembles together, so that many small ensembles (the
cells of a sweep) keep every worker busy:

    pending = [quorvane.distributed.submit(client, seeds, g, 2) for g in constants]
    for columns in quorvane.distributed.gather(pending): ...
"""

from __future__ import annotations

import math
import numbers
import operator
import sys
import time
from typing import Any, Callable, Iterable, Optional, Sequence, Union

import numpy

import quorvane
from quorvane._core import checked_batch, checked_seeds

__all__ = ["PendingEnsemble", "ensemble", "gather", "submit"]

# How long the cluster may be without any worker before a wait without a
# timeout gives up: a worker that dies under a nanny is back well within it.
NO_WORKER_WAIT = 10.0

Progress = Union[None, bool, Callable[[int, int], Any]]


def _run_chunk(seeds, states, constant, end_time, jobs):
    return quorvane.ensemble(seeds, constant, end_time, jobs, states=states)


def _module_version():
    return quorvane.__version__


def _check_client(client) -> None:
    from distributed import Client

    if not isinstance(client, Client):
        raise TypeError(f"client must be a dask.distributed.Client, not {type(client).__name__}")


def _whole(value, name: str) -> int:
    if isinstance(value, bool) or not hasattr(value, "__index__"):
        raise TypeError(f"{name} must be an int, not {type(value).__name__}")
    number = operator.index(value)
    if number < 1:
        raise ValueError(f"{name} must be a whole number of runs from 1, not {number}")
    return number


def _check_progress(progress: Progress) -> None:
    if progress is not None and not isinstance(progress, bool) and not callable(progress):
        raise TypeError("progress must be None, True, False or a callable "
                        f"progress(done, total), not {type(progress).__name__}")


def _check_timeout(timeout) -> Optional[float]:
    if timeout is None:
        return None
    if isinstance(timeout, bool) or not isinstance(timeout, numbers.Real):
        raise TypeError(f"timeout must be a number of seconds or None, not {type(timeout).__name__}")
    if math.isnan(timeout) or timeout <= 0:
        raise ValueError(f"timeout must be a number of seconds above 0, not {timeout!r}")
    return float(timeout)


def _check_workers(client) -> None:
    """Asks every worker for its quorvane module's version, before any task."""
    answers = client.run(_module_version, on_error="return")
    for address, answer in sorted(answers.items()):
        if isinstance(answer, BaseException):
            raise RuntimeError(
                f"Dask worker {address} cannot import quorvane: {answer}; every worker needs "
                "the module (cmake --install or the python3-quorvane package), built for the "
                "same kind of machine")
        if answer != quorvane.__version__:
            raise RuntimeError(f"Dask worker {address} has quorvane {answer}, this process "
                               f"{quorvane.__version__}; the runs would not be the same")


def _one_constant(constant) -> bool:
    return (constant is None or isinstance(constant, (str, bytes))
            or not hasattr(constant, "__iter__"))


class PendingEnsemble:
    """An ensemble whose tasks submit() has sent; result() waits for its columns."""

    def __init__(self, client, futures, sizes: list[int], empty: Optional[dict]):
        self._client = client
        self._futures = futures
        self._sizes = sizes
        self._empty = empty

    @property
    def runs(self) -> int:
        """The number of runs."""
        return sum(self._sizes)

    def done(self) -> bool:
        """Whether every chunk has arrived (or failed)."""
        return all(future.done() for future in self._futures)

    def cancel(self) -> None:
        """Cancels the chunks not done."""
        self._client.cancel([future for future in self._futures if not future.done()])

    def result(self, *, timeout: Optional[float] = None, progress: Progress = None) -> dict:
        """The columns, as quorvane.ensemble() returns them; see gather()."""
        return gather([self], timeout=timeout, progress=progress)[0]

    def __repr__(self) -> str:
        done = sum(future.done() for future in self._futures)
        return (f"<quorvane.distributed.PendingEnsemble {self.runs} runs, "
                f"{done} of {len(self._futures)} chunks done>")


def submit(client, seeds: Optional[Iterable[int]] = None, constant: Any = None,
           end_time: int = 1, *, states: Any = None, chunk: int = 1000,
           jobs: int = 1) -> PendingEnsemble:
    """Sends quorvane.ensemble(seeds, constant, end_time, states=states) to
    `client` as Dask tasks and returns at once (a PendingEnsemble).

    client: a dask.distributed.Client.
    seeds, states, constant, end_time: as quorvane.ensemble() takes them.
    chunk: runs per task (default 1000: a task of some 1.2 s at end time 10,
        long enough that Dask's cost per task, a few milliseconds, is small).
    jobs: threads per task (default 1: one task per worker thread keeps every
        core busy when each worker has as many threads as cores).

    Bad input raises the ValueError or TypeError that quorvane.ensemble()
    raises, and a worker without the module a RuntimeError, before any task
    is sent.
    """
    _check_client(client)
    chunk = _whole(chunk, "chunk")
    if seeds is not None:
        seeds = checked_seeds(seeds)
    if (states is not None and hasattr(states, "__iter__")
            and not isinstance(states, (numpy.ndarray, str, bytes))):
        states = list(states)
    if not _one_constant(constant):
        constant = list(constant)
    runs = checked_batch(seeds, constant, end_time, jobs, states=states)
    if runs == 0:
        return PendingEnsemble(client, [], [],
                               quorvane.ensemble(seeds, constant, end_time, jobs, states=states))
    _check_workers(client)
    starts = range(0, runs, chunk)

    def cut(values):
        return [values[i:i + chunk] for i in starts]

    none = [None] * len(starts)
    # Every argument positional: a worker that cannot import the module then
    # fails the task (which gather() reports) rather than its connection.
    futures = client.map(
        _run_chunk, none if seeds is None else cut(seeds), none if states is None else cut(states),
        [constant] * len(starts) if _one_constant(constant) else cut(constant),
        [end_time] * len(starts), [jobs] * len(starts), pure=False)
    return PendingEnsemble(client, futures, [min(chunk, runs - i) for i in starts], None)


class _Display:
    """A line on standard error that counts the runs done."""

    def __init__(self, stream):
        self._stream = stream
        self._started = time.monotonic()
        self._shown = 0.0
        self._written = False

    def __call__(self, done: int, total: int) -> None:
        now = time.monotonic()
        if done < total and now - self._shown < 0.2:
            return
        self._shown = now
        self._written = True
        self._stream.write(f"\rquorvane: {done:,} of {total:,} runs "
                           f"({100 * done / total:.0f} %) in {now - self._started:.0f} s")
        self._stream.flush()

    def close(self) -> None:
        if self._written:
            self._stream.write("\n")
            self._stream.flush()


def _reporter(progress: Progress):
    """What is told of the runs done: progress itself when it is callable,
    else a display on standard error (by default when that is a terminal)."""
    if callable(progress) and not isinstance(progress, bool):
        return progress, None
    stream = sys.stderr
    if progress is None:
        try:
            progress = stream is not None and stream.isatty()
        except (AttributeError, ValueError):
            progress = False
    if not progress:
        return None, None
    display = _Display(stream)
    return display, display


def gather(pending: Sequence[PendingEnsemble], *, timeout: Optional[float] = None,
           progress: Progress = None) -> list[dict]:
    """Waits for submitted ensembles and returns their columns, in the order of
    `pending`; the chunks of all of them are taken as they complete.

    timeout: seconds to wait at most (None: as long as it takes); then the
        chunks not done are cancelled and TimeoutError is raised.
    progress: None (default) shows the runs done on standard error when it
        is a terminal; True always, False never; a callable is called as
        progress(done, total) after each chunk arrives.

    Without a timeout, a cluster that has had no worker for 10 seconds
    (NO_WORKER_WAIT) ends the wait with a RuntimeError; a chunk whose worker
    cannot import quorvane ends it with a RuntimeError naming the cause.
    """
    from distributed import as_completed

    pending = list(pending)
    for one in pending:
        if not isinstance(one, PendingEnsemble):
            raise TypeError(f"gather takes PendingEnsembles (from submit()), not "
                            f"{type(one).__name__}")
    timeout = _check_timeout(timeout)
    _check_progress(progress)
    report, display = _reporter(progress)

    where = {}
    for p, one in enumerate(pending):
        for i, future in enumerate(one._futures):
            where[future.key] = (p, i)
    results: list[list[Any]] = [[None] * len(one._futures) for one in pending]
    total = sum(one.runs for one in pending)
    done = 0
    futures = [future for one in pending for future in one._futures]
    started = time.monotonic()
    without_worker_since = None
    looked_at_workers = started
    completed = as_completed(futures)
    try:
        while not completed.is_empty():
            arrived = completed.next_batch(block=False)
            if not arrived:
                now = time.monotonic()
                if timeout is not None and now - started >= timeout:
                    raise TimeoutError(f"quorvane.distributed: {done:,} of {total:,} runs done "
                                       f"within the timeout of {timeout:g} s")
                if timeout is None and now - looked_at_workers >= 1:
                    looked_at_workers = now
                    if pending[0]._client.scheduler_info()["workers"]:
                        without_worker_since = None
                    elif without_worker_since is None:
                        without_worker_since = now
                    elif now - without_worker_since >= NO_WORKER_WAIT:
                        raise RuntimeError(
                            f"quorvane.distributed: no Dask worker is left ({done:,} of "
                            f"{total:,} runs done); the cluster has had none for "
                            f"{NO_WORKER_WAIT:g} s")
                time.sleep(0.02)
                continue
            for future in arrived:
                p, i = where[future.key]
                try:
                    results[p][i] = future.result()
                except ImportError as error:
                    raise RuntimeError(
                        f"a Dask worker cannot import quorvane: {error!r}; every worker needs "
                        "the module, built for the same kind of machine") from error
                done += pending[p]._sizes[i]
                if report is not None:
                    report(done, total)
    finally:
        for one in pending:
            one.cancel()
        if display is not None:
            display.close()
    return [one._empty if one._empty is not None else
            {name: numpy.concatenate([r[name] for r in chunks]) for name in chunks[0]}
            for one, chunks in zip(pending, results)]


def ensemble(client, seeds: Optional[Iterable[int]] = None, constant: Any = None,
             end_time: int = 1, *, states: Any = None, chunk: int = 1000, jobs: int = 1,
             progress: Progress = None, timeout: Optional[float] = None) -> dict:
    """Runs quorvane.ensemble(seeds, constant, end_time, states=states) as Dask
    tasks on `client` and returns its columns: submit() and then gather().

    Every argument is checked (client, chunk, progress and timeout included)
    before any task is sent.
    """
    _check_client(client)
    _whole(chunk, "chunk")
    _check_progress(progress)
    _check_timeout(timeout)
    return submit(client, seeds, constant, end_time, states=states, chunk=chunk,
                  jobs=jobs).result(timeout=timeout, progress=progress)
