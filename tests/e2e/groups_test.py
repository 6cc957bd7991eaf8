"""The window, webview, event, image and resources groups from a local page,
through the real bridge in the real engine, checked against what the GTK
window under Xvfb (with a window manager, so that it can be maximized) really
is; and the hosted remote page refused every one of them."""

import base64
import io
import json
import os
import subprocess
import unittest

from PIL import Image

import harness

SESSION = None
LOCAL = harness.LOCAL_PAGE

# Helpers every script starts with.
PRELUDE = harness.PAGE_PRELUDE + r"""
// Resolves with the first event `name` that reaches a listener with `target`.
const nextEvent = async (name, target) => {
  let settle;
  const received = new Promise(resolve => { settle = resolve; });
  const handler = bridge.transformCallback(settle);
  const args = {event: name, handler};
  if (target !== undefined) args.target = target;
  const id = await bridge.invoke('plugin:event|listen', args);
  return {id, received};
};
"""

WINDOW_COMMANDS = [
    "title", "scale_factor", "inner_position", "outer_position", "inner_size", "outer_size", "theme",
    "is_always_on_top", "is_closable", "is_decorated", "is_enabled", "is_focused", "is_fullscreen",
    "is_maximizable", "is_maximized", "is_minimizable", "is_minimized", "is_resizable", "is_visible",
    "current_monitor", "primary_monitor", "available_monitors", "cursor_position", "get_all_windows",
]
WEBVIEW_COMMANDS = ["get_all_webviews", "webview_position", "webview_size"]

QUERIES = PRELUDE + r"""
const window_ = {};
for (const command of WINDOW) window_[command] = await outcome('plugin:window|' + command);
const webview = {};
for (const command of WEBVIEW) webview[command] = await outcome('plugin:webview|' + command);
return {
  window: window_,
  webview,
  inside: await outcome('plugin:window|monitor_from_point', {x: 10, y: 10}),
  outside: await outcome('plugin:window|monitor_from_point', {x: 100000, y: 10}),
  otherWindow: await outcome('plugin:window|title', {label: 'other'}),
  otherWebview: await outcome('plugin:webview|webview_size', {label: 'other'}),
  badLabel: await outcome('plugin:window|inner_size', {label: 5}),
  activity: await outcome('plugin:window|activity_name'),
  scene: await outcome('plugin:window|scene_identifier'),
  devtools: await outcome('plugin:webview|internal_toggle_devtools'),
  screen: {width: screen.width, height: screen.height},
  ratio: window.devicePixelRatio,
};
""".replace("WINDOW", json.dumps(WINDOW_COMMANDS)).replace("WEBVIEW", json.dumps(WEBVIEW_COMMANDS))

MAXIMIZE = PRELUDE + r"""
const before = (await outcome('plugin:window|inner_size')).resolved;
const grown = await nextEvent('ulmok://resized');
const toggled = await outcome('plugin:window|internal_toggle_maximize');
const maximizedSize = await Promise.race([grown.received, sleep(5000).then(() => 'no resize event')]);
await sleep(100);
const maximized = (await outcome('plugin:window|is_maximized')).resolved;
const duringSize = (await outcome('plugin:window|inner_size')).resolved;
const shrunk = await nextEvent('ulmok://resized');
await bridge.invoke('plugin:window|internal_toggle_maximize');
const restoredEvent = await Promise.race([shrunk.received, sleep(5000).then(() => 'no resize event')]);
await sleep(100);
return {
  before, toggled, maximizedEvent: maximizedSize, maximized, duringSize,
  restoredEvent, restored: (await outcome('plugin:window|is_maximized')).resolved,
  after: (await outcome('plugin:window|inner_size')).resolved,
  workArea: (await outcome('plugin:window|current_monitor')).resolved.workArea,
};
"""

