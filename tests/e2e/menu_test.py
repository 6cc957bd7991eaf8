"""The menu group from a local page in the real GTK window under Xvfb (with a
window manager, so that the window has the keyboard): a menu bar with nested
submenus chosen by synthesised keys, accelerators, check and enabled states,
a context menu chosen by a synthesised click, removal, clear errors; and the
hosted remote page refused every menu command."""

import json
import os
import subprocess
import threading
import time
import unittest
from pathlib import Path

import harness

SESSION = None
LOCAL = harness.LOCAL_PAGE

PRELUDE = harness.PAGE_PRELUDE + r"""
const menu = (command, args) => bridge.invoke('plugin:menu|' + command, args);
const heard = [];
const handler = bridge.transformCallback(event => heard.push(event.id));
// Until `count` activations have been heard, or `ms` have passed.
const hear = async (count, ms = 15000) => {
  for (const end = Date.now() + ms; heard.length < count && Date.now() < end;) await sleep(50);
  return heard.slice();
};
"""

# The page's side of the interactive run. It tells the test when it is ready
# for the next input by fetching SIGNAL/<step> from the test's loopback
# server, and each step waits for what that input causes.
INTERACTIVE = PRELUDE + r"""
const signal = step => fetch('SIGNAL/' + step, {mode: 'no-cors'}).catch(() => {});
const viewBefore = await bridge.invoke('plugin:webview|webview_size');
const [bar, barId] = await menu('new', {kind: 'Menu', handler, options: {id: 'bar', items: [
  {kind: 'Submenu', id: 'file', text: 'File', items: [
    {id: 'open', text: 'Open', accelerator: 'CmdOrCtrl+Shift+K'},
    {id: 'recent', text: 'Recent', items: [{id: 'one', text: 'One'}, {id: 'two', text: 'Two'}]},
    {id: 'wrap', text: 'Wrap lines', checked: false},
    {id: 'later', text: 'Later', enabled: false, accelerator: 'Ctrl+Shift+J'},
  ]},
  {kind: 'Submenu', id: 'edit', text: 'Edit', items: [{item: 'Undo'}, {item: 'Separator'}, {item: 'Copy'}]},
  {kind: 'Submenu', id: 'help', text: 'Help', items: [{item: 'About'}]},
  {kind: 'Submenu', id: 'locked', text: 'Locked', enabled: false, items: [
    {id: 'inner', text: 'Inner', accelerator: 'Ctrl+Shift+L'}]},
]}});
const replaced = await menu('set_as_window_menu', {rid: bar, kind: 'Menu'});
await sleep(300);
const viewWithBar = await bridge.invoke('plugin:webview|webview_size');
signal('bar');
const get = async id => (await menu('get', {rid: bar, kind: 'Menu', id}))[0];

// A: Ctrl+Shift+J (disabled: nothing), Ctrl+Shift+L (under a disabled
// submenu: nothing), then Ctrl+Shift+K.
// B: the keyboard through the bar to File > Recent > One, then to Wrap lines.
const afterKeys = await hear(3);
const wrap = await get('wrap');
const wrapChecked = await menu('is_checked', {rid: wrap, kind: 'CheckMenuItem'});
await menu('set_checked', {rid: wrap, kind: 'CheckMenuItem', checked: false});
const wrapUnchecked = await menu('is_checked', {rid: wrap, kind: 'CheckMenuItem'});
const later = await get('later');
const laterWasEnabled = await menu('is_enabled', {rid: later, kind: 'MenuItem'});
await menu('set_enabled', {rid: later, kind: 'MenuItem', enabled: true});
const laterEnabled = await menu('is_enabled', {rid: later, kind: 'MenuItem'});
signal('enabled');

// C: Ctrl+Shift+J again, now that the item is enabled.
const afterEnable = await hear(4);

// D: a context menu at a point of the view; the test clicks its second item.
const [context] = await menu('new', {kind: 'Menu', handler, options: {items: [
  {id: 'ctx-first', text: 'First'}, {id: 'ctx-second', text: 'Second'}]}});
const popup = await outcome('plugin:menu|popup', {rid: context, kind: 'Menu', at: {x: 200, y: 150}});
signal('popup');
const afterPopup = await hear(5);

// E: Open leaves the File menu; Ctrl+Shift+K then does nothing.
const file = await get('file');
const removed = await outcome('plugin:menu|remove', {rid: file, kind: 'Submenu', item: [await get('open'), 'MenuItem']});
const fileItems = (await menu('items', {rid: file, kind: 'Submenu'})).length;
signal('removed');
await hear(6, 4000);
return {viewBefore, viewWithBar, replaced, barId, afterKeys, wrapChecked, wrapUnchecked, laterWasEnabled,
        laterEnabled, afterEnable, popup, afterPopup, removed, fileItems, final: heard};
"""

