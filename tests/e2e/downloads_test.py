"""Downloads that a page starts: nothing the page does can destroy a file of
the user's; the user is asked where to save with the system's save dialog,
which opens in the Download folder with the page's name made plain; the
window shows the progress; a failure is reported; nothing is written unless
the user chose to save, and then only the chosen file."""

import http.server
import os
import shutil
import threading
import time
import unittest
from pathlib import Path
from urllib.parse import parse_qs, quote, urlsplit

import harness

SESSION = None
SERVER = None
OTHER = None  # a second origin, for frames of another site

PRECIOUS = "the user's own notes, not to be lost\n"


class FileServer:
    """A loopback server of pages and attachments:
    /page.html             an empty page
    /file?name=N           an attachment suggested as N, its text "payload N"
    /data                  plain text, for links with `download`
    /slow?name=N           an attachment of 240 000 bytes sent over ~2.5 s
    /broken?name=N         an attachment that promises 100 000 bytes and stops
    /frame.html?target=U   a page that goes to U as soon as it is loaded"""

    SLOW_CHUNKS = 24
    SLOW_CHUNK = 10000

    def __init__(self):
        class Handler(http.server.BaseHTTPRequestHandler):
            protocol_version = "HTTP/1.1"

            def do_GET(self):
                parts = urlsplit(self.path)
                query = {k: v[0] for k, v in parse_qs(parts.query).items()}
                name = query.get("name", "")
                disposition = "attachment; filename*=UTF-8''%s" % quote(name, safe="")
                if parts.path == "/page.html":
                    self.reply("text/html", b"<!doctype html><html><body><p>page</p></body></html>")
                elif parts.path == "/frame.html":
                    script = "<script>location.href = %r;</script>" % query["target"]
                    self.reply("text/html", ("<!doctype html><body>%s</body>" % script).encode())
                elif parts.path == "/file":
                    self.reply("text/plain", ("payload " + name).encode(), [("Content-Disposition", disposition)])
                elif parts.path == "/data":
                    self.reply("text/plain", b"linked data")
                elif parts.path == "/slow":
                    self.start("application/octet-stream", FileServer.SLOW_CHUNKS * FileServer.SLOW_CHUNK,
                               [("Content-Disposition", disposition)])
                    try:
                        for _ in range(FileServer.SLOW_CHUNKS):
                            time.sleep(0.1)
                            self.wfile.write(b"s" * FileServer.SLOW_CHUNK)
                            self.wfile.flush()
                    except (BrokenPipeError, ConnectionResetError):
                        pass  # the download was cancelled
                elif parts.path == "/broken":
                    self.start("application/octet-stream", 100000, [("Content-Disposition", disposition)])
                    self.wfile.write(b"b" * 1000)
                    self.wfile.flush()
                    time.sleep(0.3)
                    self.close_connection = True
                    self.connection.shutdown(2)
                else:
                    self.send_error(404)

            def start(self, content_type, length, headers=()):
                self.send_response(200)
                self.send_header("Content-Type", content_type)
                self.send_header("Content-Length", str(length))
                self.send_header("Cache-Control", "no-store")
                for header in headers:
                    self.send_header(*header)
                self.end_headers()

            def reply(self, content_type, body, headers=()):
                self.start(content_type, len(body), headers)
                self.wfile.write(body)

            def log_message(self, *args):
                pass

        self.httpd = http.server.ThreadingHTTPServer(("127.0.0.1", 0), Handler)
        threading.Thread(target=self.httpd.serve_forever, daemon=True).start()

    def url(self, path):
        return "http://127.0.0.1:%d%s" % (self.httpd.server_address[1], path)

    def close(self):
        self.httpd.shutdown()
        self.httpd.server_close()


def setUpModule():
    global SESSION, SERVER, OTHER
    SESSION = harness.Session(harness.driver_path(), window_manager=True)
    SERVER = FileServer()
    OTHER = FileServer()


def tearDownModule():
    OTHER.close()
    SERVER.close()
    SESSION.close()


HOME = lambda: SESSION.profile.root / "home"
DOWNLOADS = lambda: HOME() / "Downloads"


def snapshot(folder):
    """Every file below `folder`, hidden ones included, with its text."""
    return {str(path.relative_to(folder)): path.read_bytes() for path in sorted(folder.rglob("*")) if path.is_file()}


def fresh_folders(downloads=True):
    """An empty home folder, with an empty Download folder in it or none."""
    shutil.rmtree(HOME(), ignore_errors=True)
    HOME().mkdir(mode=0o700)
    if downloads:
        DOWNLOADS().mkdir()


