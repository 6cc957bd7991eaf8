"""Shared pieces of the end-to-end tests: a private X display, fresh per-user
folders, a loopback HTTP server and runs of ulmok-driver."""

import http.server
import json
import os
import shutil
import signal
import subprocess
import sys
import tempfile
import threading
import time
import unittest
from pathlib import Path

SOURCE_ROOT = Path(__file__).resolve().parents[2]
APP_FOLDER = "com.quintarvelox.ulmok-os"

# The application's own start page, on the local asset origin.
LOCAL_PAGE = "ulmok://localhost/"

# What page scripts begin with: the bridge, a call's outcome as data (resolved
# or rejected) and a pause.
PAGE_PRELUDE = r"""
const bridge = window.__ulmokBridge;
const outcome = async (cmd, args) => {
  try { return {resolved: await bridge.invoke(cmd, args)}; }
  catch (error) { return {rejected: error}; }
};
const sleep = ms => new Promise(resolve => setTimeout(resolve, ms));
"""


def driver_path():
    if len(sys.argv) < 2:
        sys.exit("usage: %s ULMOK_DRIVER [unittest arguments]" % sys.argv[0])
    return sys.argv[1]


class Display:
    """An Xvfb server of our own; -displayfd picks a free display number.
    With a window manager (openbox), windows can be maximized and get frames."""

    def __init__(self, window_manager=False):
        read_end, write_end = os.pipe()
        self.process = subprocess.Popen(
            ["Xvfb", "-displayfd", str(write_end), "-screen", "0", "1920x1200x24", "-nolisten", "tcp", "-noreset"],
            pass_fds=[write_end], stdout=subprocess.DEVNULL, stderr=subprocess.DEVNULL)
        os.close(write_end)
        number = b""
        with os.fdopen(read_end, "rb") as pipe:
            while not number.endswith(b"\n"):
                chunk = pipe.read(1)
                if not chunk:
                    raise RuntimeError("Xvfb did not start")
                number += chunk
        self.name = ":" + number.decode().strip()
        self.manager = None
        if window_manager:
            self.manager = subprocess.Popen(
                ["openbox", "--sm-disable"], env=dict(os.environ, DISPLAY=self.name),
                stdout=subprocess.DEVNULL, stderr=subprocess.DEVNULL)
            self._wait_for_manager()

    def _wait_for_manager(self):
        """Until the manager has announced itself on the root window."""
        deadline = time.monotonic() + 10
        while time.monotonic() < deadline:
            probe = subprocess.run(["xprop", "-root", "_NET_SUPPORTING_WM_CHECK"], capture_output=True, text=True,
                                   env=dict(os.environ, DISPLAY=self.name))
            if "window id" in probe.stdout:
                return
            time.sleep(0.1)
        raise RuntimeError("the window manager did not start")

    def close(self):
        if self.manager is not None:
            self.manager.terminate()
            self.manager.wait(timeout=10)
        self.process.terminate()
        self.process.wait(timeout=10)


class Profile:
    """Fresh HOME and XDG folders, kept across runs until closed, so that a
    test can restart the application on the same data."""

    def __init__(self):
        self.root = Path(tempfile.mkdtemp(prefix="ulmok-e2e-"))
        for name in ("home", "data", "cache", "config", "runtime"):
            (self.root / name).mkdir(mode=0o700)

    def env(self):
        return {
            "HOME": str(self.root / "home"),
            "XDG_DATA_HOME": str(self.root / "data"),
            "XDG_CACHE_HOME": str(self.root / "cache"),
            "XDG_CONFIG_HOME": str(self.root / "config"),
            "XDG_RUNTIME_DIR": str(self.root / "runtime"),
        }

    @property
    def data_folder(self):
        return self.root / "data" / APP_FOLDER

    @property
    def cache_folder(self):
        return self.root / "cache" / APP_FOLDER

    def close(self):
        shutil.rmtree(self.root, ignore_errors=True)


class Run:
    """What one driver run printed: the JSON lines merged, its status and its
    standard error."""

    def __init__(self, status, lines, stderr):
        self.status = status
        self.lines = lines
        self.stderr = stderr

    def get(self, key, default=None):
        for line in reversed(self.lines):
            if key in line:
                return line[key]
        return default

    @property
    def result(self):
        results = [line for line in self.lines if "result" in line]
        if not results or "error" in self.lines[-1]:
            raise AssertionError("the script failed: %r\nstderr:\n%s" % (self.lines, self.stderr))
        return results[-1]["result"]

    @property
    def error(self):
        return self.lines[-1].get("error") if self.lines else None


