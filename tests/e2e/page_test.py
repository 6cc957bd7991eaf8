"""The page's life in the window.

When the engine's content process behind the page ends (here: killed from
outside, as a crash or the system's out-of-memory killer would), the window
reloads its page once; when it ends again soon after that reload, the window
asks the user instead of reloading for good, and stays open. A page that is
busy is left alone at first, and the user is asked whether to wait once it
has lasted. The user's browser keys reload the page (F5, Ctrl+R) and go back
(Alt+Left) and forward (Alt+Right) in its history.

  /usr/bin/python3 tests/e2e/page_test.py ULMOK_DRIVER
"""

import json
import os
import signal
import subprocess
import sys
import time
import unittest
from pathlib import Path

sys.path.insert(0, str(Path(__file__).resolve().parent))
import harness  # noqa: E402

setUpModule, tearDownModule = harness.module_session(__name__)

# Each load counts itself in the page's storage, which outlives the process.
SCRIPT = harness.PAGE_PRELUDE + r"""
const loads = Number(localStorage.getItem('loads') || 0) + 1;
localStorage.setItem('loads', String(loads));
if (loads === 1 && localStorage.getItem('walk')) setTimeout(() => { location.href = '/?second'; }, 200);
return {loads, greeting: (await outcome('greet', {name: 'again'})).resolved};
"""


def descendants(pid):
    """The processes below `pid`, nearest first."""
    children = {}
    for entry in Path("/proc").iterdir():
        if not entry.name.isdigit():
            continue
        try:
            fields = (entry / "stat").read_text().rsplit(")", 1)[1].split()
        except OSError:
            continue
        children.setdefault(int(fields[1]), []).append(int(entry.name))
    found, queue = [], [pid]
    while queue:
        for child in children.get(queue.pop(0), []):
            found.append(child)
            queue.append(child)
    return found


def content_process(pid):
    for child in descendants(pid):
        try:
            if Path("/proc/%d/comm" % child).read_text().strip().startswith("WebKitWebProces"):
                return child
        except OSError:
            pass
    return None


class Driven:
    """A driver run whose output is read line by line while it runs."""

    def __init__(self, loads, timeout, script_text=SCRIPT):
        script = SESSION.scratch / ("page-%d.js" % time.monotonic_ns())
        script.write_text(script_text)
        self.process = subprocess.Popen(
            [SESSION.driver, "--timeout", str(timeout), "--loads", str(loads), harness.LOCAL_PAGE, str(script)],
            env=SESSION.env(), stdout=subprocess.PIPE, stderr=subprocess.PIPE, text=True)
        self.lines = []

    def next_result(self):
        for text in self.process.stdout:
            line = json.loads(text)
            self.lines.append(line)
            if "result" in line or "error" in line:
                return line
        return None

    def kill_content_process(self):
        pid = content_process(self.process.pid)
        if pid is None:
            raise AssertionError("no content process below the driver")
        os.kill(pid, signal.SIGKILL)

    def finish(self):
        out, err = self.process.communicate(timeout=60)
        self.lines += [json.loads(text) for text in out.splitlines() if text.strip()]
        return err


class RendererEnds(unittest.TestCase):
    def setUp(self):
        # A fresh count for each run.
        SESSION.run(harness.LOCAL_PAGE, "localStorage.clear(); return true;")

    def test_the_page_is_reloaded_once_and_answers_again(self):
        run = Driven(loads=2, timeout=30)
        first = run.next_result()
        self.assertEqual(first, {"result": {"loads": 1, "greeting": "Hello, again! You've been greeted from C++!"}})
        run.kill_content_process()
        second = run.next_result()
        stderr = run.finish()
        self.assertEqual(second, {"result": {"loads": 2, "greeting": "Hello, again! You've been greeted from C++!"}},
                         stderr)
        self.assertEqual(run.process.returncode, 0, stderr)
        self.assertIn("stopped (it crashed); reloading it", stderr)

    def test_an_end_soon_after_the_reload_asks_the_user_instead(self):
        run = Driven(loads=3, timeout=12)
        self.assertEqual(run.next_result()["result"]["loads"], 1)
        run.kill_content_process()
        self.assertEqual(run.next_result()["result"]["loads"], 2)
        run.kill_content_process()
        # No third load: the window waits for the user's answer, with the
        # question on screen, until the driver gives up.
        time.sleep(2)
        shown = dialog_shown("The page stopped working")
        last = run.next_result()
        stderr = run.finish()
        self.assertIn("stopped again soon after a reload", stderr)
        self.assertEqual(stderr.count("reloading it"), 1, stderr)
        self.assertIn("error", last, stderr)
        self.assertTrue(shown)


