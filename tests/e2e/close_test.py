"""Closing the window unloads its page first, as navigating away does: the
hosted page (a loopback page stands in for it) hears beforeunload, pagehide,
visibilitychange and unload, its beacons go out and what it stores stays;
then the window goes."""

import unittest

import harness

SESSION = None
SERVER = None
EVENTS = ["beforeunload", "pagehide", "visibilitychange", "unload"]

PAGE = "<!doctype html><title>app</title><body><p>unsaved work</p></body>"

LISTEN = r"""
for (const name of %s) {
  (name === 'visibilitychange' ? document : window).addEventListener(name, () => {
    navigator.sendBeacon('/beacon?event=' + name + '&state=' + document.visibilityState, 'x');
    localStorage.setItem('heard', (localStorage.getItem('heard') || '') + name + ' ');
  });
}
localStorage.removeItem('heard');
return 'listening';
""" % EVENTS

set_up_session, tear_down_session = harness.module_session(__name__)


def setUpModule():
    global SERVER
    set_up_session()
    SERVER = harness.Loopback({"/app.html": ("text/html", PAGE, [])})


def tearDownModule():
    SERVER.close()
    tear_down_session()


class CloseTest(unittest.TestCase):
    def test_closing_unloads_the_page_before_the_window_goes(self):
        run = SESSION.run(SERVER.url("/app.html"), LISTEN, flags=["--close"])
        self.assertEqual(run.result, "listening")
        self.assertIsNone(run.get("stillOpen"), "the window stayed open")
        self.assertEqual(run.status, 0, run.stderr)
        # Each beacon is a request of its own: they reach the server in no
        # particular order.
        heard = [post.split("event=")[1].split("&")[0] for post in SERVER.posts if post.startswith("/beacon")]
        self.assertEqual(sorted(heard), sorted(EVENTS), SERVER.posts)

        # What the handlers stored is there for the next start, in the order
        # the page heard the events.
        stored = SESSION.run(SERVER.url("/app.html"), "return localStorage.getItem('heard');").result
        self.assertEqual(sorted(stored.split()), sorted(EVENTS))
        self.assertEqual(stored.split()[0], "beforeunload")
        self.assertEqual(stored.split()[-1], "unload")


if __name__ == "__main__":
    harness.main()
