"""Headless Chromium for the page's tests, and what they share.

Chromium, its driver and selenium are Debian packages (chromium,
chromium-driver, python3-selenium) that scripts/install-deps installs. Where
one is missing the tests are skipped with a message saying so, except in CI
(CI=true), where a missing browser is a failure.
"""

import os
import subprocess

import pytest

# The closed network here refuses many of the connections Chromium opens for
# itself unless its background services are off.
CHROMIUM_FLAGS = ["--headless", "--no-sandbox", "--disable-gpu", "--disable-quic",
                  "--no-first-run", "--disable-background-networking",
                  "--disable-component-update", "--disable-sync"]
VIEWPORT = {"width": 1280, "height": 720}


def _missing():
    missing = [name for name, path in [("chromium", "/usr/bin/chromium"),
                                       ("chromium-driver", "/usr/bin/chromedriver")]
               if not os.access(path, os.X_OK)]
    try:
        import selenium  # noqa: F401
    except ImportError:
        missing.append("python3-selenium")
    return missing


@pytest.fixture(scope="session")
def browser(tmp_path_factory):
    """A headless Chromium at a 1280 x 720 viewport, logging the console and
    the network."""
    missing = _missing()
    if missing:
        message = ("the browser tests need " + ", ".join(missing) +
                   " (Debian packages that scripts/install-deps installs)")
        if os.environ.get("CI") == "true":
            pytest.fail(message + "; CI runs them")
        pytest.skip(message)
    from selenium import webdriver
    from selenium.webdriver.chrome.service import Service

    options = webdriver.ChromeOptions()
    options.binary_location = "/usr/bin/chromium"
    for flag in CHROMIUM_FLAGS:
        options.add_argument(flag)
    options.add_argument("--user-data-dir=" + str(tmp_path_factory.mktemp("chromium-profile")))
    options.add_argument("--window-size=1280,900")
    options.set_capability("goog:loggingPrefs", {"browser": "ALL", "performance": "ALL"})
    driver = webdriver.Chrome(service=Service("/usr/bin/chromedriver"), options=options)
    try:
        driver.execute_cdp_cmd("Emulation.setDeviceMetricsOverride",
                               dict(VIEWPORT, deviceScaleFactor=1, mobile=False))
        yield driver
    finally:
        driver.quit()


@pytest.fixture(scope="session")
def cli():
    """Runs quorvane-cli with the given arguments and returns the completed process."""
    path = os.environ["QUORVANE_CLI"]

    def run(*args):
        return subprocess.run([path, *map(str, args)], capture_output=True, text=True,
                              timeout=120, env=dict(os.environ, LC_ALL="C"))

    return run