def keep_screenshot(shot):
    """A screenshot was taken; copied for a person to look at when
    ULMOK_E2E_SCREENSHOTS names a folder."""
    assert shot.stat().st_size > 10000, "an empty screenshot"
    keep = os.environ.get("ULMOK_E2E_SCREENSHOTS")
    if keep:
        shutil.copy(shot, Path(keep) / shot.name)


# Ways a page starts a download: {url} is an attachment's address.
NAVIGATE = "location.href = {url!r};"
LINK = """const a = document.createElement('a'); a.href = {url!r}; a.download = {name!r};
document.body.appendChild(a); a.click();"""
BLOB = """const a = document.createElement('a');
a.href = URL.createObjectURL(new Blob(['payload ' + {name!r}], {{type: 'application/octet-stream'}}));
a.download = {name!r}; document.body.appendChild(a); a.click();"""
FRAME = """const f = document.createElement('iframe'); f.src = {frame!r}; document.body.appendChild(f);"""


def start_script(way, name, path="/file"):
    url = SERVER.url("%s?name=%s" % (path, quote(name)))
    frame = OTHER.url("/frame.html?target=" + quote(url, safe=""))
    return way.format(url=url, name=name, frame=frame) + "\nawait new Promise(r => setTimeout(r, 300)); return true;"


def run(script, *flags, **kwargs):
    done = SESSION.run(SERVER.url("/page.html"), script, flags=flags, **kwargs)
    done.result  # the script ran
    return done, done.get("downloads")


class NothingThePageDoesDestroysAFile(unittest.TestCase):
    """A page offers attachments named like files the user has, in the
    Download folder and in the home folder, from its own document and from a
    frame of another site that nobody clicked in; the user cancels."""

    def test_files_of_the_same_name_are_untouched_and_nothing_is_written(self):
        for label, way in (("page", NAVIGATE), ("frame of another site", FRAME)):
            for downloads in (True, False):
                with self.subTest(way=label, download_folder=downloads):
                    fresh_folders(downloads)
                    (HOME() / "notes.txt").write_text(PRECIOUS)
                    if downloads:
                        (DOWNLOADS() / "notes.txt").write_text(PRECIOUS)
                    before = snapshot(HOME())
                    _, seen = run(start_script(way, "notes.txt"), "--save-answer", "cancel")
                    self.assertEqual(snapshot(HOME()), before)
                    self.assertEqual(len(seen["started"]), 1, seen)
                    self.assertEqual(len(seen["dialogs"]), 1, seen)
                    self.assertEqual(seen["messages"], [])

    def test_a_second_download_while_the_user_is_asked_is_refused(self):
        fresh_folders()
        (DOWNLOADS() / "notes.txt").write_text(PRECIOUS)
        before = snapshot(HOME())
        # A frame of another site starts one while the page's own waits for
        # the user.
        script = start_script(LINK, "notes.txt").replace("300)); return true;", "50));")
        _, seen = run(script + start_script(FRAME, "other.txt"), "--save-answer", "cancel", "--answer-after", "2000")
        self.assertEqual(len(seen["started"]), 2, seen)
        self.assertEqual(len(seen["dialogs"]), 1, seen)
        self.assertEqual(snapshot(HOME()), before)


