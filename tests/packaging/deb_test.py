"""The Debian package as the user's system meets it: built from the tree by
packaging/linux/build-deb.sh, unpacked into a temporary root, its control
fields, files, desktop entry and metainfo checked by Debian's own tools, and
the packaged program's installer kind read through the shell's own rule."""

import json
import os
import shutil
import stat
import struct
import subprocess
import sys
import tempfile
import unittest
from pathlib import Path

BUILD, PROGRAM, INSPECT = (Path(sys.argv.pop(1)) for _ in range(3))
SOURCE = Path(__file__).resolve().parents[2]
IDENTIFIER = "com.quintarvelox.ulmok-os"
ICON_SIZES = {"16x16": 16, "24x24": 24, "32x32": 32, "48x48": 48, "64x64": 64, "128x128": 128,
              "128x128@2": 256, "256x256": 256}

SCRATCH = None
DEB = None
ROOT = None


def run(*args, check=True):
    done = subprocess.run([str(a) for a in args], capture_output=True, text=True, timeout=300)
    if check and done.returncode != 0:
        raise AssertionError("%s failed (%d):\n%s%s" % (args[0], done.returncode, done.stdout, done.stderr))
    return done


def setUpModule():
    global SCRATCH, DEB, ROOT
    SCRATCH = Path(tempfile.mkdtemp(prefix="ulmok-deb-"))
    DEB = SCRATCH / "ulmok-os_0.1.0_amd64.deb"
    run("bash", SOURCE / "packaging/linux/build-deb.sh", BUILD, DEB)
    ROOT = SCRATCH / "root"
    run("dpkg-deb", "-x", DEB, ROOT)


def tearDownModule():
    shutil.rmtree(SCRATCH, ignore_errors=True)


def bundle_type(path):
    done = run(INSPECT, "bundle-type", path)
    return json.loads(done.stdout)


def png_size(path):
    header = path.read_bytes()[:24]
    assert header[:8] == b"\x89PNG\r\n\x1a\n", path
    return struct.unpack(">II", header[16:24])


class ControlFields(unittest.TestCase):
    def field(self, name):
        return run("dpkg-deb", "-f", DEB, name).stdout.strip()

    def test_identity(self):
        self.assertEqual(DEB.name, "ulmok-os_0.1.0_amd64.deb")
        for name, value in [("Package", "ulmok-os"), ("Version", "0.1.0"), ("Architecture", "amd64")]:
            with self.subTest(field=name):
                self.assertEqual(self.field(name), value)

    def test_depends_names_the_libraries_the_program_links(self):
        # dpkg-shlibdeps turns the program's own library needs into package
        # names with versions; the web view and the toolkit must be among them.
        depends = [d.strip() for d in self.field("Depends").split(",")]
        names = {d.split()[0] for d in depends}
        for package in ["libc6", "libwebkit2gtk-4.1-0", "libgtk-3-0"]:
            self.assertIn(package, names, depends)
        self.assertTrue(any(d.startswith("libc6 (>= ") for d in depends), depends)


class Contents(unittest.TestCase):
    def test_files_are_root_owned_with_plain_modes(self):
        listing = run("dpkg-deb", "-c", DEB).stdout.splitlines()
        self.assertTrue(listing)
        for line in listing:
            self.assertEqual(line.split()[1], "root/root", line)
        program = ROOT / "usr/bin/ulmok-os"
        self.assertEqual(stat.S_IMODE(program.stat().st_mode), 0o755)
        desktop = ROOT / "usr/share/applications" / (IDENTIFIER + ".desktop")
        self.assertEqual(stat.S_IMODE(desktop.stat().st_mode), 0o644)

    def test_nothing_but_the_user_facing_program_in_bin(self):
        # Maintainer tools stay out of the package.
        self.assertEqual(sorted(os.listdir(ROOT / "usr/bin")), ["ulmok-os"])

    def test_program_starts_from_the_unpacked_root(self):
        # The stamped, stripped program opens its window, finding its web
        # extension beside it in the package (../lib/ulmok-os).
        self.assertTrue(list((ROOT / "usr/lib/ulmok-os").glob("*.so")))
        done = subprocess.run(["bash", str(SOURCE / "scripts/headless-run.sh"), str(ROOT / "usr/bin/ulmok-os"),
                               str(SCRATCH / "window.png")], capture_output=True, text=True, timeout=120,
                              env=dict(os.environ, ULMOK_HEADLESS_ONCE="1", ULMOK_HEADLESS_WAIT="1"))
        self.assertEqual(done.returncode, 0, done.stderr)
        self.assertTrue((SCRATCH / "window.png").is_file())

    def test_icons_in_the_hicolor_theme_sizes(self):
        apps = ROOT / "usr/share/icons/hicolor"
        for folder, edge in ICON_SIZES.items():
            with self.subTest(folder=folder):
                self.assertEqual(png_size(apps / folder / "apps" / (IDENTIFIER + ".png")), (edge, edge))
        self.assertTrue((apps / "scalable/apps" / (IDENTIFIER + ".svg")).is_file())

    def test_documentation_debian_asks_for(self):
        doc = ROOT / "usr/share/doc/ulmok-os"
        self.assertTrue((doc / "copyright").is_file())
        self.assertTrue((doc / "changelog.gz").is_file())
        self.assertTrue((ROOT / "usr/share/man/man1/ulmok-os.1.gz").is_file())


