"""Frames inside a local page cannot get a call to native code: neither a
same-origin frame on the local origin nor a cross-origin frame from loopback
HTTP, nor frames they create. And a message with a wrong invocation key is
never answered, while the same page's proper calls are."""

import json
import unittest

import harness

SESSION = None
SERVER = None

# Runs inside a frame and reports what that frame can reach.
PROBE = r"""async function () {
  const attempt = fn => {
    try { return {value: fn()}; } catch (error) { return {threw: String(error)}; }
  };
  const report = {};
  report.bridge = typeof window.__ulmokBridge;
  report.flag = typeof window.inUlmokShell;
  report.handlerNames = Object.keys(window.webkit.messageHandlers);
  report.handler = typeof window.webkit.messageHandlers.ulmok;
  report.post = attempt(() => UserMessageHandler.prototype.postMessage.call(null, 'x'));
  report.restorePost = attempt(() => Object.defineProperty(
      UserMessageHandler.prototype, 'postMessage', {value: function () {}}));
  report.restoreHandlers = attempt(() => Object.defineProperty(
      Object.getPrototypeOf(window.webkit), 'messageHandlers', {get() { return {}; }}));
  const inner = document.createElement('iframe');
  document.body.appendChild(inner);
  const grandchild = inner.contentWindow;
  report.grandchildHandlerNames = Object.keys(grandchild.webkit.messageHandlers);
  report.grandchildPost = attempt(() => grandchild.UserMessageHandler.prototype.postMessage.call(null, 'x'));
  report.grandchildBridge = typeof grandchild.__ulmokBridge;
  report.parentBridge = attempt(() => typeof window.parent.__ulmokBridge);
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
const channel = window.webkit.messageHandlers.ulmok;
const forged = settle(channel.postMessage(JSON.stringify(
    {id: 1, cmd: 'greet', key: 'forged-by-the-page', payload: {name: 'Mallory'}})));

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
    "parent.webkit.messageHandlers.ulmok.postMessage(JSON.stringify(" +
    "{id: 2, cmd: 'greet', key: 'borrowed-by-a-frame', payload: {name: 'Eve'}}))"));

const proper = await window.__ulmokBridge.invoke('greet', {name: 'Ada'});
// Replies come back as the message of the channel's rejection.
const replyOf = message => channel.postMessage(message).then(
    value => ({resolved: value}), error => ({replyText: error.message}));
const notJson = await replyOf('not json at all');
const notText = await replyOf({cmd: 'greet'});
await sleep(2000);
return {sameOriginReport, crossOriginReport, forged, borrowed, proper, notJson, notText};
"""


def setUpModule():
    global SESSION, SERVER
    SESSION = harness.Session(harness.driver_path())
    SERVER = harness.Loopback({"/frame.html": ("text/html; charset=utf-8", CROSS_ORIGIN_FRAME, [])})


def tearDownModule():
    SERVER.close()
    SESSION.close()


GUARD_TEXT = "TypeError: the native channel is not available in frames"


class Frames(unittest.TestCase):
    @classmethod
    def setUpClass(cls):
        script = (SCRIPT.replace("CROSS_ORIGIN", json.dumps(SERVER.url("/frame.html")))
                  .replace("PROBE", json.dumps(PROBE)))
        cls.run_ = SESSION.run("ulmok://localhost/", script)
        cls.page = cls.run_.result

    def check_cut_off(self, report):
        self.assertEqual(report["bridge"], "undefined")
        self.assertEqual(report["flag"], "undefined")
        self.assertEqual(report["handlerNames"], [])
        self.assertEqual(report["handler"], "undefined")
        self.assertEqual(report["post"], {"threw": GUARD_TEXT})
        self.assertIn("threw", report["restorePost"])
        self.assertIn("threw", report["restoreHandlers"])
        self.assertEqual(report["grandchildHandlerNames"], [])
        self.assertEqual(report["grandchildPost"], {"threw": GUARD_TEXT})
        self.assertEqual(report["grandchildBridge"], "undefined")

    def test_same_origin_frame_is_cut_off(self):
        self.check_cut_off(self.page["sameOriginReport"])

    def test_cross_origin_frame_is_cut_off(self):
        report = self.page["crossOriginReport"]
        self.check_cut_off(report)
        self.assertIn("SecurityError", report["parentBridge"]["threw"])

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


if __name__ == "__main__":
    harness.main()
