"""The Python examples of the README and of docs/python.md run as written."""

import os
import pathlib
import re
import subprocess
import sys

import pytest

SOURCE = pathlib.Path(os.environ["QUORVANE_SOURCE_DIR"])


def python_blocks(path, section=None):
    """The ```python blocks of a Markdown file, or of one of its sections."""
    text = (SOURCE / path).read_text(encoding="utf-8")
    if section is not None:
        start = text.index(section)
        end = text.find("\n## ", start + len(section))
        text = text[start:end if end >= 0 else None]
    return re.findall(r"^```python\n(.*?)^```$", text, re.MULTILINE | re.DOTALL)


BLOCKS = [("README.md", i, block)
          for i, block in enumerate(python_blocks("README.md", "## From Python"))]
BLOCKS += [("docs/python.md", i, block) for i, block in enumerate(python_blocks("docs/python.md"))]


def test_the_documents_have_examples():
    assert [name for name, _, _ in BLOCKS].count("README.md") == 1
    assert [name for name, _, _ in BLOCKS].count("docs/python.md") >= 3


# Each block in a folder of its own, as a reader would paste it.
@pytest.mark.parametrize("name, index, block", BLOCKS,
                         ids=[f"{name}:{index}" for name, index, _ in BLOCKS])
def test_example_runs_as_written(tmp_path, monkeypatch, name, index, block):
    monkeypatch.chdir(tmp_path)
    exec(compile(block, f"{name} block {index}", "exec"), {})


# What the documents promise of the types, written as a user would: numpy's
# integers wherever ints are, a longdouble constant and end clock, paths as
# states, a trajectory as a sequence and an array.
TYPED_USE = """
import decimal, pathlib
import numpy, quorvane
r = quorvane.run("9.8", numpy.int32(2), seed=numpy.uint32(5), every=numpy.int64(100))
cols = quorvane.ensemble(numpy.arange(3), numpy.longdouble("9.8"), numpy.int16(2),
                         jobs=numpy.uint8(2))
sim = quorvane.Simulation(numpy.longdouble(2.5), seed=numpy.int64(1))
sim.advance(numpy.int64(10))
sim.advance_to(decimal.Decimal("1.5"))
sim.advance_to(r.clock)
positions: numpy.typing.NDArray[numpy.longdouble] = r.final[:, :3]
row: quorvane.TrajectoryRow = r.trajectory[-1]
step: int = row.step
part: quorvane.Trajectory = r.trajectory[::2]
path = numpy.asarray(r.trajectory)
later = quorvane.run(end_time=3, state=pathlib.Path("at1.txt"))
same: bool = r == None or {r: 1}[r] == 1
"""


# mypy (Debian's) finds no fault in the documents' examples, with the
# module's stub and annotations, in its strict mode. It is installed by
# scripts/install-deps; elsewhere the test is skipped without it.
def test_examples_pass_mypy(tmp_path):
    if os.environ.get("CI") != "true":
        pytest.importorskip("mypy")
    import quorvane
    files = []
    for name, index, block in BLOCKS + [("typed use", 0, TYPED_USE)]:
        files.append(tmp_path / f"{re.sub(r'[^a-z]', '_', name)}_{index}.py")
        files[-1].write_text(block, encoding="utf-8")
    checked = subprocess.run(
        [sys.executable, "-m", "mypy", "--strict", "--no-incremental", "--cache-dir", os.devnull,
         *map(str, files)],
        capture_output=True, text=True, timeout=600, cwd=tmp_path,
        env=dict(os.environ, MYPYPATH=str(pathlib.Path(quorvane.__file__).parent.parent)))
    assert checked.returncode == 0, checked.stdout + checked.stderr