ERRORS = PRELUDE + r"""
const [item] = await menu('new', {kind: 'MenuItem', options: {text: 'x'}});
const [bar] = await menu('create_default');
return {
  kind: await outcome('plugin:menu|new', {kind: 'Ribbon'}),
  unknown: await outcome('plugin:menu|text', {rid: 4242, kind: 'MenuItem'}),
  unknownId: await outcome('plugin:menu|get', {rid: bar, kind: 'Menu', id: 'no-such-id'}),
  accelerator: await outcome('plugin:menu|set_accelerator', {rid: item, kind: 'MenuItem', accelerator: 'Ctrl+Shift'}),
  wrongKind: await outcome('plugin:menu|set_checked', {rid: item, kind: 'MenuItem', checked: true}),
  helpMenu: await outcome('plugin:menu|set_as_help_menu_for_nsapp', {rid: bar}),
  windowsMenu: await outcome('plugin:menu|set_as_windows_menu_for_nsapp', {rid: bar}),
  appMenu: await outcome('plugin:menu|set_as_app_menu', {rid: bar}),
  closed: await outcome('plugin:resources|close', {rid: item}),
  afterClose: await outcome('plugin:menu|text', {rid: item, kind: 'MenuItem'}),
};
"""

ALL_COMMANDS = [
    "append", "create_default", "get", "insert", "is_checked", "is_enabled", "items", "new", "popup", "prepend",
    "remove", "remove_at", "set_accelerator", "set_as_app_menu", "set_as_help_menu_for_nsapp", "set_as_window_menu",
    "set_as_windows_menu_for_nsapp", "set_checked", "set_enabled", "set_icon", "set_text", "text",
]


setUpModule, tearDownModule = harness.module_session(__name__, window_manager=True)


def xdotool(*args):
    return subprocess.run(["xdotool"] + [str(a) for a in args], env=SESSION.env(), check=True,
                          capture_output=True, text=True).stdout


def find_window(runner):
    """The driver's window once it is shown. Searching can fail while the
    window of an earlier run is still going away: try again."""
    deadline = time.monotonic() + 60
    while time.monotonic() < deadline and runner.is_alive():
        found = subprocess.run(["xdotool", "search", "--onlyvisible", "--name", "^Ulmok OS$"], env=SESSION.env(),
                               capture_output=True, text=True).stdout.split()
        if found:
            return found[-1]
        time.sleep(0.2)
    raise AssertionError("the driver's window did not appear")


def keys(*names):
    for name in names:
        xdotool("key", "--clearmodifiers", name)
        time.sleep(0.25)


