"""What the tests of the real ulmok-os.exe under Wine share: starting it,
waiting for a window by its title, closing that window with a key, and
collecting the exit status and stderr."""
import subprocess
import sys
import time


def fail(message):
    print("FAIL:", message)
    sys.exit(1)


def start(wine_run, exe, env):
    """Starts the program; returns the process and its start time."""
    started = time.monotonic()
    process = subprocess.Popen([wine_run, exe], stdout=subprocess.DEVNULL, stderr=subprocess.PIPE,
                               stdin=subprocess.DEVNULL, env=env, text=True)
    return process, started


def find_window(process, title, deadline):
    """The id of the last visible window titled exactly `title`, or None when
    the program ends or the deadline passes first."""
    while time.monotonic() < deadline:
        if process.poll() is not None:
            return None
        found = subprocess.run(["xdotool", "search", "--onlyvisible", "--name", f"^{title}$"],
                               capture_output=True, text=True)
        ids = found.stdout.split()
        if ids:
            return ids[-1]
        time.sleep(0.05)
    return None


def window_or_fail(process, title, deadline, name):
    window = find_window(process, title, deadline)
    if window is None:
        process.kill()
        _, err = process.communicate(timeout=10)
        fail(f"{name}: no window titled {title!r} appeared (status {process.returncode}, stderr {err!r})")
    return window


def close_with_key(process, window, key, timeout, name):
    """Presses `key` in `window` and returns the program's stderr once it has
    ended; fails when it does not end within `timeout` seconds."""
    subprocess.run(["xdotool", "windowfocus", "--sync", window], check=False)
    subprocess.run(["xdotool", "key", "--clearmodifiers", key], check=True)
    try:
        _, err = process.communicate(timeout=timeout)
    except subprocess.TimeoutExpired:
        process.kill()
        process.communicate()
        fail(f"{name}: the program did not end after {key} in its window")
    return err
