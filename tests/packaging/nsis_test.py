"""The Windows installer under Wine, in a fresh prefix of its own: a silent
install into the user's programs folder with its shortcuts and Uninstall
entry, the installed program's installer kind read through the shell's own
rule, an upgrade over an older install that keeps the user's data, and a
silent uninstall that leaves nothing of ours behind but that data.

The prefix has no web-view runtime and no network (the system's download
library is switched off), so the installer's runtime step fails and, being
silent, goes on without it."""

import json
import os
import shutil
import subprocess
import sys
import tempfile
import unittest
from pathlib import Path

PROGRAM, INSPECT = (Path(sys.argv.pop(1)) for _ in range(2))
SOURCE = Path(__file__).resolve().parents[2]
KEY = r"HKCU\Software\Microsoft\Windows\CurrentVersion\Uninstall\com.quintarvelox.ulmok-os"

SCRATCH = None
SETUP = None
ENV = None
USER_DIR = None


def wine(*args, check=True):
    """Runs a Wine program with its output in files, so that no process Wine
    leaves behind holds a pipe of ours; returns (status, stdout)."""
    with tempfile.TemporaryFile(dir=SCRATCH) as out:
        status = subprocess.run(["wine", *map(str, args)], env=ENV, stdin=subprocess.DEVNULL, stdout=out,
                                stderr=subprocess.DEVNULL, timeout=300).returncode
        out.seek(0)
        text = out.read().decode("utf-8", "replace")
    if check and status != 0:
        raise AssertionError("wine %s failed (%d): %s" % (args[0], status, text))
    return status, text


def settle():
    """Waits until every Wine process of the prefix has ended (an NSIS
    uninstaller hands over to a copy of itself and returns at once)."""
    subprocess.run(["wineserver", "-w"], env=ENV, stdin=subprocess.DEVNULL, stdout=subprocess.DEVNULL,
                   stderr=subprocess.DEVNULL, timeout=300)


def windows_path(path):
    return "Z:" + str(path).replace("/", "\\")


def registry():
    """The Uninstall entry's values, or None when the key is absent."""
    status, text = wine("reg", "query", KEY, check=False)
    if status != 0:
        return None
    values = {}
    for line in text.splitlines():
        parts = line.strip().split(None, 2)
        if len(parts) >= 2 and parts[1].startswith("REG_"):
            values[parts[0]] = parts[2] if len(parts) == 3 else ""
    return values


def setUpModule():
    global SCRATCH, SETUP, ENV, USER_DIR
    SCRATCH = Path(tempfile.mkdtemp(prefix="ulmok-nsis-"))
    SETUP = SCRATCH / "Ulmok OS_0.1.0_x64-setup.exe"
    subprocess.run(["bash", str(SOURCE / "packaging/windows/build-installer.sh"), str(PROGRAM), str(SETUP)],
                   check=True, stdin=subprocess.DEVNULL, capture_output=True, timeout=300)
    home = SCRATCH / "home"
    home.mkdir()
    ENV = dict(os.environ, WINEPREFIX=str(SCRATCH / "prefix"), HOME=str(home), WINEDEBUG="-all",
               # No browser engine, no download library (so no network), no
               # desktop menu entries written into the Linux home.
               WINEDLLOVERRIDES="mscoree,mshtml,urlmon,winemenubuilder.exe=")
    ENV.pop("DISPLAY", None)
    wine("wineboot", "-u")
    settle()
    users = SCRATCH / "prefix/drive_c/users"
    USER_DIR = next(p for p in users.iterdir() if p.name != "Public")


def tearDownModule():
    if ENV is not None:
        subprocess.run(["wineserver", "-k"], env=ENV, stdin=subprocess.DEVNULL, stdout=subprocess.DEVNULL,
                       stderr=subprocess.DEVNULL, timeout=60)
    shutil.rmtree(SCRATCH, ignore_errors=True)


class Installer(unittest.TestCase):
    """One install, upgrade and uninstall, checked step by step in order."""

    def install_dir(self):
        return USER_DIR / "AppData/Local/Programs/Ulmok OS"

    def shortcuts(self):
        return [USER_DIR / "AppData/Roaming/Microsoft/Windows/Start Menu/Programs/Ulmok OS.lnk",
                USER_DIR / "Desktop/Ulmok OS.lnk"]

    def user_data(self):
        return USER_DIR / "AppData/Local/com.quintarvelox.ulmok-os"

    def check_installed(self):
        program = self.install_dir() / "ulmok-os.exe"
        self.assertTrue(program.is_file())
        self.assertTrue((self.install_dir() / "uninstall.exe").is_file())
        for link in self.shortcuts():
            self.assertTrue(link.is_file(), link)
        values = registry()
        self.assertIsNotNone(values, "no Uninstall entry")
        for name, value in [("DisplayName", "Ulmok OS"), ("DisplayVersion", "0.1.0"), ("Publisher", "quintarvelox"),
                            ("InstallLocation", "C:\\users\\%s\\AppData\\Local\\Programs\\Ulmok OS" % USER_DIR.name),
                            ("DisplayIcon", '"C:\\users\\%s\\AppData\\Local\\Programs\\Ulmok OS\\ulmok-os.exe",0'
                             % USER_DIR.name)]:
            with self.subTest(value=name):
                self.assertEqual(values.get(name), value)
        self.assertTrue(values["UninstallString"].endswith('\\Ulmok OS\\uninstall.exe"'), values)
        # EstimatedSize is in KiB and covers the program.
        self.assertGreaterEqual(int(values["EstimatedSize"], 16), program.stat().st_size // 1024)

    def test_install_upgrade_uninstall(self):
        wine(SETUP, "/S")
        self.check_installed()

        # The installed program reports the installer it came from, read by
        # the shell's own rule running under Wine; the build output does not.
        installed = "C:\\users\\%s\\AppData\\Local\\Programs\\Ulmok OS\\ulmok-os.exe" % USER_DIR.name
        self.assertEqual(json.loads(wine(INSPECT, "bundle-type", installed)[1]),
                         {"marker": "__ULMOK_INSTALLER_KIND__NSS", "bundle_type": "nsis"})
        self.assertIsNone(json.loads(wine(INSPECT, "bundle-type", windows_path(PROGRAM))[1])["bundle_type"])

        # Upgrade over an older version that has left user data behind.
        wine("reg", "add", KEY, "/v", "DisplayVersion", "/d", "0.0.9", "/f")
        self.user_data().mkdir(parents=True)
        (self.user_data() / "profile.txt").write_text("kept")
        wine(SETUP, "/S")
        settle()
        self.check_installed()
        self.assertEqual((self.user_data() / "profile.txt").read_text(), "kept")

        # A silent uninstall removes everything of ours but the user's data.
        wine(self.install_dir() / "uninstall.exe", "/S")
        settle()
        self.assertFalse(self.install_dir().exists(), list(self.install_dir().glob("*")))
        for link in self.shortcuts():
            self.assertFalse(link.exists(), link)
        self.assertIsNone(registry())
        self.assertEqual((self.user_data() / "profile.txt").read_text(), "kept")


if __name__ == "__main__":
    unittest.main(verbosity=2)