EVENTS = PRELUDE + r"""
// Page -> native -> page, with a payload of every JSON kind.
const payload = {text: 'é "quoted" </script>', n: 1.5, list: [1, null, true], nested: {a: {}}};
const own = await nextEvent('round-trip');
await bridge.invoke('plugin:event|emit', {event: 'round-trip', payload});
const roundTrip = await Promise.race([own.received, sleep(5000).then(() => 'nothing')]);

// emit_to reaches only listeners of its target.
const heard = [];
const record = tag => bridge.transformCallback(event => heard.push([tag, event.payload]));
await bridge.invoke('plugin:event|listen', {event: 'aimed', handler: record('mine')});
await bridge.invoke('plugin:event|listen', {event: 'aimed', handler: record('other'), target: 'other'});
await bridge.invoke('plugin:event|emit_to', {target: 'main', event: 'aimed', payload: 1});
await bridge.invoke('plugin:event|emit_to', {target: 'other', event: 'aimed', payload: 2});
await bridge.invoke('plugin:event|emit_to', {target: 'nobody', event: 'aimed', payload: 3});
await bridge.invoke('plugin:event|emit', {event: 'aimed', payload: 4});
await sleep(300);

// unlisten stops delivery at once.
const counted = [];
const counter = bridge.transformCallback(event => counted.push(event.payload));
const id = await bridge.invoke('plugin:event|listen', {event: 'count', handler: counter});
await bridge.invoke('plugin:event|emit', {event: 'count', payload: 'before'});
await bridge.invoke('plugin:event|unlisten', {event: 'count', eventId: id});
await bridge.invoke('plugin:event|emit', {event: 'count', payload: 'after'});
await sleep(300);

// A `once` callback runs once; an unregistered one never.
const once = [];
const onceId = bridge.transformCallback(event => once.push(event.payload), true);
await bridge.invoke('plugin:event|listen', {event: 'once', handler: onceId});
const dropped = bridge.transformCallback(() => once.push('unregistered'));
await bridge.invoke('plugin:event|listen', {event: 'once', handler: dropped});
bridge.unregisterCallback(dropped);
await bridge.invoke('plugin:event|emit', {event: 'once', payload: 1});
await bridge.invoke('plugin:event|emit', {event: 'once', payload: 2});
// A callback that throws does not keep the next listener from hearing.
const afterThrow = [];
await bridge.invoke('plugin:event|listen', {event: 'throws', handler: bridge.transformCallback(() => { throw new Error('x'); })});
await bridge.invoke('plugin:event|listen', {event: 'throws', handler: bridge.transformCallback(e => afterThrow.push(e.payload))});
await bridge.invoke('plugin:event|emit', {event: 'throws', payload: 'still'});
// A burst: every event arrives, in order.
const burst = [];
await bridge.invoke('plugin:event|listen', {event: 'burst', handler: bridge.transformCallback(e => burst.push(e.payload))});
await Promise.all(Array.from({length: 200}, (_, i) => bridge.invoke('plugin:event|emit', {event: 'burst', payload: i})));
await sleep(300);

return {
  roundTrip, heard, counted, once, afterThrow,
  burstInOrder: burst.length === 200 && burst.every((value, i) => value === i),
  app: await outcome('plugin:app|register_listener', {event: 'app-event', handler: counter}),
  appRemoved: await outcome('plugin:app|remove_listener', {event: 'app-event', channelId: counter}),
  badName: await outcome('plugin:event|emit', {event: 'not valid'}),
};
"""

# Run on two loads of the same page: the first registers listeners and
# reloads, the second finds none of them left.
RELOAD = PRELUDE + r"""
if (!sessionStorage.getItem('reloaded')) {
  sessionStorage.setItem('reloaded', '1');
  for (const event of ['a', 'b', 'c']) {
    await bridge.invoke('plugin:event|listen', {event, handler: bridge.transformCallback(() => {})});
  }
  await bridge.invoke('plugin:app|register_listener', {event: 'd', handler: bridge.transformCallback(() => {})});
  const rid = await bridge.invoke('plugin:image|new', {rgba: [1, 2, 3, 4], width: 1, height: 1});
  sessionStorage.setItem('rid', String(rid));
  setTimeout(() => location.reload(), 50);
  return 'registered';
}
return {stage: 'reloaded', image: await outcome('plugin:image|size', {rid: Number(sessionStorage.getItem('rid'))})};
"""

