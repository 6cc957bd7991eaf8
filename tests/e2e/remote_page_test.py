"""A remote page (served over loopback HTTP) as the window's top document: it
gets the bridge, but the access list refuses it every command, `greet`
included; the public global is absent; its window origin reaches the local
asset origin's responses."""

import json
import unittest

import harness

SESSION = None
SERVER = None

REMOTE_PAGE = """<!doctype html>
<html><head><title>remote</title></head>
<body><p>A page from somewhere else.</p>
<a id="away" href="https://example.invalid/" target="_blank">away</a></body></html>
"""

# Keys of every kind: the application's command, admitted plugin commands of
# several groups, a command outside the list, a group that does not exist,
# and names that are not commands at all.
KEYS = [
    "greet",
    "plugin:app|version",
    "plugin:window|is_maximized",
    "plugin:window|set_title",
    "plugin:opener|open_url",
    "plugin:opener|open_path",
    "plugin:event|listen",
    "plugin:path|join",
    "plugin:tray|new",
    "plugin:nothing|at_all",
    "no_such_command",
]

# Served under another origin of the same server (localhost instead of
# 127.0.0.1): fetches a local asset and reports whether CORS let it through.
FETCH_PROBE = """<!doctype html>
<script>
fetch('ulmok://localhost/main.js').then(
  r => parent.postMessage({status: r.status}, '*'),
  e => parent.postMessage({failed: String(e)}, '*'));
</script>
"""

SCRIPT = r"""
const outcome = async (cmd, args) => {
  try { return {resolved: await window.__ulmokBridge.invoke(cmd, args)}; }
  catch (error) { return {rejected: error}; }
};
const calls = {};
for (const key of KEYS) calls[key] = await outcome(key, {name: 'Ada', url: 'https://example.invalid/'});
const asset = await fetch('ulmok://localhost/main.js');
const probe = src => new Promise(resolve => {
  window.addEventListener('message', event => resolve(event.data), {once: true});
  const frame = document.createElement('iframe');
  frame.src = src;
  document.body.appendChild(frame);
});
const sameOrigin = await probe('/probe.html');
const otherOrigin = await probe(PROBE);
// A link with target _blank: the link-routing script's call is refused, so
// nothing opens and the page stays where it is.
document.querySelector('#away').click();
await new Promise(resolve => setTimeout(resolve, 300));
return {
  calls,
  publicGlobal: typeof window.ulmok,
  insideShell: window.inUlmokShell,
  metadata: window.__ulmokBridge.metadata,
  pattern: window.__ulmokBridge.pattern,
  assetStatus: asset.status,
  sameOrigin,
  otherOrigin,
  assetType: asset.headers.get('Content-Type'),
  location: location.href,
};
"""

SCRIPT_CALLS = r"""
const calls = {};
for (const key of KEYS) {
  try { calls[key] = {resolved: await window.__ulmokBridge.invoke(key, {url: 'https://example.invalid/'})}; }
  catch (error) { calls[key] = {rejected: error}; }
}
return {calls, location: location.href};
"""


def setUpModule():
    global SESSION, SERVER
    SESSION = harness.Session(harness.driver_path())
    SERVER = harness.Loopback({
        "/remote.html": ("text/html; charset=utf-8", REMOTE_PAGE, []),
        "/probe.html": ("text/html; charset=utf-8", FETCH_PROBE, []),
    })


def tearDownModule():
    SERVER.close()
    SESSION.close()


class RemotePage(unittest.TestCase):
    @classmethod
    def setUpClass(cls):
        probe = SERVER.url("/probe.html").replace("127.0.0.1", "localhost")
        script = SCRIPT.replace("KEYS", json.dumps(KEYS)).replace("PROBE", json.dumps(probe))
        cls.run_ = SESSION.run(SERVER.url("/remote.html"), script)
        cls.page = cls.run_.result

    def test_every_call_is_refused_by_the_access_list(self):
        for key in KEYS:
            with self.subTest(key=key):
                self.assertEqual(self.page["calls"][key], {"rejected": "Command %s not allowed by ACL" % key})

    def test_public_global_is_absent_and_the_bridge_is_there(self):
        self.assertEqual(self.page["publicGlobal"], "undefined")
        self.assertIs(self.page["insideShell"], True)
        self.assertEqual(self.page["metadata"], {
            "currentWindow": {"label": "main"},
            "currentWebview": {"label": "main", "windowLabel": "main"},
        })
        self.assertEqual(self.page["pattern"], {"pattern": "brownfield"})

    def test_local_assets_allow_the_window_origin_only(self):
        # Access-Control-Allow-Origin names the window's origin (from its
        # start address): the page there may read assets, another may not.
        self.assertEqual(self.page["assetStatus"], 200)
        self.assertEqual(self.page["assetType"], "text/javascript")
        self.assertEqual(self.page["sameOrigin"], {"status": 200})
        self.assertIn("failed", self.page["otherOrigin"])

    def test_a_blank_target_link_opens_nothing(self):
        self.assertEqual(self.page["location"], SERVER.url("/remote.html"))
        self.assertEqual(self.run_.status, 0)


class LoopbackServerNamedAfterTheScheme(unittest.TestCase):
    """http://ulmok.localhost reaches whatever listens on the loopback port:
    here the engine does not serve that host, so a page there is remote."""

    def test_its_calls_are_refused(self):
        url = SERVER.url("/remote.html").replace("127.0.0.1", "ulmok.localhost")
        keys = ["greet", "plugin:app|version", "plugin:opener|open_url"]
        script = SCRIPT_CALLS.replace("KEYS", json.dumps(keys))
        page = SESSION.run(url, script).result
        self.assertEqual(page["location"], url)
        for key in keys:
            with self.subTest(key=key):
                self.assertEqual(page["calls"][key], {"rejected": "Command %s not allowed by ACL" % key})


if __name__ == "__main__":
    harness.main()
