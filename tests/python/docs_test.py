"""The Python examples of the README and of docs/python.md run as written."""

import os
import pathlib
import re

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