IMAGES = PRELUDE + r"""
const bytes = buffer => Array.from(new Uint8Array(buffer));
const made = await outcome('plugin:image|new', {rgba: [255, 0, 0, 255, 0, 255, 0, 128], width: 2, height: 1});
const rid = made.resolved;
const rgba = await bridge.invoke('plugin:image|rgba', {rid});
const size = await outcome('plugin:image|size', {rid});
const png = await outcome('plugin:image|from_bytes', {bytes: PNG});
const pngBuffer = await outcome('plugin:image|from_bytes', new Uint8Array(PNG));
const pngPixels = png.resolved === undefined ? null : bytes(await bridge.invoke('plugin:image|rgba', {rid: png.resolved}));
const jpeg = await outcome('plugin:image|from_bytes', {bytes: JPEG});
const ico = await outcome('plugin:image|from_bytes', {bytes: ICO_BMP});
const icoPng = await outcome('plugin:image|from_bytes', {bytes: ICO_PNG});
const fromPath = await outcome('plugin:image|from_path', {path: PNG_PATH});
const sizes = {};
for (const [name, made_] of Object.entries({png, pngBuffer, jpeg, ico, icoPng, fromPath})) {
  sizes[name] = made_.resolved === undefined ? made_ : (await outcome('plugin:image|size', {rid: made_.resolved})).resolved;
}
const closed = await outcome('plugin:resources|close', {rid});
return {
  made, rgbaIsBuffer: rgba instanceof ArrayBuffer, rgba: bytes(rgba), size, pngPixels, sizes, closed,
  closedAgain: await outcome('plugin:resources|close', {rid}),
  sizeAfterClose: await outcome('plugin:image|size', {rid}),
  badLength: await outcome('plugin:image|new', {rgba: [1, 2, 3], width: 1, height: 1}),
  corruptPng: await outcome('plugin:image|from_bytes', {bytes: PNG.slice(0, 40)}),
  notAnImage: await outcome('plugin:image|from_bytes', {bytes: [71, 73, 70, 56, 57, 97]}),
  unknown: await outcome('plugin:image|rgba', {rid: 987654}),
  missingFile: await outcome('plugin:image|from_path', {path: '/nonexistent/image.png'}),
};
"""


def encoded(image, kind, **options):
    out = io.BytesIO()
    image.save(out, kind, **options)
    return list(out.getvalue())


setUpModule, tearDownModule = harness.module_session(__name__, window_manager=True)


