"""Quorvane: the three-body simulation in exact 80-bit arithmetic, from Python.

run() makes one run exactly as quorvane-cli does; Simulation is a run under
way, advanced, looked at, saved and loaded (the command line's checkpoints);
ensemble() runs many seeds or states on threads; quorvane.distributed
spreads an ensemble over a Dask cluster. Every value is a numpy.longdouble
holding the run's 80-bit value bit for bit.

"""

from __future__ import annotations

from typing import TYPE_CHECKING, Any, Iterable, Optional, Sequence, SupportsIndex, Union

import numpy.typing

from quorvane import _core
from quorvane._core import Run, Simulation, Trajectory, TrajectoryRow, __version__, hex_text

if TYPE_CHECKING:
    from quorvane._core import _ConstantLike, _StateLike

__doc__ += _core.__doc__

__all__ = ["Run", "Simulation", "Trajectory", "TrajectoryRow", "__version__", "ensemble",
           "hex_text", "run"]


# run() and ensemble() are Python functions over the compiled ones so that
# they pickle (by name), as Dask's tasks need: the compiled functions do not.
def _text(function: Any) -> str:
    """A compiled function's documentation without pybind11's signature line."""
    signature, _, text = function.__doc__.partition("\n\n")
    return str(text if signature.startswith(function.__name__ + "(") else function.__doc__)


def run(constant: Optional[_ConstantLike] = None, end_time: SupportsIndex = 1, *,
        seed: Optional[SupportsIndex] = None, state: Optional[_StateLike] = None,
        every: Optional[SupportsIndex] = None, with_velocities: bool = False) -> Run:
    return _core.run(constant, end_time, seed=seed, state=state, every=every,
                     with_velocities=with_velocities)


def ensemble(seeds: Optional[Iterable[SupportsIndex]] = None,
             constant: Union[_ConstantLike, Sequence[Optional[_ConstantLike]], None] = None,
             end_time: SupportsIndex = 1, jobs: Optional[SupportsIndex] = None, *,
             states: Optional[Union[numpy.typing.ArrayLike, Sequence[_StateLike]]] = None
             ) -> dict[str, numpy.typing.NDArray[Any]]:
    return _core.ensemble(seeds, constant, end_time, jobs, states=states)


run.__doc__ = _text(_core.run)
ensemble.__doc__ = _text(_core.ensemble)


# Runs, trajectories and simulations pickle at every protocol, 0 and 1
# included: through __reduce__, pickle hands the state (__getstate__) to
# _restore, which sets it on a new value (__setstate__).
def _restore(cls: Any, state: Any) -> Any:
    value = cls.__new__(cls)
    value.__setstate__(state)
    return value


def _reduce(self: Any) -> tuple[Any, tuple[type, Any]]:
    return _restore, (type(self), self.__getstate__())


for _class in (Run, Simulation, Trajectory):
    _class.__reduce__ = _reduce  # type: ignore[assignment]
del _class
