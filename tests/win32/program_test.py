#!/usr/bin/env python3
"""The real ulmok-os.exe under Wine on a virtual display, with the test
runtime named by the runtime-folder variable: the window titled "Ulmok OS"
appears, closing it with Alt+F4 ends the program with status 0, and nothing
is reported on stderr.

Usage (under xvfb-run): program_test.py ULMOK_OS_EXE WINE_RUN_SH RUNTIME_FOLDER

Prints, as a benchmark figure, the time from process start to the window.
"""
import os
import subprocess
import sys
import time

WINDOW_TITLE = "Ulmok OS"
WINDOW_TIMEOUT = 90.0
EXIT_TIMEOUT = 30.0


def fail(message):
    print("FAIL:", message)
    sys.exit(1)


def find_window(process, deadline):
    while time.monotonic() < deadline:
        if process.poll() is not None:
            return None
        found = subprocess.run(["xdotool", "search", "--onlyvisible", "--name", f"^{WINDOW_TITLE}$"],
                               capture_output=True, text=True)
        ids = found.stdout.split()
        if ids:
            return ids[-1]
        time.sleep(0.05)
    return None


def main():
    if len(sys.argv) != 4:
        fail(__doc__)
    exe, wine_run, runtime = sys.argv[1:]
    if not os.environ.get("DISPLAY"):
        fail("no DISPLAY: run under xvfb-run")
    env = dict(os.environ)
    env["WEBVIEW2_BROWSER_EXECUTABLE_FOLDER"] = "Z:" + os.path.abspath(runtime).replace("/", "\\")

    started = time.monotonic()
    process = subprocess.Popen([wine_run, exe], stdout=subprocess.DEVNULL, stderr=subprocess.PIPE,
                               stdin=subprocess.DEVNULL, env=env, text=True)
    try:
        window = find_window(process, started + WINDOW_TIMEOUT)
        if window is None:
            process.kill()
            _, err = process.communicate(timeout=10)
            fail(f"no window titled {WINDOW_TITLE!r} appeared (status {process.returncode}, stderr {err!r})")
        print(f"BENCHMARK process start to window: {time.monotonic() - started:.2f} s")
        subprocess.run(["xdotool", "windowfocus", "--sync", window], check=False)
        subprocess.run(["xdotool", "key", "--clearmodifiers", "alt+F4"], check=True)
        try:
            _, err = process.communicate(timeout=EXIT_TIMEOUT)
        except subprocess.TimeoutExpired:
            fail("the program did not end after its window was closed")
    finally:
        if process.poll() is None:
            process.kill()
            process.communicate()
    if process.returncode != 0:
        fail(f"exit status {process.returncode}, expected 0; stderr {err!r}")
    if err.strip():
        fail(f"the program reported {err!r}")
    print("window shown, closed, status 0: 1 passed, 0 failed")


if __name__ == "__main__":
    main()
