"""What a screen reader finds of Quorvane's window through AT-SPI.

Run by accessibility_e2e.sh while the program runs with its window active and
the focus on Start, on a session bus with the accessibility bus: checks the
names, roles and "labelled by" links of the controls, the spin field's value
and its arrows' actions, the picture's description, that a run's report is
announced (a notification shown, named by the report's length) while the focus
stays on Start, and that focusing the output pane after a run reports that
pane, named, with the report as its text.
Exits 1 with a line per failure.
"""

import subprocess
import sys
import time

import pyatspi
from gi.repository import GLib

failures = []


def check(condition, message):
    if not condition:
        failures.append(message)
        print("FAIL: " + message, file=sys.stderr)


def application(name, seconds=30):
    deadline = time.monotonic() + seconds
    while time.monotonic() < deadline:
        desktop = pyatspi.Registry.getDesktop(0)
        for i in range(desktop.childCount):
            app = desktop.getChildAtIndex(i)
            if app is not None and app.name == name and app.childCount > 0:
                return app
        time.sleep(0.1)
    return None


def descendants(node):
    for i in range(node.childCount):
        child = node.getChildAtIndex(i)
        yield child
        yield from descendants(child)


def labelled_by(node):
    return [
        relation.getTarget(0).name
        for relation in node.getRelationSet()
        if relation.getRelationType() == pyatspi.RELATION_LABELLED_BY
    ]


app = application("quorvane")
if app is None:
    print("FAIL: no application named quorvane on the accessibility bus", file=sys.stderr)
    sys.exit(1)
window = app.getChildAtIndex(0)
check(window.getRoleName() == "frame" and window.name == "Quorvane",
      f"the window is a {window.getRoleName()} named {window.name!r}")

nodes = list(descendants(window))
by_role = {}
for node in nodes:
    by_role.setdefault(node.getRoleName(), []).append(node)

# Every control a user reaches has a name.
for role in ("push button", "text", "spin button", "image"):
    for node in by_role.get(role, []):
        check(node.name != "", f"an unnamed {role}")
check(sorted(n.name for n in by_role.get("push button", [])) == sorted(["开始", "退出", "增加", "减少"]),
      f"buttons {[n.name for n in by_role.get('push button', [])]}")

texts = {node.name: node for node in by_role.get("text", [])}
constant = texts.get("引力常数 =")
check(constant is not None, f"no text named by its label among {list(texts)}")
if constant is not None:
    check(labelled_by(constant) == ["引力常数 ="], f"the constant field is labelled by {labelled_by(constant)}")

spins = by_role.get("spin button", [])
check(len(spins) == 1, f"{len(spins)} spin buttons")
if spins:
    spin = spins[0]
    check(spin.name == "迭代次数 =", f"the spin field is named {spin.name!r}")
    check(labelled_by(spin) == ["迭代次数 ="], f"the spin field is labelled by {labelled_by(spin)}")
    value = spin.queryValue()
    check((value.currentValue, value.minimumValue, value.maximumValue) == (1, 1, 10),
          f"value {value.currentValue} in {value.minimumValue}..{value.maximumValue}")
    check(value.minimumIncrement == 1, f"step {value.minimumIncrement}")
    arrows = {spin.getChildAtIndex(i).name: spin.getChildAtIndex(i) for i in range(spin.childCount)}
    up = arrows.get("增加")
    check(up is not None, f"the spin field's arrows are {list(arrows)}")
    if up is not None:
        action = up.queryAction()
        names = [action.getName(i) for i in range(action.nActions)]
        check(names == ["Press"], f"the up arrow's actions are {names}")
        if names == ["Press"]:
            action.doAction(0)
            deadline = time.monotonic() + 5
            while spin.queryValue().currentValue != 2 and time.monotonic() < deadline:
                time.sleep(0.05)
            check(spin.queryValue().currentValue == 2, "pressing the up arrow did not step the value")
            text = spin.queryText()
            check(text.getText(0, -1) == "2", f"the spin field shows {text.getText(0, -1)!r}")

images = by_role.get("image", [])
check(len(images) == 1 and images[0].description != "", "the picture has no description")

# Start (Space, the focus being on Start): the report is announced as a
# notification shown while Start keeps the focus. Then Tab twice: Exit, the
# output pane.
start = next((n for n in by_role.get("push button", []) if n.name == "开始"), None)
focused = []
announced = []


def on_focus(event):
    if event.detail1 == 1:
        focused.append(event.source)
        if event.source.getRoleName() == "text":
            pyatspi.Registry.stop()


def on_showing(event):
    if event.detail1 == 1 and event.source.getRoleName() == "notification":
        on_start = start is not None and start.getState().contains(pyatspi.STATE_FOCUSED)
        announced.append((event.source.name, on_start))


def press(*keys):
    subprocess.run(["xdotool", "key", "--clearmodifiers", *keys], check=True)
    return False


pyatspi.Registry.registerEventListener(on_focus, "object:state-changed:focused")
pyatspi.Registry.registerEventListener(on_showing, "object:state-changed:showing")
GLib.timeout_add(200, press, "space")
GLib.timeout_add(2500, press, "Tab", "Tab")
GLib.timeout_add(15000, lambda: pyatspi.Registry.stop() or False)
pyatspi.Registry.start()
check(announced == [("输出已更新：33 行", True)],
      f"after Start, the notifications shown (name, Start focused) are {announced}")
if focused:
    pane = focused[-1]
    check(pane.getRoleName() == "text" and pane.name == "输出",
          f"focusing the output pane reports a {pane.getRoleName()} named {pane.name!r}")
    report = pane.queryText().getText(0, -1)
    check("初始位置：" in report and "最终位置：" in report, f"the focused pane's text is {report[:40]!r}")
else:
    check(False, "no focus event")

if failures:
    sys.exit(1)
print("AT-SPI: names, labels, the spin field's value and arrows, the picture, the announced report, "
      "the focused pane")
