"""Quorvane: the three-body simulation in exact 80-bit arithmetic, from Python.

run() makes one run exactly as quorvane-cli does; ensemble() runs many seeds
on threads; quorvane.distributed.ensemble() spreads them over a Dask cluster.
Every value is a numpy.longdouble holding the run's 80-bit value bit for bit.
"""

from quorvane._core import Run, Trajectory, __version__, ensemble, hex_text, run

__all__ = ["Run", "Trajectory", "__version__", "ensemble", "hex_text", "run"]