class Session:
    """One display and one profile for the runs of a test module."""

    def __init__(self, driver, window_manager=False):
        self.driver = driver
        self.display = Display(window_manager)
        self.profile = Profile()
        self.scratch = Path(tempfile.mkdtemp(prefix="ulmok-e2e-scripts-"))

    def env(self, extra=None):
        env = {k: v for k, v in os.environ.items() if not k.startswith(("XDG_", "DBUS_", "GTK_", "WAYLAND_"))}
        env.update(self.profile.env())
        env["DISPLAY"] = self.display.name
        # No session bus and no accessibility bridge: nothing to wait for at
        # start-up, and nothing that a previous run left behind is shared.
        env["DBUS_SESSION_BUS_ADDRESS"] = "disabled:"
        env["NO_AT_BRIDGE"] = "1"
        env["GTK_THEME"] = "Adwaita"
        env.update(extra or {})
        return env

    def run(self, url, script, *, flags=(), env=None, timeout=30, screenshot=None):
        script_file = self.scratch / ("script-%d.js" % time.monotonic_ns())
        script_file.write_text(script)
        command = [self.driver, "--timeout", str(timeout)]
        if screenshot is not None:
            command += ["--screenshot", str(screenshot)]
        command += list(flags) + [url, str(script_file)]
        done = subprocess.run(command, env=self.env(env), capture_output=True, text=True, timeout=timeout + 30)
        lines = []
        for text in done.stdout.splitlines():
            if text.strip():
                try:
                    lines.append(json.loads(text))
                except ValueError:
                    raise AssertionError("ulmok-driver printed a line that is not JSON: %r" % text)
        return Run(done.returncode, lines, done.stderr)

    def close(self):
        self.display.close()
        self.profile.close()
        shutil.rmtree(self.scratch, ignore_errors=True)


def module_session(module_name, window_manager=False):
    """setUpModule and tearDownModule for a test module whose tests share one
    Session, kept in the module's SESSION:

        setUpModule, tearDownModule = harness.module_session(__name__)
    """
    module = sys.modules[module_name]

    def set_up():
        module.SESSION = Session(driver_path(), window_manager=window_manager)

    def tear_down():
        module.SESSION.close()

    return set_up, tear_down


class Loopback:
    """A loopback HTTP server on a free port. `pages` maps a path to
    (content type, body, extra headers); every request's Cookie header is
    recorded by path, and the address of every POST in `posts`. `redirects` maps a path to the address it answers 302
    with; `delays` a path to the seconds it waits before answering."""

    def __init__(self, pages, redirects=None, delays=None):
        self.pages = pages
        self.redirects = redirects or {}
        self.delays = delays or {}
        self.cookies = {}
        self.posts = []
        server = self

        class Handler(http.server.BaseHTTPRequestHandler):
            def do_GET(self):
                path = self.path.split("?", 1)[0]
                server.cookies.setdefault(path, []).append(self.headers.get("Cookie"))
                time.sleep(server.delays.get(path, 0))
                if path in server.redirects:
                    self.send_response(302)
                    self.send_header("Location", server.redirects[path])
                    self.send_header("Content-Length", "0")
                    self.end_headers()
                    return
                page = server.pages.get(path)
                if page is None:
                    self.send_error(404)
                    return
                content_type, body, headers = page
                data = body.encode()
                self.send_response(200)
                self.send_header("Content-Type", content_type)
                self.send_header("Content-Length", str(len(data)))
                self.send_header("Cache-Control", "no-store")
                for name, value in headers:
                    self.send_header(name, value)
                self.end_headers()
                self.wfile.write(data)

            def do_POST(self):
                self.rfile.read(int(self.headers.get("Content-Length") or 0))
                server.posts.append(self.path)
                self.send_response(204)
                self.end_headers()

            def log_message(self, *args):
                pass

        class Server(http.server.ThreadingHTTPServer):
            def handle_error(self, request, client_address):
                # A page that stops a navigation leaves its answer unread.
                if not isinstance(sys.exc_info()[1], (BrokenPipeError, ConnectionResetError)):
                    super().handle_error(request, client_address)

        self.httpd = Server(("127.0.0.1", 0), Handler)
        self.thread = threading.Thread(target=self.httpd.serve_forever, daemon=True)
        self.thread.start()

    @property
    def origin(self):
        return "http://127.0.0.1:%d" % self.httpd.server_address[1]

    def url(self, path):
        return self.origin + path

    def close(self):
        self.httpd.shutdown()
        self.httpd.server_close()


def main():
    """Runs the calling module's tests; the driver's path is the first argument."""
    driver_path()
    argv = [sys.argv[0]] + sys.argv[2:]
    # CTest stops a test by signal on timeout: let the cleanup run.
    signal.signal(signal.SIGTERM, lambda *_: sys.exit(1))
    unittest.main(module="__main__", argv=argv, verbosity=2)
