"""The built-in start page at the local origin, rendered in WebKitGTK: its style
and logos in the light and the dark scheme, the greeting from its form, and
the texts of refused or unknown calls as the page receives them."""

import unittest

from PIL import Image

import harness

SESSION = None

# Waits until the page has its style, images and fonts, fills in the form
# like a user, submits it and waits for the reply line; also reports where
# the logos are and which scheme the page sees.
GREET_SCRIPT = r"""
await document.fonts.ready;
for (const image of document.images) { await image.decode(); }
const input = document.querySelector('#greet-input');
const message = document.querySelector('#greet-msg');
input.focus();
input.value = NAME;
document.querySelector('#greet-form button[type=submit]').click();
const deadline = Date.now() + 10000;
while (message.textContent === '' && Date.now() < deadline) {
  await new Promise(resolve => setTimeout(resolve, 20));
}
// Let the reply line paint before the screenshot.
await new Promise(resolve => requestAnimationFrame(() => requestAnimationFrame(resolve)));
const box = selector => {
  const r = document.querySelector(selector).getBoundingClientRect();
  return {x: r.x, y: r.y, width: r.width, height: r.height};
};
return {
  dark: matchMedia('(prefers-color-scheme: dark)').matches,
  background: getComputedStyle(document.documentElement).backgroundColor,
  message: message.textContent,
  messageHtml: message.innerHTML,
  location: location.href,
  shellLogo: box('img.logo.shell'),
  languageLogo: box('img.logo.vanilla'),
  devicePixelRatio: devicePixelRatio,
};
"""

REJECTIONS_SCRIPT = r"""
const outcome = async (cmd, args) => {
  try { return {resolved: await window.__ulmokBridge.invoke(cmd, args)}; }
  catch (error) { return {rejected: error}; }
};
return {
  greet: await outcome('greet', {name: 'Ada'}),
  emptyName: await outcome('greet', {name: ''}),
  missingName: await outcome('greet', {}),
  wrongType: await outcome('greet', {name: 42}),
  notFound: await outcome('greet_everyone', {}),
  notAllowed: await outcome('plugin:window|set_title', {value: 'x'}),
  trayHasNoService: await outcome('plugin:tray|new', {}),
  publicGlobal: typeof window.ulmok,
  insideShell: window.inUlmokShell,
  bytes: await outcome('greet', new Uint8Array([65, 100, 97])),
  // Arguments JSON cannot carry make the returned promise reject.
  unserializable: await window.__ulmokBridge.invoke('greet', {name: 1n}).then(
      () => 'resolved', error => error instanceof TypeError ? 'TypeError' : String(error)),
  // Many calls in flight at once, every fifth one refused: each settles with
  // its own outcome.
  burst: await Promise.all(Array.from({length: 300}, (_, i) =>
      outcome(i % 5 === 4 ? 'greet_' + i : 'greet', {name: 'n' + i}))),
};
"""


setUpModule, tearDownModule = harness.module_session(__name__)


def colour_counts(image, box, colours, tolerance=24):
    """How many pixels inside `box` are close to each colour."""
    x0, y0 = int(box["x"]), int(box["y"])
    x1, y1 = int(box["x"] + box["width"]), int(box["y"] + box["height"])
    counts = {colour: 0 for colour in colours}
    for pixel in image.crop((x0, y0, x1, y1)).getdata():
        for colour in colours:
            if all(abs(a - b) <= tolerance for a, b in zip(pixel[:3], colour)):
                counts[colour] += 1
    return counts


# The shell's accent colour, in which its logo is drawn, and the language
# logo's yellow.
ACCENT, YELLOW = (0xF2, 0x6B, 0x3A), (0xF7, 0xDF, 0x1E)


