"""Quorvane: the three-body simulation in exact 80-bit arithmetic, from Python.

run() makes one run exactly as quorvane-cli does; Simulation is a run under
way, advanced, looked at, saved and loaded (the command line's checkpoints);
ensemble() runs many seeds or states on threads; quorvane.distributed
spreads an ensemble over a Dask cluster. Every value is a numpy.longdouble
holding the run's 80-bit value bit for bit.

"""

from quorvane import _core
from quorvane._core import (Run, Simulation, Trajectory, __version__, ensemble, hex_text,
                            run)

__doc__ += _core.__doc__

__all__ = ["Run", "Simulation", "Trajectory", "__version__", "ensemble", "hex_text", "run"]