def dialog_shown(name):
    names = subprocess.run(["xwininfo", "-root", "-children"], capture_output=True, text=True,
                           env=SESSION.env()).stdout
    return '"%s"' % name in names


class PageStopsAnswering(unittest.TestCase):
    def test_a_busy_page_is_left_alone_at_first_then_the_user_is_asked(self):
        busy = SESSION.scratch / "busy.js"
        # Busy for longer than the shell waits before it asks.
        busy.write_text("setTimeout(() => { const end = Date.now() + 40000; while (Date.now() < end); }, 100);"
                        "return 'busy';")
        process = subprocess.Popen([SESSION.driver, "--timeout", "35", "--loads", "2", harness.LOCAL_PAGE, str(busy)],
                                   env=SESSION.env(), stdout=subprocess.PIPE, stderr=subprocess.PIPE, text=True)
        try:
            time.sleep(4)
            self.assertFalse(dialog_shown("The page is not responding"))
            # The engine notices a page that does not answer when it has
            # something for it: the user's keys and pointer.
            deadline = time.monotonic() + 25
            while time.monotonic() < deadline and not dialog_shown("The page is not responding"):
                subprocess.run(["xdotool", "search", "--name", "^Ulmok OS$", "windowfocus", "--sync", "key", "a",
                                "mousemove", "--window", "%1", "50", "50"],
                               env=SESSION.env(), capture_output=True, timeout=10)
                time.sleep(0.5)
            self.assertTrue(dialog_shown("The page is not responding"))
        finally:
            process.kill()
            process.communicate()


def press(keys):
    subprocess.run(["xdotool", "search", "--name", "^Ulmok OS$", "windowfocus", "--sync", "key", keys],
                   env=SESSION.env(), capture_output=True, timeout=10, check=True)


class BrowserKeys(unittest.TestCase):
    def test_f5_and_ctrl_r_reload_the_page(self):
        SESSION.run(harness.LOCAL_PAGE, "localStorage.clear(); return true;")
        run = Driven(loads=3, timeout=30)
        self.assertEqual(run.next_result()["result"]["loads"], 1)
        press("F5")
        self.assertEqual(run.next_result()["result"]["loads"], 2)
        press("ctrl+r")
        self.assertEqual(run.next_result()["result"]["loads"], 3)
        run.finish()
        self.assertEqual(run.process.returncode, 0)

    def test_alt_left_and_right_walk_the_history(self):
        SESSION.run(harness.LOCAL_PAGE, "localStorage.clear(); localStorage.setItem('walk', '1'); return true;")
        script = SCRIPT.replace("return {loads,", "return {loads, address: location.href,")
        run = Driven(loads=4, timeout=30, script_text=script)
        self.assertEqual(run.next_result()["result"]["address"], harness.LOCAL_PAGE)
        self.assertEqual(run.next_result()["result"]["address"], harness.LOCAL_PAGE + "?second")
        press("alt+Left")
        self.assertEqual(run.next_result()["result"]["address"], harness.LOCAL_PAGE)
        press("alt+Right")
        self.assertEqual(run.next_result()["result"]["address"], harness.LOCAL_PAGE + "?second")
        run.finish()


if __name__ == "__main__":
    harness.main()
