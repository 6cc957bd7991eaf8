"""The opener's commands called from the local start page in the real application:
`open_url` within and outside its scope, `reveal_item_in_dir` through the file
manager's D-Bus interface, and the texts of every refusal."""

import json
import unittest
from pathlib import Path
import sys

sys.path.insert(0, str(Path(__file__).resolve().parent))
import desktop  # noqa: E402
import harness  # noqa: E402

SESSION = None

CALLS = r"""
const outcome = async (cmd, args) => {
  try { return {resolved: await window.__ulmokBridge.invoke(cmd, args)}; }
  catch (error) { return {rejected: error}; }
};
const results = [];
for (const [cmd, args] of CALLS) results.push(await outcome('plugin:opener|' + cmd, args));
return results;
"""


def run_calls(calls):
    script = "const CALLS = %s;\n%s" % (json.dumps(calls), CALLS)
    return SESSION.run("ulmok://localhost/", script).result


def setUpModule():
    global SESSION
    SESSION = desktop.OpenerSession(harness.driver_path())


def tearDownModule():
    SESSION.close()


class OpenUrl(unittest.TestCase):
    def test_scope_and_refusals(self):
        cases = [
            ({"url": "https://example.com/direct"}, {"resolved": None}),
            ({"url": "mailto:ada@example.com", "with": None}, {"resolved": None}),
            ({"url": "HTTPS://example.com/direct"}, {"rejected": "Not allowed to open url HTTPS://example.com/direct"}),
            ({"url": "ftp://example.com/file"}, {"rejected": "Not allowed to open url ftp://example.com/file"}),
            ({"url": "https://example.com/", "with": "firefox"},
             {"rejected": "Not allowed to open url https://example.com/ with firefox"}),
            ({"url": "https://example.com/", "with": "inAppBrowser"},
             {"rejected": "Not allowed to open url https://example.com/ with inAppBrowser"}),
            ({"url": 5}, {"rejected": "invalid args `url` for command `open_url`: "
                                      "invalid type: integer `5`, expected a string"}),
        ]
        results = run_calls([["open_url", args] for args, _ in cases])
        for (args, expected), result in zip(cases, results):
            with self.subTest(args=args):
                self.assertEqual(result, expected)
        self.assertEqual(sorted(SESSION.handler.take(expected=2)),
                         [["https://example.com/direct"], ["mailto:ada@example.com"]])

    def test_open_path_is_granted_to_no_page(self):
        results = run_calls([["open_path", {"path": "/etc/hosts"}]])
        self.assertEqual(results, [{"rejected": "Command plugin:opener|open_path not allowed by ACL"}])


class RevealItemInDir(unittest.TestCase):
    def setUp(self):
        self.folder = SESSION.profile.root / "home" / "reveal"
        (self.folder / "one").mkdir(parents=True, exist_ok=True)
        (self.folder / "two").mkdir(parents=True, exist_ok=True)
        for name in ("one/a.txt", "one/b c.txt", "two/d.txt"):
            (self.folder / name).write_text(name)
        self.before = len(SESSION.bus.shown())

    def shown_since(self):
        return SESSION.bus.shown()[self.before:]

    def uri(self, name):
        return (self.folder / name).as_uri()

    def test_items_are_shown_once_per_folder(self):
        one_folder = [str(self.folder / "one/a.txt"), str(self.folder / "one/b c.txt")]
        two_folders = [str(self.folder / "one/a.txt"), str(self.folder / "two/d.txt")]
        results = run_calls([["reveal_item_in_dir", {"paths": one_folder}],
                             ["reveal_item_in_dir", {"paths": two_folders}]])
        self.assertEqual(results, [{"resolved": None}, {"resolved": None}])
        shown = self.shown_since()
        self.assertEqual(shown[0], {"method": "ShowItems", "startupId": "",
                                    "uris": [self.uri("one/a.txt"), self.uri("one/b c.txt")]})
        self.assertEqual(sorted(call["uris"] for call in shown[1:]),
                         [[self.uri("one/a.txt")], [self.uri("two/d.txt")]])
        self.assertEqual(len(shown), 3)
        # The file manager answered: no folder was opened instead.
        self.assertEqual(SESSION.handler.take(expected=0, settle=0.5), [])

    def test_nothing_is_shown_for_an_empty_list_or_a_refused_one(self):
        results = run_calls([
            ["reveal_item_in_dir", {"paths": []}],
            ["reveal_item_in_dir", {"paths": str(self.folder / "one/a.txt")}],
            ["reveal_item_in_dir", {"paths": [str(self.folder / "one/a.txt"), "/"]}],
            ["reveal_item_in_dir", {"paths": [""]}],
        ])
        self.assertEqual(results, [
            {"resolved": None},
            {"rejected": "invalid args `paths` for command `reveal_item_in_dir`: invalid type: string %s, "
                         "expected a sequence" % json.dumps(str(self.folder / "one/a.txt"))},
            {"rejected": "Path doesn't have a parent: /"},
            {"rejected": "Path doesn't have a parent: "},
        ])
        self.assertEqual(self.shown_since(), [])


if __name__ == "__main__":
    harness.main()
