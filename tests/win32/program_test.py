#!/usr/bin/env python3
"""The real ulmok-os.exe under Wine on a virtual display, with the test
runtime named by the runtime-folder variable: the window titled "Ulmok OS"
appears, closing it with Alt+F4 ends the program with status 0, and nothing
is reported on stderr.

Usage (under xvfb-run): program_test.py ULMOK_OS_EXE WINE_RUN_SH RUNTIME_FOLDER

Prints, as a benchmark figure, the time from process start to the window.
"""
import os
import sys
import time

from wine_program import close_with_key, fail, start, window_or_fail

WINDOW_TITLE = "Ulmok OS"
WINDOW_TIMEOUT = 90.0
EXIT_TIMEOUT = 30.0


def main():
    if len(sys.argv) != 4:
        fail(__doc__)
    exe, wine_run, runtime = sys.argv[1:]
    if not os.environ.get("DISPLAY"):
        fail("no DISPLAY: run under xvfb-run")
    env = dict(os.environ)
    env["WEBVIEW2_BROWSER_EXECUTABLE_FOLDER"] = "Z:" + os.path.abspath(runtime).replace("/", "\\")

    process, started = start(wine_run, exe, env)
    try:
        window = window_or_fail(process, WINDOW_TITLE, started + WINDOW_TIMEOUT, "program")
        print(f"BENCHMARK process start to window: {time.monotonic() - started:.2f} s")
        err = close_with_key(process, window, "alt+F4", EXIT_TIMEOUT, "program")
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
