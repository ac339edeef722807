"""What the page's browser tests share: opening a page, its logs and its canvas."""

import json
import os
import shutil
import urllib.parse


def file_url(path):
    return "file://" + urllib.parse.quote(os.path.abspath(path))


def open_page(browser, url):
    """Opens `url`, forgetting the logs of what came before, and waits for the
    page's first frame."""
    browser.get_log("browser")
    browser.get_log("performance")
    browser.get(url)
    wait_for_first_frame(browser)


def wait_for_first_frame(browser):
    from selenium.webdriver.support.ui import WebDriverWait
    WebDriverWait(browser, 10).until(lambda b: b.execute_script(
        "return performance.getEntriesByName('quorvane-first-frame').length > 0"))


def console_errors(browser):
    return [entry for entry in browser.get_log("browser") if entry["level"] == "SEVERE"]


def requested_urls(browser):
    """Every URL the page asked for since the logs were last read."""
    urls = []
    for entry in browser.get_log("performance"):
        message = json.loads(entry["message"])["message"]
        if message["method"] == "Network.requestWillBeSent":
            urls.append(message["params"]["request"]["url"])
    return urls


def canvas_picture(browser, chosen="r < 250 || g < 250 || b < 250"):
    """The canvas as a PNG data URL, and how many of its pixels are `chosen`
    (a JavaScript condition on r, g, b; by default: not white), once what
    was asked of the page is drawn (after the next frame)."""
    return browser.execute_async_script("""
        var done = arguments[arguments.length - 1];
        var chosen = new Function('r', 'g', 'b', 'return ' + arguments[0]);
        requestAnimationFrame(function () { requestAnimationFrame(function () {
        var canvas = document.getElementById('scene');
        var pixels = canvas.getContext('2d').getImageData(0, 0, canvas.width, canvas.height).data;
        var count = 0;
        for (var i = 0; i < pixels.length; i += 4) {
          if (chosen(pixels[i], pixels[i + 1], pixels[i + 2])) count++;
        }
        done([canvas.toDataURL(), count]); }); });""", chosen)


def copy_to(path, folder):
    folder.mkdir(parents=True, exist_ok=True)
    return shutil.copy(path, folder)
