"""Link routing in the real application: qualifying clicks in a local page are cancelled
and their address opens in the desktop's default handler; other clicks are left to the
page; links in frames are not routed; in a remote page the click is left to the window,
which opens it itself, not through the opener; a burst of clicks opens no more than the opener's
allowance of starts a second."""

import json
import unittest
from pathlib import Path
import sys

sys.path.insert(0, str(Path(__file__).resolve().parent))
import desktop  # noqa: E402
import harness  # noqa: E402

SESSION = None
SERVER = None

# Builds the test's links, clicks each one as `clicks` says and reports, per click,
# whether its default action ended up cancelled. A listener added after the routing
# script's own (both on window, bubbling) sees the outcome and then cancels whatever
# is left, so that no click navigates the page away.
CLICKS = r"""
const sleep = ms => new Promise(resolve => setTimeout(resolve, ms));
document.body.innerHTML = `
  <a id="blank" target="_blank" href="https://example.com/blank?q=1#top">blank</a>
  <a id="plain-ctrl" href="https://example.com/ctrl">ctrl</a>
  <a id="plain-shift" href="http://example.com/shift">shift</a>
  <a id="plain" href="https://example.com/plain">plain</a>
  <a id="alt" target="_blank" href="https://example.com/alt">alt</a>
  <a id="meta" target="_blank" href="https://example.com/meta">meta</a>
  <a id="middle" target="_blank" href="https://example.com/middle">middle</a>
  <a id="right" target="_blank" href="https://example.com/right">right</a>
  <a id="ftp" target="_blank" href="ftp://example.com/file.txt">ftp</a>
  <a id="file" target="_blank" href="file:///etc/hosts">file</a>
  <a id="cancelled" target="_blank" href="https://example.com/cancelled">cancelled</a>
  <a id="no-href" target="_blank">no address</a>
  <a id="mailto" target="_blank" href="mailto:ada@example.com?subject=Hi">mail</a>
  <a id="tel" target="_blank" href="tel:+15550100">call</a>
  <a id="messy" target="_blank" href="HTTPS://Example.COM:443/a/../b c">messy</a>
  <a id="with-image" target="_blank" href="https://example.com/image"><img id="image" width="20" height="20"
     src="data:image/gif;base64,R0lGODlhAQABAAAAACw="></a>
  <svg width="40" height="20"><a id="svg-blank" target="_blank" href="https://example.com/svg"><rect
     id="svg-rect" width="10" height="10"/></a><a id="svg-plain" href="https://example.com/svg-plain"><rect
     id="svg-plain-rect" x="20" width="10" height="10"/></a><a id="svg-ftp" target="_blank"
     href="ftp://example.com/svg"><rect id="svg-ftp-rect" x="30" width="10" height="10"/></a></svg>
  <div id="host"></div>
  <iframe id="frame" srcdoc='<a id="framed" target="_blank" href="https://example.com/frame">in a frame</a>'></iframe>`;
const shadow = document.getElementById('host').attachShadow({mode: 'open'});
shadow.innerHTML = '<a target="_blank" href="https://example.com/shadow"><span id="inner">shadowed</span></a>';
document.getElementById('cancelled').addEventListener('click', event => event.preventDefault());

let last = null;
const watch = target => target.addEventListener('click', event => {
  last = event.defaultPrevented;
  event.preventDefault();
});
watch(window);
await new Promise(resolve => {
  const frame = document.getElementById('frame');
  if (frame.contentDocument && frame.contentDocument.getElementById('framed')) resolve();
  else frame.addEventListener('load', resolve, {once: true});
});
const framed = document.getElementById('frame').contentDocument.getElementById('framed');
// An anchor made by the frame's script and moved into this page: its prototypes
// are the frame's, not this window's.
const foreign = document.getElementById('frame').contentDocument.createElement('a');
foreign.target = '_blank';
foreign.href = 'https://example.com/foreign';
foreign.textContent = 'foreign';
document.body.appendChild(foreign);
watch(document.getElementById('frame').contentWindow);

// Clicks come 400 ms apart, as a person's would: the opener starts at most 4
// programs a second.
const click = async (element, init) => {
  last = null;
  element.dispatchEvent(new MouseEvent('click', Object.assign({bubbles: true, cancelable: true, composed: true,
                                                               button: 0}, init)));
  const cancelled = last;
  await sleep(400);
  return cancelled;
};
const byId = id => document.getElementById(id);
const report = {
  blank: await click(byId('blank'), {}),
  plainCtrl: await click(byId('plain-ctrl'), {ctrlKey: true}),
  plainShift: await click(byId('plain-shift'), {shiftKey: true}),
  plain: await click(byId('plain'), {}),
  alt: await click(byId('alt'), {altKey: true}),
  meta: await click(byId('meta'), {metaKey: true}),
  middle: await click(byId('middle'), {button: 1}),
  right: await click(byId('right'), {button: 2}),
  ftp: await click(byId('ftp'), {}),
  file: await click(byId('file'), {}),
  cancelled: await click(byId('cancelled'), {}),
  noHref: await click(byId('no-href'), {}),
  mailto: await click(byId('mailto'), {}),
  tel: await click(byId('tel'), {}),
  messy: await click(byId('messy'), {}),
  image: await click(byId('image'), {}),
  shadow: await click(shadow.getElementById('inner'), {}),
  framed: await click(framed, {}),
  foreign: await click(foreign, {}),
  foreignRealm: !(foreign instanceof Node),
  svgBlank: await click(byId('svg-rect'), {}),
  svgPlain: await click(byId('svg-plain-rect'), {}),
  svgPlainCtrl: await click(byId('svg-plain-rect'), {ctrlKey: true}),
  svgFtp: await click(byId('svg-ftp-rect'), {}),
};
// element.click(): a synthetic primary click, as a page's own script would make.
last = null;
byId('blank').click();
report.elementClick = last;
await sleep(2500);
return report;
"""

