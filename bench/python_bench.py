#!/usr/bin/python3
"""Benchmarks of the Python module beside the C++ ones (bench/).

Usage: PYTHONPATH=build/python bench/python_bench.py [build-dir] [--skip-dask]

1. run() to end time 10 from the stepping benchmarks' fixed system against
   BM_AdvanceUntil (the same run in C++): the binding's overhead.
2. ensemble() of 48 runs to end time 10 on 2 threads against 1.
3. quorvane.distributed.ensemble() of 20,000 runs to end time 10 on a local
   Dask cluster of 2 worker processes (one thread each) against 1, in chunks
   of CHUNK seeds, and the one worker against ensemble(jobs=1) of the same
   runs in this process.

Each figure is the fastest of several repetitions, to keep what other work on
the machine adds out of it; run it on a quiet machine.
"""

import json
import statistics
import subprocess
import sys
import tempfile
import time

import quorvane
import quorvane.distributed

FIXED_STATE = """\
-0xe.ecp+8 -0xf.a6p+7 -0x9.8bcp+12 0x8.6bb64e164e164e1p-21 0xd.decfe73fe73fe74p-20 0x8.e5cf522f522f523p-21
0xc.302p+11 0xe.65fp+12 -0xd.a8ap+11 0xf.ec2893b893b893cp-20 0xc.ee7670c670c670cp-20 0xe.16db3b5b3b5b3b6p-21
0xb.33p+10 -0x8.4f7p+12 -0xe.2fbp+12 0xd.2d1675d675d675dp-21 0x8.48897de97de97dfp-20 0xb.758168a168a168ap-21
"""
CHUNK = 500


def fastest(function, repetitions, calls=1):
    """The fastest of `repetitions` timings of `calls` calls, per call, in seconds."""
    times = []
    for _ in range(repetitions):
        start = time.perf_counter()
        for _ in range(calls):
            function()
        times.append((time.perf_counter() - start) / calls)
    return min(times), statistics.median(times)


def advance_until_in_cpp(build):
    output = subprocess.run(
        [f"{build}/bench/quorvane_bench", "--benchmark_filter=^BM_AdvanceUntil$",
         "--benchmark_repetitions=8", "--benchmark_format=json"],
        capture_output=True, text=True, check=True).stdout
    times = [b["real_time"] for b in json.loads(output)["benchmarks"]
             if b.get("run_type") == "iteration"]
    return min(times) * 1e-6, statistics.median(times) * 1e-6  # microseconds


def main():
    arguments = [a for a in sys.argv[1:] if not a.startswith("--")]
    build = arguments[0] if arguments else "build"

    state = quorvane.run("0.5", 10, state=FIXED_STATE).initial
    run_best, run_median = fastest(lambda: quorvane.run("0.5", 10, state=state), 8, 100)
    cpp_best, cpp_median = advance_until_in_cpp(build)
    print(f"run() to end time 10: {run_best * 1e3:.3f} ms (median {run_median * 1e3:.3f}); "
          f"BM_AdvanceUntil {cpp_best * 1e3:.3f} ms (median {cpp_median * 1e3:.3f}); "
          f"ratio {run_best / cpp_best:.3f} (medians {run_median / cpp_median:.3f})")

    seeds = range(48)
    one, _ = fastest(lambda: quorvane.ensemble(seeds, end_time=10, jobs=1), 5)
    two, _ = fastest(lambda: quorvane.ensemble(seeds, end_time=10, jobs=2), 5)
    print(f"ensemble() of 48 runs: 1 thread {one * 1e3:.1f} ms, 2 threads {two * 1e3:.1f} ms; "
          f"speed-up {one / two:.2f}")

    if "--skip-dask" in sys.argv:
        return
    from dask.distributed import Client, LocalCluster

    seeds = range(20_000)
    local, _ = fastest(lambda: quorvane.ensemble(seeds, end_time=10, jobs=1), 2)
    figures = {}
    with tempfile.TemporaryDirectory() as scratch:
        for workers in (1, 2):
            with LocalCluster(n_workers=workers, threads_per_worker=1, processes=True,
                              dashboard_address=None, local_directory=scratch) as cluster, \
                    Client(cluster) as client:
                quorvane.distributed.ensemble(client, range(workers * 4), chunk=1)  # warm up
                figures[workers], _ = fastest(
                    lambda: quorvane.distributed.ensemble(client, seeds, end_time=10,
                                                          chunk=CHUNK, progress=False), 2)
    print(f"Dask, 20,000 runs to end time 10 in chunks of {CHUNK}: 1 worker "
          f"{figures[1]:.2f} s, 2 workers {figures[2]:.2f} s; "
          f"speed-up {figures[1] / figures[2]:.2f}; ensemble(jobs=1) {local:.2f} s, "
          f"1 worker {figures[1] / local:.3f} times its time")


if __name__ == "__main__":
    main()