class Queries(unittest.TestCase):
    @classmethod
    def setUpClass(cls):
        # The pointer where the test can tell it.
        subprocess.run(["xdotool", "mousemove", "123", "234"], env=SESSION.env(), check=True)
        cls.run_ = SESSION.run(LOCAL, QUERIES, flags=["--window-info"])
        cls.out = cls.run_.result
        cls.info = cls.run_.get("window")
        cls.window = {k: v.get("resolved", v) for k, v in cls.out["window"].items()}
        cls.webview = {k: v.get("resolved", v) for k, v in cls.out["webview"].items()}

    def test_every_query_answers(self):
        for group in ("window", "webview"):
            for command, result in self.out[group].items():
                with self.subTest(command=command):
                    self.assertIn("resolved", result, result)

    def test_window_matches_the_gtk_window(self):
        scale = self.info["scale"]
        content = self.info["content"]
        expected = {
            "title": "Ulmok OS",
            "scale_factor": scale,
            "inner_size": {"width": content["width"] * scale, "height": content["height"] * scale},
            "theme": "light",
            "is_visible": True, "is_resizable": True, "is_decorated": True, "is_closable": True,
            "is_maximizable": True, "is_minimizable": True, "is_enabled": True, "is_maximized": False,
            "is_minimized": False, "is_fullscreen": False, "is_always_on_top": False,
            "get_all_windows": ["main"],
            "cursor_position": {"x": 123 * scale, "y": 234 * scale},
        }
        for command, value in expected.items():
            with self.subTest(command=command):
                self.assertEqual(self.window[command], value)
        self.assertEqual(scale, self.out["ratio"])
        self.assertIsInstance(self.window["is_focused"], bool)

    def test_the_frame_surrounds_the_client_area(self):
        inner, outer = self.window["inner_position"], self.window["outer_position"]
        inner_size, outer_size = self.window["inner_size"], self.window["outer_size"]
        # The window manager's frame adds a title bar above the client area.
        self.assertLessEqual(outer["x"], inner["x"])
        self.assertLess(outer["y"], inner["y"])
        self.assertGreater(outer_size["height"], inner_size["height"])
        self.assertGreaterEqual(outer_size["width"], inner_size["width"])
        self.assertLessEqual(inner["y"] + inner_size["height"], outer["y"] + outer_size["height"])

    def test_monitors_are_the_xvfb_screen(self):
        screen = self.out["screen"]
        monitor = self.window["current_monitor"]
        self.assertEqual(monitor["position"], {"x": 0, "y": 0})
        self.assertEqual(monitor["size"], {"width": 1920, "height": 1200})
        self.assertEqual(monitor["size"], {"width": screen["width"], "height": screen["height"]})
        self.assertEqual(monitor["scaleFactor"], 1)
        self.assertEqual(set(monitor["workArea"]), {"position", "size"})
        self.assertIsInstance(monitor["name"], str)
        self.assertEqual(self.window["primary_monitor"], monitor)
        self.assertEqual(self.window["available_monitors"], [monitor])
        self.assertEqual(self.out["inside"], {"resolved": monitor})
        self.assertEqual(self.out["outside"], {"resolved": None})

    def test_webview_fills_the_client_area(self):
        self.assertEqual(self.webview["get_all_webviews"], [{"label": "main", "windowLabel": "main"}])
        self.assertEqual(self.webview["webview_position"], {"x": 0, "y": 0})
        self.assertEqual(self.webview["webview_size"], self.window["inner_size"])

    def test_unknown_labels_and_mobile_commands(self):
        self.assertEqual(self.out["otherWindow"], {"rejected": "window not found"})
        self.assertEqual(self.out["otherWebview"], {"rejected": "webview not found"})
        self.assertEqual(self.out["badLabel"], {
            "rejected": "invalid args `label` for command `inner_size`: invalid type: integer `5`, expected a string"})
        self.assertEqual(self.out["activity"], {"rejected": "`activity_name` exists only on the mobile platforms"})
        self.assertEqual(self.out["scene"], {"rejected": "`scene_identifier` exists only on the mobile platforms"})
        self.assertEqual(self.out["devtools"], {"resolved": None})

    def test_a_dark_theme_is_reported(self):
        run = SESSION.run(LOCAL, "return await window.__ulmokBridge.invoke('plugin:window|theme');",
                          env={"GTK_THEME": "Adwaita:dark"})
        self.assertEqual(run.result, "dark")


class Maximize(unittest.TestCase):
    def test_toggled_and_observed(self):
        out = SESSION.run(LOCAL, MAXIMIZE).result
        self.assertEqual(out["toggled"], {"resolved": None})
        self.assertTrue(out["maximized"])
        self.assertFalse(out["restored"])
        # Maximized, the window fills the monitor's work area (less its frame).
        self.assertGreater(out["duringSize"]["width"], out["before"]["width"])
        self.assertGreater(out["duringSize"]["height"], out["before"]["height"])
        self.assertLessEqual(out["duringSize"]["width"], out["workArea"]["size"]["width"])
        self.assertEqual(out["after"], out["before"])
        # Both changes reached the page as the shell's own events.
        self.assertEqual(out["maximizedEvent"]["event"], "ulmok://resized")
        self.assertEqual(out["maximizedEvent"]["payload"], out["duringSize"])
        self.assertEqual(out["restoredEvent"]["payload"], out["before"])


