"""Runs and trajectories in a notebook: executed with nbclient, exported to
static HTML with nbconvert, the export opened in headless Chromium with no
kernel: every view draws, and views do not meet one another."""

import time

import pytest

from browser_support import (canvas_picture, console_errors, file_url, requested_urls,
                             wait_for_first_frame)

CELLS = [
    "import quorvane",
    "quorvane.run('9.8', 10, seed=42)",
    "quorvane.run('3', 1, state=STATE)",
    "quorvane.run('9.8', 2, seed=7, every=20, with_velocities=True).trajectory",
]
# The golden run that collides: bodies 1 and 2 on the y axis in step 251.
STATE = ("-0xap+2 -0xc.029c10624dd2ef5p+8 0xfp+2 0 0 0\n"
         "0x8.2p+4 -0xb.4p+3 0xfp+0 0 0 0\n"
         "-0x9.6p+3 0xap+4 -0xd.2p+4 0 0 0\n")


@pytest.fixture(scope="module")
def exported(tmp_path_factory):
    """The notebook, executed, as nbconvert's static HTML in a file."""
    nbformat = pytest.importorskip("nbformat")
    nbclient = pytest.importorskip("nbclient")
    nbconvert = pytest.importorskip("nbconvert")
    folder = tmp_path_factory.mktemp("notebook")
    notebook = nbformat.v4.new_notebook()
    notebook.cells = [nbformat.v4.new_code_cell(f"STATE = {STATE!r}")] + [
        nbformat.v4.new_code_cell(source) for source in CELLS]
    nbclient.NotebookClient(notebook, timeout=120, kernel_name="python3",
                            resources={"metadata": {"path": str(folder)}}).execute()
    outputs = [cell.outputs for cell in notebook.cells]
    html, _ = nbconvert.HTMLExporter(template_name="lab").from_notebook_node(notebook)
    path = folder / "notebook.html"
    path.write_text(html, encoding="utf-8")
    return {"path": path, "outputs": outputs}


def test_runs_and_trajectories_display_as_views(exported):
    frames = [output["data"]["text/html"] for outputs in exported["outputs"][2:]
              for output in outputs]
    assert len(frames) == 3
    for frame in frames:
        assert frame.startswith('<iframe class="quorvane-view" sandbox="allow-scripts"')


def frame_state(browser):
    return {"step": browser.find_element("id", "panel-step").text,
            "title": browser.execute_script("return document.title"),
            "outcome": [p.text for p in browser.find_elements("css selector", ".outcome")]}


def test_exported_notebook_shows_each_view_on_its_own(browser, exported):
    browser.get_log("browser")
    browser.get_log("performance")
    browser.get(file_url(exported["path"]))
    frames = browser.find_elements("css selector", "iframe.quorvane-view")
    assert len(frames) == 3
    states = []
    for frame in frames:
        # A browser draws a frame of another origin (a sandboxed one is)
        # only once it is on the screen.
        browser.execute_script("arguments[0].scrollIntoView()", frame)
        browser.switch_to.frame(frame)
        wait_for_first_frame(browser)
        _, inked = canvas_picture(browser)
        assert inked > 500, "a blank view"
        states.append(frame_state(browser))
        browser.switch_to.default_content()
    assert states == [
        {"step": "0", "title": "Quorvane: G = 9.8, seed 42",
         "outcome": ["Finished after 10000 steps, at clock 10.000000000000000195."]},
        {"step": "0", "title": "Quorvane: G = 3, a given initial state",
         "outcome": ["天体碰撞! collided in step 251 (y axis, bodies 1 and 2)."]},
        {"step": "0", "title": "Quorvane: a trajectory of 101 rows", "outcome": []},
    ]

    # Playing the first view moves it alone.
    browser.execute_script("arguments[0].scrollIntoView()", frames[0])
    browser.switch_to.frame(frames[0])
    browser.find_element("id", "play").click()
    time.sleep(0.6)
    browser.find_element("id", "play").click()
    moved = frame_state(browser)["step"]
    browser.switch_to.default_content()
    assert moved != "0"
    for frame in frames[1:]:
        browser.switch_to.frame(frame)
        assert frame_state(browser)["step"] == "0"
        browser.switch_to.default_content()

    # The views ask for nothing from the network (the export's own scripts
    # are files of the machine's) and log no error.
    assert [url for url in requested_urls(browser)
            if not url.startswith(("file:", "data:", "about:"))] == []
    assert [entry for entry in console_errors(browser) if "srcdoc" in entry["message"]] == []