class TheUserChoosesWhereToSave(unittest.TestCase):
    def test_each_way_of_starting_saves_the_chosen_file_only(self):
        ways = (("attachment", NAVIGATE, "payload report.txt"), ("link with download", LINK, "payload report.txt"),
                ("blob", BLOB, "payload report.txt"), ("frame of another site", FRAME, "payload report.txt"))
        for label, way, text in ways:
            with self.subTest(way=label):
                fresh_folders()
                _, seen = run(start_script(way, "report.txt"), "--save-answer", "offered")
                self.assertEqual([(d["folder"], d["name"]) for d in seen["dialogs"]], [(str(DOWNLOADS()), "report.txt")])
                self.assertEqual([d["error"] for d in seen["started"]], [None])
                self.assertEqual(snapshot(HOME()), {"Downloads/report.txt": text.encode()})
                self.assertIn("Saved report.txt", seen["bar"])
                self.assertEqual(seen["messages"], [])

    def test_a_file_the_user_chose_to_replace_is_replaced(self):
        fresh_folders()
        (DOWNLOADS() / "report.txt").write_text("old")
        _, seen = run(start_script(NAVIGATE, "report.txt"), "--save-answer", str(DOWNLOADS() / "report.txt"))
        # The dialog asked first.
        self.assertIn("report.txt", seen["dialogs"][0]["confirmed"])
        self.assertEqual(snapshot(HOME()), {"Downloads/report.txt": b"payload report.txt"})

    def test_another_folder_and_name_the_user_chose(self):
        fresh_folders()
        (HOME() / "elsewhere").mkdir()
        chosen = HOME() / "elsewhere" / "mine.txt"
        run(start_script(NAVIGATE, "report.txt"), "--save-answer", str(chosen))
        self.assertEqual(snapshot(HOME()), {"elsewhere/mine.txt": b"payload report.txt"})

    def test_without_a_download_folder_the_dialog_opens_in_the_home_folder(self):
        fresh_folders(downloads=False)
        _, seen = run(start_script(NAVIGATE, "report.txt"), "--save-answer", "cancel")
        self.assertEqual([d["folder"] for d in seen["dialogs"]], [str(HOME())])

    def test_names_from_the_page_stay_inside_the_chosen_folder(self):
        # What the page suggests, and what the dialog may offer: the engine
        # may take the last part of a path itself before the shell sees it.
        cases = (("../../escape.txt", ("_.._escape.txt", "escape.txt")),
                 ("/etc/passwd", ("_etc_passwd", "passwd")),
                 (".bashrc", ("bashrc",)),
                 ("a\\b.txt", ("a_b.txt",)),
                 ("con.txt", ("_con.txt",)),
                 ("in\u202evoice.txt", ("in_voice.txt",)))
        for suggested, offered in cases:
            with self.subTest(suggested=suggested):
                fresh_folders()
                _, seen = run(start_script(NAVIGATE, suggested), "--save-answer", "offered")
                self.assertEqual(len(seen["dialogs"]), 1, seen)
                self.assertIn(seen["dialogs"][0]["name"], offered)
                saved = snapshot(HOME())
                self.assertEqual(list(saved), ["Downloads/" + seen["dialogs"][0]["name"]])

    def test_the_dialog_is_the_systems_save_dialog_over_the_window(self):
        fresh_folders()
        shot = SESSION.scratch / "save-dialog.png"
        _, seen = run(start_script(NAVIGATE, "notes.txt"), "--save-answer", "cancel", "--answer-after", "800",
                      "--dialog-screenshot", str(shot))
        self.assertEqual(seen["dialogs"], [{
            "title": "Save File", "save": True, "folder": str(DOWNLOADS()), "name": "notes.txt",
            "overwriteConfirmation": True, "modal": True, "ownWindow": True}])
        keep_screenshot(shot)


class ProgressAndFailure(unittest.TestCase):
    def test_the_window_shows_the_progress_then_that_it_is_saved(self):
        fresh_folders()
        shot = SESSION.scratch / "download-bar.png"
        _, seen = run(start_script(NAVIGATE, "big.bin", "/slow"), "--save-answer", "offered", "--bar-screenshot",
                      str(shot))
        keep_screenshot(shot)
        self.assertEqual(seen["bar"], ["Downloading big.bin", "Saved big.bin"])
        # The bar moved on as the data came, and ended full.
        fractions = seen["fractions"]
        self.assertEqual(fractions, sorted(fractions))
        self.assertGreaterEqual(len([f for f in fractions if 0 < f < 1]), 3, fractions)
        self.assertEqual(fractions[-1], 1.0)
        self.assertEqual((DOWNLOADS() / "big.bin").stat().st_size, FileServer.SLOW_CHUNKS * FileServer.SLOW_CHUNK)

    def test_cancel_on_the_bar_stops_it_and_leaves_nothing(self):
        fresh_folders()
        _, seen = run(start_script(NAVIGATE, "big.bin", "/slow"), "--save-answer", "offered", "--cancel-from-bar")
        self.assertEqual(seen["bar"], ["Downloading big.bin"])
        self.assertIsNotNone(seen["started"][0]["error"])
        self.assertEqual(seen["messages"], [])
        self.assertEqual(snapshot(HOME()), {})

    def test_a_failed_download_is_reported_and_leaves_nothing(self):
        fresh_folders()
        _, seen = run(start_script(NAVIGATE, "broken.bin", "/broken"), "--save-answer", "offered")
        self.assertIsNotNone(seen["started"][0]["error"])
        self.assertEqual(len(seen["messages"]), 1, seen)
        message = seen["messages"][0]
        self.assertTrue(message["text"].startswith('The download of "broken.bin" failed: '), message)
        self.assertTrue(message["modal"] and message["ownWindow"], message)
        self.assertEqual(snapshot(HOME()), {})


if __name__ == "__main__":
    harness.main()
