import json
import os
import pathlib
import subprocess

import pytest


@pytest.fixture(scope="session")
def cli():
    """Runs quorvane-cli with the given arguments and returns the completed process."""
    path = os.environ["QUORVANE_CLI"]

    def run(*args):
        return subprocess.run([path, *map(str, args)], capture_output=True, text=True,
                              timeout=120, env=dict(os.environ, LC_ALL="C"))

    return run


@pytest.fixture(scope="session")
def golden_runs():
    path = pathlib.Path(os.environ["QUORVANE_TEST_DATA_DIR"]) / "golden-runs.json"
    return json.loads(path.read_text(encoding="utf-8"))["runs"]
