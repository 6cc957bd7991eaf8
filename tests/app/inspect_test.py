"""ulmok-inspect as a maintainer uses it: the compiled context as one JSON
document, calls through the real bridge, and usage errors."""
import json
import subprocess
import sys
import unittest

INSPECT = sys.argv.pop(1)


def run(*args):
    return subprocess.run([INSPECT, *args], capture_output=True, text=True, timeout=60)


def invoke(*args):
    done = run("invoke", *args)
    assert done.returncode == 0, done.stderr
    lines = done.stdout.splitlines()
    assert len(lines) == 1, done.stdout
    return json.loads(lines[0])


class Context(unittest.TestCase):
    @classmethod
    def setUpClass(cls):
        done = run("context")
        assert done.returncode == 0, done.stderr
        cls.context = json.loads(done.stdout)

    def test_members(self):
        self.assertEqual(list(self.context), ["settings", "identity", "window", "manifests", "accessList",
                                              "assets", "policyHashes", "icon"])
        self.assertEqual(self.context["settings"]["identifier"], "com.quintarvelox.ulmok-os")
        self.assertEqual(self.context["identity"]["version"], "0.1.0")
        self.assertEqual(self.context["icon"], {"width": 32, "height": 32, "bytes": 4096})

    def test_window(self):
        window = self.context["window"]
        self.assertEqual(window["windowLabel"], "main")
        self.assertEqual(window["titleText"], "Ulmok OS")
        self.assertEqual(window["startAddress"], {"kind": "external", "address": "https://os.quintarvelox.com/"})
        self.assertEqual((window["initialWidth"], window["initialHeight"]), (1360.0, 860.0))
        self.assertEqual((window["minimumWidth"], window["minimumHeight"]), (960.0, 640.0))
        self.assertIsNone(window["maximumWidth"])

    def test_manifests_and_access_list(self):
        manifests = self.context["manifests"]
        self.assertEqual(len(manifests), 11)
        self.assertEqual(sum(len(m["permissions"]) for m in manifests.values()), 333)
        self.assertEqual(manifests["opener"]["default"],
                         ["allow-open-url", "allow-reveal-item-in-dir", "allow-default-urls"])
        allowed = self.context["accessList"]["allowed"]
        self.assertEqual(len(allowed), 94)
        self.assertEqual(list(allowed), sorted(allowed, key=lambda k: k.encode()))
        grant = {"context": "local", "windows": ["main"], "webviews": [], "scopeId": None}
        self.assertTrue(all(grants == [grant] for grants in allowed.values()))
        self.assertEqual(self.context["accessList"]["denied"], {})
        self.assertEqual(self.context["accessList"]["globalScopes"]["opener"]["allow"],
                         [{"url": "mailto:*"}, {"url": "tel:*"}, {"url": "http://*"}, {"url": "https://*"}])

    def test_assets(self):
        keys = sorted(a["key"] for a in self.context["assets"])
        self.assertEqual(keys, ["/assets/javascript.svg", "/assets/shell-logo.svg", "/index.html", "/main.js",
                                "/styles.css"])
        self.assertEqual([h["kind"] for h in self.context["policyHashes"]], ["script"])
        self.assertEqual(len(self.context["policyHashes"][0]["source"]), 53)


class Invoke(unittest.TestCase):
    def test_outcomes(self):
        cases = [
            (["greet", '{"name": "Ada"}'], {"ok": "Hello, Ada! You've been greeted from C++!"}),
            (["greet"], {"error": "invalid args `name` for command `greet`: command greet missing required key name"}),
            (["--bytes", "greet", "Ada"], {"error": "invalid args `name` for command `greet`: command greet expected "
                                                    "a value for key name but the IPC call used a bytes payload"}),
            (["--url", "https://os.quintarvelox.com/", "greet", '{"name": "Ada"}'],
             {"error": "Command greet not allowed by ACL"}),
            (["--window", "other", "plugin:app|name"], {"error": "Command plugin:app|name not allowed by ACL"}),
            (["plugin:app|name"], {"ok": "Ulmok OS"}),
            (["plugin:tray|new"], {"error": "plugin tray not found"}),
            (["plugin:opener|open_path", '{"path": "/"}'],
             {"error": "Command plugin:opener|open_path not allowed by ACL"}),
            (["plugin:opener|open_url", '{"url": "HTTPS://example.com/"}'],
             {"error": "Not allowed to open url HTTPS://example.com/"}),
            (["Greet"], {"error": "Command Greet not found"}),
        ]
        for args, expected in cases:
            with self.subTest(args=args):
                self.assertEqual(invoke(*args), expected)

    def test_help_prints_usage_and_succeeds(self):
        for flag in ("--help", "-h"):
            with self.subTest(flag=flag):
                done = run(flag)
                self.assertEqual(done.returncode, 0, done.stderr)
                self.assertTrue(done.stdout.startswith("usage: ulmok-inspect context\n"), done.stdout)
                self.assertIn("ulmok-inspect bundle-type FILE", done.stdout)
                self.assertEqual(done.stderr, "")

    def test_usage_errors_exit_2(self):
        for args in (["invoke", "greet", "{not json"], ["invoke"], ["invoke", "--url"], ["nothing"], [],
                     ["--helpme"], ["context", "--help"]):
            with self.subTest(args=args):
                done = run(*args)
                self.assertEqual(done.returncode, 2)
                self.assertIn("usage:", done.stderr)
                self.assertEqual(done.stdout, "")


if __name__ == "__main__":
    unittest.main()
