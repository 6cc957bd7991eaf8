"""The browser view's profile persists: cookies (set by the server and by a
script) and local storage of a loopback page survive a restart of the
application on the same per-user folders."""

import unittest

import harness

SESSION = None
SERVER = None

PAGE = "<!doctype html><html><body><p>cookies</p></body></html>"

SET_SCRIPT = r"""
document.cookie = 'scripted=two; max-age=86400; path=/';
localStorage.setItem('kept', 'three');
return document.cookie;
"""

READ_SCRIPT = r"""
return {cookie: document.cookie, stored: localStorage.getItem('kept')};
"""


def setUpModule():
    global SESSION, SERVER
    SESSION = harness.Session(harness.driver_path())
    SERVER = harness.Loopback({
        "/set.html": ("text/html", PAGE, [("Set-Cookie", "served=one; Max-Age=86400; Path=/")]),
        "/read.html": ("text/html", PAGE, []),
    })


def tearDownModule():
    SERVER.close()
    SESSION.close()


class Restart(unittest.TestCase):
    @classmethod
    def setUpClass(cls):
        # Two runs of the application, one after the other, on one profile.
        cls.first = SESSION.run(SERVER.url("/set.html"), SET_SCRIPT)
        cls.second = SESSION.run(SERVER.url("/read.html"), READ_SCRIPT)

    def test_both_runs_end_normally(self):
        self.assertEqual((self.first.status, self.second.status), (0, 0))

    def test_first_run_had_both_cookies(self):
        self.assertEqual(sorted(self.first.result.split("; ")), ["scripted=two", "served=one"])

    def test_cookies_survive_the_restart(self):
        self.assertEqual(sorted(self.second.result["cookie"].split("; ")), ["scripted=two", "served=one"])
        sent = SERVER.cookies["/read.html"][0] or ""
        self.assertEqual(sorted(sent.split("; ")), ["scripted=two", "served=one"])

    def test_local_storage_survives_the_restart(self):
        self.assertEqual(self.second.result["stored"], "three")

    def test_kept_in_the_per_user_data_folder(self):
        self.assertTrue((SESSION.profile.data_folder / "cookies.sqlite").is_file())


if __name__ == "__main__":
    harness.main()
