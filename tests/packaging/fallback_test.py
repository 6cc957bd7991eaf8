"""A tree whose program would fall back to a build-tree folder for its web
extension is never packaged: build-deb.sh (and scripts/package.sh, through
its --check) refuses it before doing anything, and passes a tree without one."""

import subprocess
import sys
import tempfile
import unittest
from pathlib import Path

BUILD = Path(sys.argv.pop(1))
SOURCE = Path(__file__).resolve().parents[2]
BUILD_DEB = SOURCE / "packaging/linux/build-deb.sh"
REFUSED = "is configured to load the web extension from"
NOT_A_TREE = "is not a configured Linux build tree"


def build_deb(*args):
    return subprocess.run(["bash", str(BUILD_DEB), *map(str, args)], capture_output=True, text=True, timeout=60)


class Trees(unittest.TestCase):
    def test_only_a_tree_without_a_fallback_passes(self):
        # CMakeCache.txt content (None: no cache at all), exit status, text on stderr
        cases = [
            ("ULMOK_WEB_EXTENSION_BUILD_DIR:STRING=/tmp/b/web-extension\n", 1, REFUSED + " /tmp/b/web-extension"),
            ("X:BOOL=ON\nULMOK_WEB_EXTENSION_BUILD_DIR:STRING=relative\n", 1, REFUSED + " relative"),
            ("ULMOK_WEB_EXTENSION_BUILD_DIR:UNINITIALIZED=/x\n", 1, REFUSED + " /x"),
            ("ULMOK_WEB_EXTENSION_BUILD_DIR:STRING=\n", 0, ""),
            ("CMAKE_BUILD_TYPE:STRING=Release\n", 1, NOT_A_TREE),
            (None, 1, NOT_A_TREE),
        ]
        for cache, status, text in cases:
            with self.subTest(cache=cache), tempfile.TemporaryDirectory() as tree:
                if cache is not None:
                    (Path(tree) / "CMakeCache.txt").write_text(cache)
                done = build_deb("--check", tree)
                self.assertEqual(done.returncode, status, done.stderr)
                self.assertIn(text, done.stderr)

    def test_a_refused_tree_yields_no_package(self):
        with tempfile.TemporaryDirectory() as tree:
            (Path(tree) / "CMakeCache.txt").write_text("ULMOK_WEB_EXTENSION_BUILD_DIR:STRING=/tmp/b\n")
            out = Path(tree) / "out.deb"
            done = build_deb(tree, out)
            self.assertEqual(done.returncode, 1, done.stderr)
            self.assertIn(REFUSED, done.stderr)
            self.assertFalse(out.exists())

    def test_this_tree_is_judged_by_its_own_setting(self):
        entry = [line for line in (BUILD / "CMakeCache.txt").read_text().splitlines()
                 if line.startswith("ULMOK_WEB_EXTENSION_BUILD_DIR:")]
        self.assertEqual(len(entry), 1)
        fallback = entry[0].split("=", 1)[1]
        done = build_deb("--check", BUILD)
        self.assertEqual(done.returncode, 1 if fallback else 0, done.stderr)


if __name__ == "__main__":
    unittest.main(verbosity=2)