class Events(unittest.TestCase):
    @classmethod
    def setUpClass(cls):
        cls.out = SESSION.run(LOCAL, EVENTS).result

    def test_round_trip_page_native_page(self):
        event = self.out["roundTrip"]
        self.assertEqual(event["event"], "round-trip")
        self.assertIsInstance(event["id"], int)
        self.assertEqual(event["payload"], {"text": 'é "quoted" </script>', "n": 1.5, "list": [1, None, True],
                                            "nested": {"a": {}}})

    def test_emit_to_reaches_only_its_target(self):
        self.assertEqual(self.out["heard"], [["mine", 1], ["other", 2], ["mine", 4], ["other", 4]])

    def test_unlisten_stops_delivery(self):
        self.assertEqual(self.out["counted"], ["before"])

    def test_page_side_callbacks(self):
        self.assertEqual(self.out["once"], [1])
        self.assertEqual(self.out["afterThrow"], ["still"])
        self.assertTrue(self.out["burstInOrder"])

    def test_application_listeners_and_bad_names(self):
        self.assertEqual(self.out["app"], {"resolved": None})
        self.assertEqual(self.out["appRemoved"], {"resolved": None})
        self.assertEqual(self.out["badName"], {
            "rejected": "invalid args `event` for command `emit`: invalid value: string \"not valid\", expected an "
                        "event name of letters, digits, `-`, `/`, `:` and `_`"})

    def test_listeners_and_resources_go_with_the_page(self):
        run = SESSION.run(LOCAL, RELOAD, flags=["--loads", "2", "--listener-count"])
        counts = [line["pageListeners"] for line in run.lines if "pageListeners" in line]
        results = [line["result"] for line in run.lines if "result" in line]
        self.assertEqual(results[0], "registered", run.stderr)
        self.assertEqual(counts[0], 4)
        self.assertEqual(counts[-1], 0)
        self.assertEqual(results[-1]["stage"], "reloaded")
        self.assertRegex(results[-1]["image"]["rejected"], r"^resource \d+ not found$")


class Images(unittest.TestCase):
    @classmethod
    def setUpClass(cls):
        picture = Image.new("RGBA", (3, 2), (10, 20, 30, 255))
        picture.putpixel((1, 0), (200, 100, 50, 128))
        png = encoded(picture, "PNG")
        cls.png_path = SESSION.scratch / "picture.png"
        cls.png_path.write_bytes(bytes(png))
        icon_bmp = encoded(Image.new("RGBA", (16, 16), (1, 2, 3, 4)), "ICO", bitmap_format="bmp")
        icon_png = encoded(Image.new("RGBA", (48, 48), (1, 2, 3, 4)), "ICO", sizes=[(16, 16), (48, 48)])
        script = IMAGES
        for name, value in (("ICO_BMP", icon_bmp), ("ICO_PNG", icon_png), ("PNG_PATH", str(cls.png_path)),
                            ("PNG", png), ("JPEG", encoded(Image.new("RGB", (5, 4), (0, 128, 255)), "JPEG"))):
            script = script.replace(name, json.dumps(value))
        cls.out = SESSION.run(LOCAL, script).result

    def test_new_rgba_size_close(self):
        self.assertIsInstance(self.out["made"]["resolved"], int)
        self.assertTrue(self.out["rgbaIsBuffer"])
        self.assertEqual(self.out["rgba"], [255, 0, 0, 255, 0, 255, 0, 128])
        self.assertEqual(self.out["size"], {"resolved": {"width": 2, "height": 1}})
        self.assertEqual(self.out["closed"], {"resolved": None})
        rid = self.out["made"]["resolved"]
        gone = {"rejected": "resource %d not found" % rid}
        self.assertEqual(self.out["closedAgain"], gone)
        self.assertEqual(self.out["sizeAfterClose"], gone)

    def test_decoded_files(self):
        self.assertEqual(self.out["sizes"], {
            "png": {"width": 3, "height": 2}, "pngBuffer": {"width": 3, "height": 2},
            "jpeg": {"width": 5, "height": 4}, "ico": {"width": 16, "height": 16}, "icoPng": {"width": 48, "height": 48},
            "fromPath": {"width": 3, "height": 2}})
        pixels = self.out["pngPixels"]
        self.assertEqual(pixels[:8], [10, 20, 30, 255, 200, 100, 50, 128])
        self.assertEqual(len(pixels), 3 * 2 * 4)

    def test_refusals(self):
        self.assertEqual(self.out["badLength"], {
            "rejected": "invalid args `rgba` for command `new`: expected 4 bytes (4 × 1 × 1), got 3"})
        self.assertRegex(self.out["corruptPng"]["rejected"], r"^the png image cannot be decoded: ")
        self.assertEqual(self.out["notAnImage"], {"rejected": "the image is not a PNG, JPEG or ICO file"})
        self.assertEqual(self.out["unknown"], {"rejected": "resource 987654 not found"})
        self.assertEqual(self.out["missingFile"], {"rejected": "cannot read the image file /nonexistent/image.png"})