REMOTE_PAGE = """<!doctype html>
<html><head><title>remote</title></head>
<body><a id="away" target="_blank" href="https://example.com/remote">away</a></body></html>
"""

REMOTE_CLICK = r"""
const rejections = [];
window.addEventListener('unhandledrejection', event => rejections.push(String(event.reason)));
let cancelled = null;
window.addEventListener('click', event => { cancelled = event.defaultPrevented; });
document.getElementById('away').click();
await new Promise(resolve => setTimeout(resolve, 2500));
return {cancelled, rejections, still: location.href};
"""


def setUpModule():
    global SESSION, SERVER
    SESSION = desktop.OpenerSession(harness.driver_path())
    SERVER = harness.Loopback({"/remote.html": ("text/html; charset=utf-8", REMOTE_PAGE, [])})


def tearDownModule():
    SERVER.close()
    SESSION.close()


class LocalPageLinks(unittest.TestCase):
    @classmethod
    def setUpClass(cls):
        cls.report = SESSION.run("ulmok://localhost/", CLICKS).result
        cls.opened = SESSION.handler.take(expected=12)

    def test_qualifying_clicks_are_cancelled(self):
        for key in ("blank", "plainCtrl", "plainShift", "mailto", "tel", "messy", "image", "shadow",
                    "elementClick", "foreign", "svgBlank", "svgPlainCtrl"):
            with self.subTest(click=key):
                self.assertIs(self.report[key], True)

    def test_other_clicks_are_left_to_the_page(self):
        for key in ("plain", "alt", "meta", "middle", "right", "ftp", "file", "noHref", "framed", "svgPlain",
                    "svgFtp"):
            with self.subTest(click=key):
                self.assertIs(self.report[key], False)
        # Cancelled by the page itself, before the routing script saw it.
        self.assertIs(self.report["cancelled"], True)
        # The moved anchor is indeed of the frame's realm.
        self.assertIs(self.report["foreignRealm"], True)

    def test_the_default_handler_gets_exactly_the_routed_addresses(self):
        self.assertEqual(sorted(self.opened), sorted([
            ["https://example.com/blank?q=1#top"],
            ["https://example.com/blank?q=1#top"],
            ["https://example.com/ctrl"],
            ["http://example.com/shift"],
            ["mailto:ada@example.com?subject=Hi"],
            ["tel:+15550100"],
            # The parsed, normalised address.
            ["https://example.com/b%20c"],
            ["https://example.com/image"],
            ["https://example.com/shadow"],
            ["https://example.com/foreign"],
            ["https://example.com/svg"],
            ["https://example.com/svg-plain"],
        ]))


# Ten qualifying links clicked at once, as a page's script can: the desktop
# gets the first four, and the calls of the others are refused.
BURST = r"""
const rejections = [];
window.addEventListener('unhandledrejection', event => rejections.push(String(event.reason)));
window.addEventListener('click', event => event.preventDefault());
for (let i = 0; i < 10; i++) {
  const link = document.createElement('a');
  link.target = '_blank';
  link.href = 'https://example.com/burst/' + i;
  document.body.appendChild(link);
  link.click();
}
await new Promise(resolve => setTimeout(resolve, 2500));
return {rejections};
"""


class BurstOfLinks(unittest.TestCase):
    def test_a_page_starts_at_most_four_programs_a_second(self):
        report = SESSION.run("ulmok://localhost/", BURST).result
        opened = SESSION.handler.take(expected=10, timeout=4)
        self.assertTrue(all(len(args) == 1 and args[0].startswith("https://example.com/burst/") for args in opened),
                        opened)
        # The pool's two threads count each call as they get to it, after the
        # launches before it: the first four are counted within a second as
        # long as a launch takes less than half of one (the recording desktop
        # takes milliseconds), and the other six are refused.
        self.assertEqual(len(opened), 4, opened)
        self.assertEqual(report["rejections"], ["Too many programs started: at most 4 a second"] * 6)


class RemotePageLinks(unittest.TestCase):
    def test_a_qualifying_click_is_left_to_the_window_which_opens_it_outside(self):
        # The opener is not the remote page's to call: its link is the window's,
        # whose new windows go to the default browser (hosted_app_test.py).
        url = SERVER.url("/remote.html")
        report = SESSION.run(url, REMOTE_CLICK).result
        self.assertIs(report["cancelled"], False)
        self.assertEqual(report["still"], url)
        self.assertEqual(report["rejections"], [])
        self.assertEqual(SESSION.handler.take(expected=1, timeout=3), [["https://example.com/remote"]])


if __name__ == "__main__":
    harness.main()
