"""What the opener's end-to-end tests observe: a recording default handler installed
in the test's own desktop folders (a desktop entry and MIME defaults, so that GIO goes
through its real lookup), and a private session bus with a recording file manager."""

import json
import os
import subprocess
import sys
import time
from pathlib import Path

sys.path.insert(0, str(Path(__file__).resolve().parents[1]))
import harness  # noqa: E402

HERE = Path(__file__).resolve().parent
SYSTEM_PYTHON = "/usr/bin/python3"
HANDLED = ("x-scheme-handler/http", "x-scheme-handler/https", "x-scheme-handler/mailto",
           "x-scheme-handler/tel", "inode/directory")


class RecordingHandler:
    """The default application for web, mail and telephone links and folders in
    `profile`: each start writes its arguments, NUL-separated, to a file of its own."""

    def __init__(self, profile):
        self.calls = profile.root / "handler-calls"
        self.calls.mkdir()
        recorder = profile.root / "record-handler"
        recorder.write_text(
            "#!/bin/sh\n"
            "out=\"%s/$(date +%%s%%N)-$$\"\n"
            "printf '%%s\\0' \"$@\" > \"$out.tmp\" && mv \"$out.tmp\" \"$out\"\n" % self.calls)
        recorder.chmod(0o755)
        applications = profile.root / "data" / "applications"
        applications.mkdir(parents=True, exist_ok=True)
        (applications / "ulmok-test-handler.desktop").write_text(
            "[Desktop Entry]\nType=Application\nName=Test handler\nNoDisplay=true\n"
            "Exec=%s %%u\nMimeType=%s;\n" % (recorder, ";".join(HANDLED)))
        (profile.root / "config" / "mimeapps.list").write_text(
            "[Default Applications]\n" + "".join("%s=ulmok-test-handler.desktop\n" % m for m in HANDLED))

    def take(self, expected, settle=1.5, timeout=20):
        """The argument lists recorded so far, once `expected` of them have arrived
        (or the time is up), after a further `settle` seconds for strays."""
        deadline = time.monotonic() + timeout
        while len(self._finished()) < expected and time.monotonic() < deadline:
            time.sleep(0.05)
        time.sleep(settle)
        calls = []
        for path in sorted(self._finished()):
            calls.append([a for a in path.read_bytes().decode().split("\0")[:-1]])
            path.unlink()
        return calls

    def _finished(self):
        return [p for p in self.calls.iterdir() if p.suffix != ".tmp"]


class SessionBus:
    """A private session bus with the recording file manager on it."""

    def __init__(self, profile):
        self.daemon = subprocess.Popen(
            ["dbus-daemon", "--session", "--nofork", "--nopidfile", "--print-address=1"],
            stdout=subprocess.PIPE, stderr=subprocess.DEVNULL, text=True)
        self.address = self.daemon.stdout.readline().strip()
        if not self.address:
            raise RuntimeError("dbus-daemon gave no address")
        self.record = profile.root / "file-manager.jsonl"
        env = dict(os.environ, DBUS_SESSION_BUS_ADDRESS=self.address)
        self.manager = subprocess.Popen([SYSTEM_PYTHON, str(HERE / "file_manager.py"), str(self.record)],
                                        env=env, stdout=subprocess.PIPE, text=True)
        if self.manager.stdout.readline().strip() != "ready":
            raise RuntimeError("the recording file manager did not start")

    def shown(self):
        """Every call the file manager received, in order."""
        if not self.record.exists():
            return []
        return [json.loads(line) for line in self.record.read_text().splitlines() if line]

    def close(self):
        for process in (self.manager, self.daemon):
            process.terminate()
            process.wait(timeout=10)


class OpenerSession(harness.Session):
    """A harness session whose application sees the recording handler and bus."""

    def __init__(self, driver, window_manager=False):
        super().__init__(driver, window_manager=window_manager)
        try:
            self.handler = RecordingHandler(self.profile)
            self.bus = SessionBus(self.profile)
        except BaseException:
            super().close()
            raise

    def env(self, extra=None):
        merged = {"DBUS_SESSION_BUS_ADDRESS": self.bus.address}
        merged.update(extra or {})
        return super().env(merged)

    def close(self):
        try:
            self.bus.close()
        finally:
            super().close()