# The same small file of a large picture, decoded again and again: the page's
# allowance of image memory ends it, the last call refused before decoding.
IMAGE_MEMORY = PRELUDE + r"""
const file = new Uint8Array(PNG);
const made = [];
for (let i = 0; i < COUNT; i++) made.push(await outcome('plugin:image|from_bytes', file));
const first = made[0].resolved;
const closed = await outcome('plugin:resources|close', {rid: first});
const afterClose = await outcome('plugin:image|from_bytes', file);
return {made, closed, afterClose};
"""


class ImageMemory(unittest.TestCase):
    # 4096 × 4096: 64 MiB of pixels from a file of some 50 KB.
    SIDE = 4096
    LIMIT = 256 * 1024 * 1024

    @classmethod
    def setUpClass(cls):
        png = encoded(Image.new("RGBA", (cls.SIDE, cls.SIDE), (9, 8, 7, 255)), "PNG")
        cls.fits = cls.LIMIT // (cls.SIDE * cls.SIDE * 4)
        script = IMAGE_MEMORY.replace("PNG", json.dumps(png)).replace("COUNT", str(cls.fits + 2))
        cls.out = SESSION.run(LOCAL, script, timeout=120).result

    def test_a_page_holds_at_most_its_allowance(self):
        refusal = {"rejected": "too much image memory: close some images before creating more (at most %d bytes "
                               "per page)" % self.LIMIT}
        made = self.out["made"]
        self.assertEqual(self.fits, 4)
        for i, result in enumerate(made):
            with self.subTest(image=i):
                if i < self.fits:
                    self.assertIsInstance(result.get("resolved"), int, result)
                else:
                    self.assertEqual(result, refusal)

    def test_closing_one_makes_room_for_one(self):
        self.assertEqual(self.out["closed"], {"resolved": None})
        self.assertIsInstance(self.out["afterClose"].get("resolved"), int, self.out["afterClose"])


class RemotePage(unittest.TestCase):
    KEYS = (["plugin:window|" + c for c in WINDOW_COMMANDS + ["monitor_from_point", "internal_toggle_maximize",
                                                              "activity_name", "scene_identifier"]]
            + ["plugin:webview|" + c for c in WEBVIEW_COMMANDS + ["internal_toggle_devtools"]]
            + ["plugin:event|" + c for c in ("listen", "unlisten", "emit", "emit_to")]
            + ["plugin:app|register_listener", "plugin:app|remove_listener"]
            + ["plugin:image|" + c for c in ("new", "from_bytes", "from_path", "rgba", "size")]
            + ["plugin:resources|close"])

    def test_the_hosted_page_is_refused_every_command(self):
        server = harness.Loopback({"/": ("text/html", "<!doctype html><title>remote</title>", [])})
        try:
            script = PRELUDE + "const out = {}; for (const key of KEYS) out[key] = await outcome(key, {event: 'x', " \
                               "handler: 1, rid: 1}); return out;"
            out = SESSION.run(server.url("/"), script.replace("KEYS", json.dumps(self.KEYS))).result
        finally:
            server.close()
        self.assertEqual(len(out), len(self.KEYS))
        for key, result in out.items():
            with self.subTest(key=key):
                self.assertEqual(result, {"rejected": "Command %s not allowed by ACL" % key})


if __name__ == "__main__":
    harness.main()