class PackagedProgram(unittest.TestCase):
    def test_names_no_folder_of_the_build_tree(self):
        # Built without a fallback, it looks for its web extension where the
        # package installs it and nowhere else: no folder of the machine that
        # built it, which on the user's may be anyone's.
        program = (ROOT / "usr/bin/ulmok-os").read_bytes()
        self.assertNotIn(str(BUILD.resolve()).encode(), program)
        self.assertNotIn(b"/web-extension", program)
        self.assertEqual(sorted(os.listdir(ROOT / "usr/lib/ulmok-os")), ["libulmok-web-extension.so"])

    def test_reports_deb_while_the_build_output_reports_none(self):
        self.assertEqual(bundle_type(ROOT / "usr/bin/ulmok-os"),
                         {"marker": "__ULMOK_INSTALLER_KIND__DEB", "bundle_type": "deb"})
        # The package carries a stamped copy; the build output keeps its marker.
        self.assertEqual(bundle_type(PROGRAM), {"marker": "__ULMOK_INSTALLER_KIND__UNK", "bundle_type": None})

    def test_stamping_changes_only_the_marker(self):
        built = PROGRAM.read_bytes()
        scratch = SCRATCH / "stamped"
        shutil.copyfile(PROGRAM, scratch)
        run(sys.executable, SOURCE / "packaging/stamp_installer_kind.py", scratch, "NSS")
        stamped = scratch.read_bytes()
        self.assertEqual(len(stamped), len(built))
        changed = [i for i, (a, b) in enumerate(zip(built, stamped)) if a != b]
        self.assertEqual(len(changed), 3, changed[:10])
        self.assertEqual(stamped[changed[0] - 24:changed[0] + 3], b"__ULMOK_INSTALLER_KIND__NSS")
        self.assertEqual(bundle_type(scratch)["bundle_type"], "nsis")

    def test_a_file_without_exactly_one_marker_is_refused(self):
        for name, content in [("none", b"no marker here\0"),
                              ("two", b"__ULMOK_INSTALLER_KIND__UNK\0__ULMOK_INSTALLER_KIND__UNK\0")]:
            with self.subTest(file=name):
                path = SCRATCH / name
                path.write_bytes(content)
                stamp = run(sys.executable, SOURCE / "packaging/stamp_installer_kind.py", path, "DEB", check=False)
                self.assertEqual(stamp.returncode, 1)
                self.assertEqual(path.read_bytes(), content)
                self.assertEqual(run(INSPECT, "bundle-type", path, check=False).returncode, 1)


class DesktopIntegration(unittest.TestCase):
    def test_desktop_entry_validates_and_names_installed_files(self):
        entry = ROOT / "usr/share/applications" / (IDENTIFIER + ".desktop")
        done = run("desktop-file-validate", entry, check=False)
        self.assertEqual((done.returncode, done.stdout.strip()), (0, ""), done.stdout + done.stderr)
        keys = dict(line.split("=", 1) for line in entry.read_text().splitlines() if "=" in line)
        self.assertEqual(keys["Name"], "Ulmok OS")
        self.assertTrue((ROOT / "usr/bin" / keys["Exec"]).is_file())
        self.assertEqual(keys["Icon"], IDENTIFIER)

    def test_metainfo_validates_and_launches_the_entry(self):
        metainfo = ROOT / "usr/share/metainfo" / (IDENTIFIER + ".metainfo.xml")
        done = run("appstreamcli", "validate", "--no-net", "--pedantic", metainfo, check=False)
        self.assertEqual(done.returncode, 0, done.stdout + done.stderr)
        self.assertIn("<launchable type=\"desktop-id\">%s.desktop</launchable>" % IDENTIFIER, metainfo.read_text())

    def test_lintian_finds_no_errors(self):
        done = run("lintian", "--allow-root", "--tag-display-limit", "0", DEB, check=False)
        tags = [line for line in done.stdout.splitlines() if line[:2] in ("E:", "W:", "I:", "P:")]
        # Warnings are reported for the record; errors fail.
        for line in tags:
            print(line)
        self.assertEqual([t for t in tags if t.startswith("E:")], [], done.stdout + done.stderr)
        self.assertNotIn(done.returncode, (2,), done.stderr)


if __name__ == "__main__":
    unittest.main(verbosity=2)
