#!/usr/bin/env python3
"""Start-up of the real ulmok-os.exe under Wine on a virtual display, with no
web view runtime available: the missing-runtime dialog appears (found by its
title, photographed, its text drawn), Return closes it, and the program ends
with status 101 and the setup failure on stderr. Once with nothing installed,
once with the runtime-folder variable naming an empty folder.

Usage (under xvfb-run): startup_smoke_test.py ULMOK_OS_EXE WINE_RUN_SH OUTPUT_DIR

Prints, as benchmark figures, the time from process start to the dialog.
"""
import os
import subprocess
import sys
import tempfile
import time
from pathlib import Path

from wine_program import close_with_key, fail, start, window_or_fail

DIALOG_TITLE = "Error"
EXPECTED_LINE = "Failed to setup app: Could not find the WebView2 Runtime."
DIALOG_TIMEOUT = 90.0
EXIT_TIMEOUT = 30.0


def window_geometry(window):
    out = subprocess.run(["xdotool", "getwindowgeometry", "--shell", window],
                         capture_output=True, text=True, check=True).stdout
    values = dict(line.split("=", 1) for line in out.split() if "=" in line)
    return int(values["WIDTH"]), int(values["HEIGHT"])


def photograph(window, path):
    """Saves the dialog's pixels and checks that text is drawn in it."""
    from PIL import Image  # Debian's python3-pil

    # The dialog paints after it is mapped: wait until its picture settles.
    previous = None
    for _ in range(40):
        subprocess.run(["import", "-silent", "-window", window, str(path)], check=True)
        data = path.read_bytes()
        if data == previous:
            break
        previous = data
        time.sleep(0.25)
    image = Image.open(path).convert("L")
    width, height = image.size
    if width < 150 or height < 80:
        fail(f"the dialog is only {width}x{height} pixels")
    histogram = image.histogram()
    background = max(range(256), key=lambda v: histogram[v])
    # Glyphs: pixels clearly darker than the dialog's background, and in
    # more than one shade (anti-aliased or not, text is never one block).
    dark = sum(histogram[v] for v in range(0, max(0, background - 80)))
    shades = sum(1 for v in range(256) if histogram[v] > 0)
    if dark < 200 or shades < 3:
        fail(f"no text drawn in the dialog ({dark} dark pixels, {shades} shades)")
    return width, height, dark


def run_case(name, exe, wine_run, output, extra_env):
    env = dict(os.environ)
    env.update(extra_env)
    process, started = start(wine_run, exe, env)
    try:
        window = window_or_fail(process, DIALOG_TITLE, started + DIALOG_TIMEOUT, name)
        to_dialog = time.monotonic() - started
        width, height, dark = photograph(window, output / f"{name}.png")
        print(f"{name}: dialog {width}x{height}, {dark} text pixels, picture {output / (name + '.png')}")
        print(f"BENCHMARK {name}: process start to dialog {to_dialog:.2f} s")
        if process.poll() is not None:
            fail(f"{name}: the program ended while its dialog was open")

        # Wine's task dialog closes with Return (its OK button has focus).
        err = close_with_key(process, window, "Return", EXIT_TIMEOUT, name)
    finally:
        if process.poll() is None:
            process.kill()
    lines = [line for line in err.splitlines() if line.strip()]
    if process.returncode != 101:
        fail(f"{name}: exit status {process.returncode}, expected 101; stderr {err!r}")
    if EXPECTED_LINE not in lines:
        fail(f"{name}: stderr lacks {EXPECTED_LINE!r}: {err!r}")
    print(f"{name}: status 101, stderr {lines[-1]!r}")


def main():
    if len(sys.argv) != 4:
        fail(__doc__)
    exe, wine_run, output = sys.argv[1], sys.argv[2], Path(sys.argv[3])
    output.mkdir(parents=True, exist_ok=True)
    if not os.environ.get("DISPLAY"):
        fail("no DISPLAY: run under xvfb-run")

    # A prefix of its own: its desktop process belongs to this display, and
    # it holds no runtime in its registry. Its server is stopped before and
    # after, so a later run starts on its own display.
    cache = Path(os.environ.get("XDG_CACHE_HOME", Path.home() / ".cache"))
    os.environ["ULMOK_WINEPREFIX"] = str(cache / "ulmok-wineprefix-display")
    os.environ.pop("WEBVIEW2_BROWSER_EXECUTABLE_FOLDER", None)
    subprocess.run([wine_run, "--shutdown"], check=False)
    try:
        run_case("missing-runtime", exe, wine_run, output, {})
        with tempfile.TemporaryDirectory() as empty:
            windows_path = "Z:" + empty.replace("/", "\\")
            run_case("empty-runtime-folder", exe, wine_run, output,
                     {"WEBVIEW2_BROWSER_EXECUTABLE_FOLDER": windows_path})
    finally:
        subprocess.run([wine_run, "--shutdown"], check=False)
    print("2 passed, 0 failed")


if __name__ == "__main__":
    main()
