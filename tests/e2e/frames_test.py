"""Frames inside a local page cannot get a call to native code: neither a
same-origin frame on the local origin nor a cross-origin frame from loopback
HTTP, nor frames they create, not even in a new frame's first document. And a
message with a wrong invocation key is never answered, while the same page's
proper calls are."""

import json
import unittest

import harness

SESSION = None
SERVER = None

# Runs inside a frame and reports what that frame can reach: the bridge, the
# channel function of the top document, or any script message handler, in
# itself and in a frame it makes.
PROBE = r"""async function () {
  const attempt = fn => {
    try { return {value: fn()}; } catch (error) { return {threw: String(error)}; }
  };
  const reach = w => ({
    bridge: typeof w.__ulmokBridge,
    flag: typeof w.inUlmokShell,
    channel: typeof w.__ulmokChannel,
    handlerNames: w.webkit && w.webkit.messageHandlers ? Object.keys(w.webkit.messageHandlers) : [],
    handler: typeof (w.webkit && w.webkit.messageHandlers && w.webkit.messageHandlers.ulmok),
  });
  const report = reach(window);
  const inner = document.createElement('iframe');
  document.body.appendChild(inner);
  report.grandchild = reach(inner.contentWindow);
  report.parentBridge = attempt(() => typeof window.parent.__ulmokBridge);
  report.parentChannel = attempt(() => typeof window.parent.__ulmokChannel);
  return report;
}"""

CROSS_ORIGIN_FRAME = """<!doctype html>
<html><body><p>a frame from elsewhere</p>
<script>
const probe = %s;
window.addEventListener('message', async event => event.source.postMessage(await probe(), '*'));
</script></body></html>
""" % PROBE

SCRIPT = r"""
const sleep = ms => new Promise(resolve => setTimeout(resolve, ms));
const frame = src => new Promise(resolve => {
  const element = document.createElement('iframe');
  element.onload = () => resolve(element.contentWindow);
  element.src = src;
  document.body.appendChild(element);
});
const settle = promise => {
  const state = {state: 'pending'};
  promise.then(value => { state.state = 'resolved'; state.value = value; },
               error => { state.state = 'rejected'; state.value = String(error); });
  return state;
};

// A message with a made-up key, straight into the top document's channel.
const channel = window.__ulmokChannel;
const forged = settle(channel(JSON.stringify(
    {cmd: 'greet', key: 'forged-by-the-page', payload: {name: 'Mallory'}})));

const sameOrigin = await frame('/nothing/here');
const crossOrigin = await frame(CROSS_ORIGIN);
const sameOriginReport = await sameOrigin.eval('(' + PROBE + ')()');
const crossOriginReport = await new Promise(resolve => {
  window.addEventListener('message', event => resolve(event.data), {once: true});
  crossOrigin.postMessage('probe', '*');
});
// A same-origin frame can reach its parent's objects; posting through the
// parent's channel still needs the key, which only the bridge holds.
const borrowed = settle(sameOrigin.eval(
    "parent.__ulmokChannel(JSON.stringify(" +
    "{cmd: 'greet', key: 'borrowed-by-a-frame', payload: {name: 'Eve'}}))"));

const proper = await window.__ulmokBridge.invoke('greet', {name: 'Ada'});
const replyOf = message => channel(message).then(
    value => ({replyText: value}), error => ({rejected: String(error)}));
const notJson = await replyOf('not json at all');
const notText = await replyOf({cmd: 'greet'});
await sleep(2000);
return {sameOriginReport, crossOriginReport, forged, borrowed, proper, notJson, notText};
"""


# Runs in some document: creates child frames (by src and by srcdoc) and,
# in each child's first document (at once, after a microtask and after a
# timeout, before its load commits), posts through every channel it can find
# there: one text that does not decode and one message with a made-up key,
# both marked "attack-". Reports what became of each attempt.
ATTACK = r"""async function (attacker) {
  const sleep = ms => new Promise(resolve => setTimeout(resolve, ms));
  const channelsOf = child => {
    const found = {};
    try {
      const handlers = child.webkit && child.webkit.messageHandlers;
      if (handlers && handlers.ulmok) found.handler = text => handlers.ulmok.postMessage(text);
    } catch (error) {}
    try {
      if (typeof child.__ulmokChannel === 'function') found.channel = text => child.__ulmokChannel(text);
    } catch (error) {}
    return found;
  };
  const attempts = {};
  const post = (name, send, text) => {
    const attempt = attempts[name] = {state: 'threw'};
    try {
      Promise.resolve(send(text)).then(
          value => { attempt.state = 'resolved'; attempt.value = String(value); },
          error => { attempt.state = 'rejected'; attempt.value = String(error && error.message); });
      attempt.state = 'pending';
    } catch (error) {
      attempt.value = String(error);
    }
  };
  const attack = (child, tag) => {
    const channels = channelsOf(child);
    attempts[tag + '/channels'] = Object.keys(channels);
    for (const [name, send] of Object.entries(channels)) {
      const mark = 'attack-' + attacker + '-' + tag + '-' + name;
      post(tag + '/' + name + '/undecodable', send, mark);
      post(tag + '/' + name + '/forged', send, JSON.stringify(
          {cmd: 'greet', key: mark, payload: {name: 'Mallory'}}));
    }
  };
  const kinds = {src: frame => { frame.src = '/nothing/here'; },
                 srcdoc: frame => { frame.srcdoc = '<p>child</p>'; }};
  for (const [kind, set] of Object.entries(kinds)) {
    for (const timing of ['now', 'microtask', 'timeout']) {
      const frame = document.createElement('iframe');
      set(frame);
      document.body.appendChild(frame);
      const child = frame.contentWindow;
      const tag = kind + '-' + timing;
      if (timing === 'now') attack(child, tag);
      else if (timing === 'microtask') await Promise.resolve().then(() => attack(child, tag));
      else await new Promise(resolve => setTimeout(() => { attack(child, tag); resolve(); }, 0));
    }
  }
  await sleep(1500);
  return attempts;
}"""

