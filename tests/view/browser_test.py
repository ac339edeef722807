"""The run's page (quorvane-cli --view) in headless Chromium: it opens alone,
draws and plays, shows each step's exact values, marks a collision, and is
operated from the keyboard with named controls."""

import csv
import json
import os
import time

import pytest
from selenium.webdriver.common.keys import Keys

from browser_support import (canvas_picture, console_errors, copy_to, file_url, open_page,
                             requested_urls)

# The golden run that collides: bodies 1 and 2 on the y axis in step 251.
COLLIDING_STATE = """-0xap+2 -0xc.029c10624dd2ef5p+8 0xfp+2 0 0 0
0x8.2p+4 -0xb.4p+3 0xfp+0 0 0 0
-0x9.6p+3 0xap+4 -0xd.2p+4 0 0 0
"""
VALUE_NAMES = ["x", "y", "z", "vx", "vy", "vz"]


@pytest.fixture(scope="module")
def pages(cli, tmp_path_factory):
    """A finished run's page (seed 42 to end time 10, every 10th step, with a
    comma as the separator) beside its exact trajectory and JSON, and a
    collided run's page."""
    folder = tmp_path_factory.mktemp("pages")
    run = cli("--seed", 42, "--end-time", 10, "--decimal-separator", ",", "--every", 10,
              "--view", folder / "run.html", "--trajectory", folder / "run.csv", "--exact",
              "--with-velocities", "--format", "json")
    assert run.returncode == 0, run.stderr
    (folder / "collided.state").write_text(COLLIDING_STATE)
    collided = cli("--state", folder / "collided.state", "--constant", 3,
                   "--view", folder / "collided.html")
    assert collided.returncode == 1, collided.stderr
    with open(folder / "run.csv", newline="") as file:
        rows = list(csv.DictReader(file))
    return {"run": folder / "run.html", "collided": folder / "collided.html",
            "trajectory": rows, "json": json.loads(run.stdout)}


def element(browser, id):
    return browser.find_element("id", id)


def shown_step(browser):
    return element(browser, "panel-step").text


def panel_values(browser):
    """The panel's rows: name, the report's text, the exact text."""
    return [[cell.text for cell in row.find_elements("css selector", "th, td")]
            for row in browser.find_elements("css selector", "#values tr")]


def move_slider(browser, row):
    browser.execute_script("""
        var slider = document.getElementById('step');
        slider.value = arguments[0];
        slider.dispatchEvent(new Event('input'));""", row)


def test_page_opens_alone_loading_nothing(browser, pages, tmp_path):
    # A copy in another folder is the same page: it needs nothing beside it.
    copy = copy_to(pages["run"], tmp_path / "elsewhere")
    open_page(browser, file_url(copy))
    assert console_errors(browser) == []
    assert requested_urls(browser) == [file_url(copy)]
    assert browser.title == "Quorvane: G = 9.8, seed 42"
    _, inked = canvas_picture(browser)
    assert inked > 2000, "the picture is blank"
    assert browser.find_element("css selector", ".sampling").text == \
        "The page holds 1,001 of the run's steps: step 0, every 10th step and step 10000."


def test_playing_moves_the_picture_and_the_step(browser, pages):
    open_page(browser, file_url(pages["run"]))
    before, _ = canvas_picture(browser)
    play = element(browser, "play")
    play.click()
    assert play.text == "Pause"
    time.sleep(0.8)
    after, _ = canvas_picture(browser)
    play.click()
    assert play.text == "Play"
    assert after != before
    assert int(element(browser, "step").get_attribute("value")) > 0
    assert int(shown_step(browser)) > 0


# The panel shows each row's exact values as the trajectory holds them, and
# as the report prints them with the run's separator where the JSON has them.
@pytest.mark.parametrize("row", [0, 1, 537, 1000])
def test_slider_shows_the_exact_values_of_the_step(browser, pages, row):
    open_page(browser, file_url(pages["run"]))
    move_slider(browser, row)
    expected = pages["trajectory"][row]
    assert shown_step(browser) == expected["step"]
    values = panel_values(browser)
    assert values[0] == ["clock t", values[0][1], expected["t"]]
    for body in range(3):
        for k, name in enumerate(VALUE_NAMES):
            cells = values[1 + 6 * body + k]
            assert cells[0] == f"body {body + 1} {name}"
            assert cells[2] == expected[f"{name}{body + 1}"], cells
            system = {0: "initial", 1000: "final"}.get(row)
            if system:
                value = pages["json"][system][body][name]
                assert cells[2] == value["hex"]
                assert cells[1] == value["text"].replace(".", ","), cells
    assert element(browser, "step").get_attribute("aria-valuetext") == \
        f"step {expected['step']}, clock {values[0][1]}"


def test_collision_is_marked_and_worded(browser, pages):
    open_page(browser, file_url(pages["collided"]))
    wording = "天体碰撞! collided in step 251 (y axis, bodies 1 and 2)"
    assert browser.find_element("css selector", ".outcome").text == wording + "."
    note = element(browser, "panel-collision")
    assert not note.is_displayed()
    element(browser, "step").send_keys(Keys.END)
    assert shown_step(browser) == "250"
    assert note.text == "Then: " + wording
    _, marker = canvas_picture(browser, "r > 200 && g < 40 && b < 40")
    assert marker > 50, "no collision marker"
    assert console_errors(browser) == []


def test_keyboard_turns_zooms_plays_and_steps(browser, pages):
    open_page(browser, file_url(pages["run"]))
    canvas = element(browser, "scene")
    start, _ = canvas_picture(browser)
    canvas.send_keys(Keys.ARROW_LEFT)
    turned, _ = canvas_picture(browser)
    assert turned != start
    canvas.send_keys("+")
    zoomed, _ = canvas_picture(browser)
    assert zoomed != turned
    # Tab goes from the picture through the controls in their order.
    canvas.send_keys(Keys.TAB)
    assert browser.switch_to.active_element == element(browser, "play")
    slider = element(browser, "step")
    slider.send_keys(Keys.ARROW_RIGHT)
    assert slider == browser.switch_to.active_element
    assert shown_step(browser) == "10"
    slider.send_keys(Keys.SPACE)
    assert element(browser, "play").text == "Pause"
    slider.send_keys(Keys.SPACE)
    assert element(browser, "play").text == "Play"
    slider.send_keys(Keys.HOME)
    assert shown_step(browser) == "0"
    element(browser, "reset").send_keys(Keys.ENTER)
    reset, _ = canvas_picture(browser)
    assert reset == start
    assert console_errors(browser) == []


def test_controls_are_named_for_screen_readers(browser, pages):
    open_page(browser, file_url(pages["run"]))
    names = {id: element(browser, id).accessible_name
             for id in ["scene", "play", "step", "speed", "reset"]}
    assert names == {
        "scene": "The three bodies in 3D with their trails, the axes and the centre of mass",
        "play": "Play", "step": "Step", "speed": "Speed", "reset": "Reset view"}
    assert element(browser, "step").aria_role == "slider"
    assert element(browser, "scene").aria_role == "image"


def test_screenshot(browser, pages):
    """Takes the picture that docs/view.png shows (QUORVANE_VIEW_SCREENSHOT)."""
    open_page(browser, file_url(pages["run"]))
    move_slider(browser, 620)
    element(browser, "scene").send_keys(Keys.ARROW_LEFT)
    path = os.environ.get("QUORVANE_VIEW_SCREENSHOT")
    if path:
        assert browser.save_screenshot(path)
