"""The real program, ulmok-os, as a user meets it: one window "Ulmok OS" with
its size hints and icon, nothing printed, and exit status 0 once the window
is closed through the window manager's close request. Its start address is
unreachable here, which the engine answers with its own error page."""

import ctypes
import ctypes.util
import pathlib
import re
import subprocess
import sys
import time
import unittest

import harness

SESSION = None
DESKTOP_ENTRY = pathlib.Path(__file__).resolve().parents[2] / "packaging/linux/com.quintarvelox.ulmok-os.desktop"


class XClientMessageEvent(ctypes.Structure):
    _fields_ = [
        ("type", ctypes.c_int), ("serial", ctypes.c_ulong), ("send_event", ctypes.c_int),
        ("display", ctypes.c_void_p), ("window", ctypes.c_ulong), ("message_type", ctypes.c_ulong),
        ("format", ctypes.c_int), ("data", ctypes.c_long * 5),
    ]


class XEvent(ctypes.Union):
    _fields_ = [("xclient", XClientMessageEvent), ("pad", ctypes.c_long * 24)]


def request_close(display_name, window):
    """Sends WM_DELETE_WINDOW, as a window manager's close button does."""
    x11 = ctypes.CDLL(ctypes.util.find_library("X11"))
    x11.XOpenDisplay.restype = ctypes.c_void_p
    x11.XOpenDisplay.argtypes = [ctypes.c_char_p]
    x11.XInternAtom.restype = ctypes.c_ulong
    x11.XInternAtom.argtypes = [ctypes.c_void_p, ctypes.c_char_p, ctypes.c_int]
    x11.XSendEvent.argtypes = [ctypes.c_void_p, ctypes.c_ulong, ctypes.c_int, ctypes.c_long, ctypes.POINTER(XEvent)]
    x11.XFlush.argtypes = [ctypes.c_void_p]
    x11.XCloseDisplay.argtypes = [ctypes.c_void_p]
    display = x11.XOpenDisplay(display_name.encode())
    if not display:
        raise RuntimeError("cannot open " + display_name)
    event = XEvent()
    event.xclient.type = 33  # ClientMessage
    event.xclient.window = window
    event.xclient.message_type = x11.XInternAtom(display, b"WM_PROTOCOLS", 0)
    event.xclient.format = 32
    event.xclient.data[0] = x11.XInternAtom(display, b"WM_DELETE_WINDOW", 0)
    event.xclient.data[1] = 0  # CurrentTime
    x11.XSendEvent(display, window, 0, 0, ctypes.byref(event))
    x11.XFlush(display)
    x11.XCloseDisplay(display)


setUpModule, tearDownModule = harness.module_session(__name__)


class Application(unittest.TestCase):
    @classmethod
    def setUpClass(cls):
        env = SESSION.env()
        # Start-up marks belong to the benchmark's program: the shipped one
        # reads no variable of its own, so this one changes nothing.
        env["ULMOK_STARTUP_TRACE"] = "1"
        cls.process = subprocess.Popen([cls.program], env=env, stdout=subprocess.PIPE, stderr=subprocess.PIPE)
        cls.window = None
        deadline = time.monotonic() + 30
        while cls.window is None and time.monotonic() < deadline and cls.process.poll() is None:
            found = subprocess.run(["xdotool", "search", "--onlyvisible", "--name", "^Ulmok OS$"], env=env,
                                   capture_output=True, text=True)
            if found.stdout.strip():
                cls.window = int(found.stdout.split()[0])
            else:
                time.sleep(0.1)
        cls.properties = ""
        if cls.window is not None:
            time.sleep(2)  # let the view try its start address
            cls.properties = subprocess.run(
                ["xprop", "-id", str(cls.window), "WM_NAME", "_NET_WM_NAME", "WM_NORMAL_HINTS", "WM_CLASS",
                 "_NET_WM_ICON"],
                env=env, capture_output=True, text=True).stdout
            cls.geometry = subprocess.run(["xdotool", "getwindowgeometry", str(cls.window)], env=env,
                                          capture_output=True, text=True).stdout
            request_close(SESSION.display.name, cls.window)
        try:
            cls.out, cls.err = cls.process.communicate(timeout=20)
        except subprocess.TimeoutExpired:
            cls.process.kill()
            cls.out, cls.err = cls.process.communicate()

    def test_window_appears_with_its_title(self):
        self.assertIsNotNone(self.window, self.err)
        self.assertIn('_NET_WM_NAME(UTF8_STRING) = "Ulmok OS"', self.properties)

    def test_size_and_hints(self):
        self.assertIn("Geometry: 1360x860", self.geometry)
        self.assertIn("program specified minimum size: 960 by 640", self.properties)
        self.assertNotIn("maximum size", self.properties)

    def test_docks_can_match_the_window_to_its_desktop_entry(self):
        # The class part of WM_CLASS names the desktop entry, by file name and
        # by the entry's StartupWMClass.
        match = re.search(r'^WM_CLASS\(STRING\) = "([^"]*)", "([^"]*)"$', self.properties, re.M)
        self.assertIsNotNone(match, self.properties)
        self.assertEqual(match.group(1), "ulmok-os")
        self.assertEqual(DESKTOP_ENTRY.name, match.group(2) + ".desktop")
        self.assertIn(f"\nStartupWMClass={match.group(2)}\n", DESKTOP_ENTRY.read_text())

    def test_window_icon_is_set(self):
        self.assertIn("Icon (32 x 32)", self.properties)

    def test_closing_the_window_ends_the_program_with_status_zero(self):
        self.assertEqual(self.process.returncode, 0, self.err)

    def test_prints_nothing(self):
        self.assertEqual(self.out, b"")
        self.assertEqual(self.err, b"")


if __name__ == "__main__":
    # The program's path comes after the driver's.
    Application.program = sys.argv.pop(2)
    harness.main()