ATTACKING_FRAME = """<!doctype html>
<html><body><p>a frame from elsewhere that makes frames</p>
<script>
const attack = %s;
window.addEventListener('message', async event => event.source.postMessage(await attack('cross'), '*'));
</script></body></html>
""" % ATTACK

ATTACK_SCRIPT = r"""
const attack = eval('(' + ATTACK + ')');
const top = await attack('top');
const frame = document.createElement('iframe');
frame.src = ATTACKER;
const loaded = new Promise(resolve => { frame.onload = resolve; });
document.body.appendChild(frame);
await loaded;
const cross = await new Promise(resolve => {
  window.addEventListener('message', event => resolve(event.data), {once: true});
  frame.contentWindow.postMessage('attack', '*');
});
// The page's own calls still work after all that.
const proper = await window.__ulmokBridge.invoke('greet', {name: 'Ada'});
return {top, cross, proper};
"""


def setUpModule():
    global SESSION, SERVER
    SESSION = harness.Session(harness.driver_path())
    SERVER = harness.Loopback({
        "/frame.html": ("text/html; charset=utf-8", CROSS_ORIGIN_FRAME, []),
        "/attacker.html": ("text/html; charset=utf-8", ATTACKING_FRAME, []),
    })


def tearDownModule():
    SERVER.close()
    SESSION.close()


class Frames(unittest.TestCase):
    @classmethod
    def setUpClass(cls):
        script = (SCRIPT.replace("CROSS_ORIGIN", json.dumps(SERVER.url("/frame.html")))
                  .replace("PROBE", json.dumps(PROBE)))
        cls.run_ = SESSION.run("ulmok://localhost/", script)
        cls.page = cls.run_.result

    def check_cut_off(self, report):
        for reach in (report, report["grandchild"]):
            self.assertEqual(reach["bridge"], "undefined")
            self.assertEqual(reach["flag"], "undefined")
            self.assertEqual(reach["channel"], "undefined")
            self.assertEqual(reach["handlerNames"], [])
            self.assertEqual(reach["handler"], "undefined")

    def test_same_origin_frame_is_cut_off(self):
        self.check_cut_off(self.page["sameOriginReport"])

    def test_cross_origin_frame_is_cut_off(self):
        report = self.page["crossOriginReport"]
        self.check_cut_off(report)
        self.assertIn("SecurityError", report["parentBridge"]["threw"])
        self.assertIn("SecurityError", report["parentChannel"]["threw"])

    def test_no_frame_message_reached_native_code(self):
        # Every message that reaches the bridge with a wrong key is logged;
        # only the two this test made on purpose through the top document's
        # channel may appear.
        dropped = [line for line in self.run_.stderr.splitlines() if "dropped a call" in line]
        self.assertEqual(len(dropped), 2, self.run_.stderr)
        self.assertTrue(any("forged-by-the-page" in line for line in dropped))
        self.assertTrue(any("borrowed-by-a-frame" in line for line in dropped))

    def test_wrong_invocation_key_is_never_answered(self):
        self.assertEqual(self.page["forged"], {"state": "pending"})
        self.assertEqual(self.page["borrowed"], {"state": "pending"})
        self.assertEqual(self.page["proper"], "Hello, Ada! You've been greeted from C++!")

    def test_messages_that_do_not_decode_are_answered_with_an_error(self):
        for key in ("notJson", "notText"):
            with self.subTest(message=key):
                reply = json.loads(self.page[key]["replyText"])
                self.assertIs(reply["ok"], False)
                self.assertIsInstance(reply["value"], str)


class NewFramesFirstDocument(unittest.TestCase):
    """A frame's first document, before its load commits, is where a channel
    given to every frame by a document-start script was still open."""

    @classmethod
    def setUpClass(cls):
        script = (ATTACK_SCRIPT.replace("ATTACKER", json.dumps(SERVER.url("/attacker.html")))
                  .replace("ATTACK", json.dumps(ATTACK)))
        cls.run_ = SESSION.run("ulmok://localhost/", script)
        cls.page = cls.run_.result

    def test_no_attempt_is_answered(self):
        for attacker in ("top", "cross"):
            attempts = self.page[attacker]
            self.assertIn("src-now/channels", attempts)
            for name, attempt in attempts.items():
                if name.endswith("/channels"):
                    continue
                with self.subTest(attacker=attacker, attempt=name):
                    self.assertIn(attempt["state"], ("threw", "pending"), attempt)

    def test_no_attempt_reaches_the_bridge(self):
        self.assertNotIn("attack-", self.run_.stderr)
        self.assertEqual(self.page["proper"], "Hello, Ada! You've been greeted from C++!")


if __name__ == "__main__":
    harness.main()