class MenuBarAndPopup(unittest.TestCase):
    @classmethod
    def setUpClass(cls):
        # ULMOK_MENU_SCREENSHOT keeps the picture of the open File menu somewhere to look at.
        cls.screenshot = Path(os.environ.get("ULMOK_MENU_SCREENSHOT", SESSION.scratch / "menu-bar.png"))
        server = harness.Loopback({})
        outcome = []
        script = INTERACTIVE.replace("SIGNAL", server.url("").rstrip("/"))
        runner = threading.Thread(target=lambda: outcome.append(SESSION.run(LOCAL, script, timeout=90)))
        runner.start()

        def wait_for(step):
            deadline = time.monotonic() + 60
            while "/" + step not in server.cookies and time.monotonic() < deadline and runner.is_alive():
                time.sleep(0.05)
            time.sleep(0.3)

        try:
            window = find_window(runner)
            xdotool("windowactivate", "--sync", window)
            wait_for("bar")
            keys("ctrl+shift+j", "ctrl+shift+l", "ctrl+shift+k")  # A: two unreachable items', then Open's
            keys("F10", "Down")                                     # B: File is open, Open chosen
            time.sleep(0.5)
            subprocess.run(["import", "-window", "root", str(cls.screenshot)], env=SESSION.env(), check=True)
            keys("Down", "Right", "Down", "Return")                 # Recent > Two
            time.sleep(0.5)
            keys("F10", "Down", "Down", "Down", "Return")           # Wrap lines
            wait_for("enabled")
            keys("ctrl+shift+j")                                    # C
            wait_for("popup")
            # D: the popup's second item, below the point it was shown at
            # (client-area pixels, where the bar is part of the client area).
            xdotool("mousemove", "--window", window, 200 + 40, 150 + 45)
            time.sleep(0.3)
            xdotool("click", "1")
            wait_for("removed")
            keys("ctrl+shift+k")                                    # E
        finally:
            runner.join(timeout=120)
            server.close()
        cls.run_ = outcome[0]
        cls.out = cls.run_.result

    def test_the_bar_takes_its_place_above_the_view(self):
        self.assertEqual(self.out["replaced"], None)
        self.assertEqual(self.out["barId"], "bar")
        before, after = self.out["viewBefore"], self.out["viewWithBar"]
        self.assertEqual(after["width"], before["width"])
        self.assertLess(after["height"], before["height"])
        self.assertGreater(after["height"], before["height"] - 80)
        self.assertTrue(self.screenshot.exists())

    def test_accelerators_and_keyboard_reach_the_page_once_each(self):
        # The accelerators of a disabled item and of an item under a disabled
        # submenu did nothing; the three activations came once each, in order.
        self.assertEqual(self.out["afterKeys"], ["open", "two", "wrap"])

    def test_check_and_enabled_states_round_trip(self):
        self.assertTrue(self.out["wrapChecked"])
        self.assertFalse(self.out["wrapUnchecked"])
        self.assertFalse(self.out["laterWasEnabled"])
        self.assertTrue(self.out["laterEnabled"])
        self.assertEqual(self.out["afterEnable"][3:], ["later"])

    def test_a_click_in_the_context_menu_reaches_the_page(self):
        self.assertEqual(self.out["popup"], {"resolved": None})
        self.assertEqual(self.out["afterPopup"][4:], ["ctx-second"])

    def test_a_removed_item_is_gone_from_the_bar(self):
        self.assertEqual(self.out["removed"], {"resolved": None})
        self.assertEqual(self.out["fileItems"], 3)
        self.assertEqual(self.out["final"], ["open", "two", "wrap", "later", "ctx-second"])


class Errors(unittest.TestCase):
    def test_mistakes_get_clear_errors(self):
        out = SESSION.run(LOCAL, ERRORS).result
        self.assertEqual(out["kind"], {"rejected": "invalid args `kind` for command `new`: invalid value: string "
                                                  "\"Ribbon\", expected Menu, Submenu, MenuItem, CheckMenuItem, "
                                                  "IconMenuItem or Predefined"})
        self.assertEqual(out["unknown"], {"rejected": "resource 4242 not found"})
        self.assertEqual(out["unknownId"], {"resolved": None})
        self.assertEqual(out["accelerator"], {"rejected": "invalid args `accelerator` for command `set_accelerator`: "
                                                         "\"Ctrl+Shift\" is not an accelerator: the accelerator ends "
                                                         "with the modifier \"Shift\", not with a key"})
        self.assertEqual(out["wrongKind"],
                         {"rejected": "invalid args `kind` for command `set_checked`: a MenuItem has no `set_checked`"})
        self.assertEqual(out["helpMenu"], {"rejected": "`set_as_help_menu_for_nsapp` exists only on macOS"})
        self.assertEqual(out["windowsMenu"], {"rejected": "`set_as_windows_menu_for_nsapp` exists only on macOS"})
        self.assertEqual(out["appMenu"], {"resolved": None})
        self.assertEqual(out["closed"], {"resolved": None})
        self.assertEqual(out["afterClose"]["rejected"][:9], "resource ")

    def test_the_hosted_page_is_refused_every_menu_command(self):
        server = harness.Loopback({"/": ("text/html", "<!doctype html><title>remote</title>", [])})
        keys_ = ["plugin:menu|" + c for c in ALL_COMMANDS]
        try:
            script = PRELUDE + "const out = {}; for (const key of KEYS) out[key] = await outcome(key, " \
                               "{kind: 'Menu', rid: 1}); return out;"
            out = SESSION.run(server.url("/"), script.replace("KEYS", json.dumps(keys_))).result
        finally:
            server.close()
        self.assertEqual(len(out), 22)
        for key, result in out.items():
            with self.subTest(key=key):
                self.assertEqual(result, {"rejected": "Command %s not allowed by ACL" % key})


if __name__ == "__main__":
    harness.main()