class StartPage(unittest.TestCase):
    scheme = None
    theme = None
    background = None

    @classmethod
    def setUpClass(cls):
        if cls.scheme is None:
            raise unittest.SkipTest("base class")
        cls.screenshot = SESSION.scratch / ("start-page-%s.png" % cls.scheme)
        cls.run_ = SESSION.run("ulmok://localhost/", GREET_SCRIPT.replace("NAME", "'Ada'"),
                               env={"GTK_THEME": cls.theme}, screenshot=cls.screenshot)
        cls.page = cls.run_.result
        cls.image = Image.open(cls.screenshot).convert("RGB")

    @classmethod
    def tearDownClass(cls):
        if cls.scheme is not None:
            cls.image.close()

    def test_page_sees_the_scheme(self):
        self.assertEqual(self.page["dark"], self.scheme == "dark")

    def test_style_sheet_applies_the_background(self):
        self.assertEqual(self.page["background"], "rgb(%d, %d, %d)" % self.background)

    def test_screenshot_shows_the_background(self):
        self.assertEqual(self.image.size, (1360, 860))
        for corner in [(3, 3), (1356, 3), (3, 856), (1356, 856)]:
            with self.subTest(corner=corner):
                self.assertEqual(self.image.getpixel(corner), self.background)

    def test_logos_are_drawn_in_their_colours(self):
        shell = colour_counts(self.image, self.page["shellLogo"], [ACCENT, YELLOW])
        language = colour_counts(self.image, self.page["languageLogo"], [YELLOW, ACCENT])
        # The shell's mark covers a good part of its box in the accent colour
        # alone; the language logo's square fills most of its own.
        self.assertGreater(shell[ACCENT], 1500, shell)
        self.assertEqual(shell[YELLOW], 0, shell)
        self.assertGreater(language[YELLOW], 5000, language)
        self.assertEqual(language[ACCENT], 0, language)

    def test_logo_boxes_follow_the_style_sheet(self):
        # 6em high plus 1.5em padding on each side, at 16px.
        self.assertEqual(self.page["languageLogo"]["height"], 144)
        self.assertEqual(self.page["languageLogo"]["width"], 144)
        self.assertEqual(self.page["shellLogo"]["height"], 144)

    def test_greeting_from_the_form(self):
        self.assertEqual(self.page["message"], "Hello, Ada! You've been greeted from C++!")
        self.assertEqual(self.page["location"], "ulmok://localhost/")


class LightScheme(StartPage):
    scheme, theme, background = "light", "Adwaita", (0xF6, 0xF6, 0xF6)


class DarkScheme(StartPage):
    scheme, theme, background = "dark", "Adwaita:dark", (0x2F, 0x2F, 0x2F)


class GreetingTexts(unittest.TestCase):
    @classmethod
    def setUpClass(cls):
        cls.page = SESSION.run("ulmok://localhost/", REJECTIONS_SCRIPT).result

    def test_outcomes(self):
        expected = {
            "greet": {"resolved": "Hello, Ada! You've been greeted from C++!"},
            "emptyName": {"resolved": "Hello, ! You've been greeted from C++!"},
            "missingName": {"rejected": "invalid args `name` for command `greet`: "
                                        "command greet missing required key name"},
            "notFound": {"rejected": "Command greet_everyone not found"},
            "notAllowed": {"rejected": "Command plugin:window|set_title not allowed by ACL"},
            "trayHasNoService": {"rejected": "plugin tray not found"},
        }
        for key, outcome in expected.items():
            with self.subTest(call=key):
                self.assertEqual(self.page[key], outcome)

    def test_bytes_and_unserializable_arguments(self):
        self.assertEqual(self.page["bytes"], {
            "rejected": "invalid args `name` for command `greet`: command greet expected a value for key name "
                        "but the IPC call used a bytes payload"})
        self.assertEqual(self.page["unserializable"], "TypeError")

    def test_concurrent_calls_each_get_their_own_outcome(self):
        expected = [{"rejected": "Command greet_%d not found" % i} if i % 5 == 4 else
                    {"resolved": "Hello, n%d! You've been greeted from C++!" % i} for i in range(300)]
        self.assertEqual(self.page["burst"], expected)

    def test_wrong_argument_type_is_rejected_with_a_text(self):
        self.assertIn("rejected", self.page["wrongType"])
        self.assertIn("invalid args `name` for command `greet`", self.page["wrongType"]["rejected"])

    def test_bridge_only_no_public_global(self):
        self.assertEqual(self.page["publicGlobal"], "undefined")
        self.assertIs(self.page["insideShell"], True)


if __name__ == "__main__":
    harness.main()
