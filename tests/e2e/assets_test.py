"""The local asset origin as a page in WebKitGTK sees it: status, headers,
bodies, the fallback to the page, the methods answered, and the 500 answer
when nothing resolves."""

import base64
import json
import unittest

import harness

SESSION = None

FETCH_SCRIPT = r"""
const results = {};
for (const path of PATHS) {
  const response = await fetch(path);
  const body = new Uint8Array(await response.arrayBuffer());
  let binary = '';
  for (const byte of body) binary += String.fromCharCode(byte);
  results[path] = {
    status: response.status,
    statusText: response.statusText,
    headers: Object.fromEntries(response.headers.entries()),
    body: btoa(binary),
  };
}
return results;
"""

SOURCES = harness.SOURCE_ROOT / "src"


def source(name):
    return (SOURCES / name).read_bytes()


# Path requested -> (content type, file whose bytes come back).
CASES = {
    "/main.js": ("text/javascript", "main.js"),
    "/styles.css": ("text/css", "styles.css"),
    "/styles.css/": ("text/css", "styles.css"),
    "/%6Dain.js": ("text/javascript", "main.js"),
    "/index.html?x=1#top": ("text/html", "index.html"),
    "/index": ("text/html", "index.html"),
    "/assets/shell-logo.svg": ("image/svg+xml", "assets/shell-logo.svg"),
    "/assets/javascript.svg": ("image/svg+xml", "assets/javascript.svg"),
    "/assets%5Cjavascript.svg": ("image/svg+xml", "assets/javascript.svg"),
    "/assets/": ("text/html", "index.html"),
    "/nothing/here": ("text/html", "index.html"),
    "/": ("text/html", "index.html"),
    # An encoded "/" is not a separator: no file is named "main.js/".
    "/main.js%2f": ("text/html", "index.html"),
    "/main.js%2F": ("text/html", "index.html"),
    # An encoded "\" is one, and the file keeps its own type.
    "/main.js%5C": ("text/javascript", "main.js"),
}

# Started at ulmok://localhost/: the window origin is the one the engine gives
# that page here, not the form another platform's engine gives the scheme.
WINDOW_ORIGIN = "ulmok://localhost"

METHOD_SCRIPT = r"""
const results = {};
for (const method of METHODS) {
  const response = await fetch('/main.js', {method});
  results[method] = {
    status: response.status,
    allow: response.headers.get('allow'),
    origin: response.headers.get('access-control-allow-origin'),
    type: response.headers.get('content-type'),
    body: await response.text(),
  };
}
results.location = location.origin;
return results;
"""


setUpModule, tearDownModule = harness.module_session(__name__)


class Served(unittest.TestCase):
    @classmethod
    def setUpClass(cls):
        script = FETCH_SCRIPT.replace("PATHS", json.dumps(list(CASES)))
        cls.responses = SESSION.run("ulmok://localhost/", script).result

    def test_status_type_headers_and_body(self):
        for path, (content_type, name) in CASES.items():
            with self.subTest(path=path):
                response = self.responses[path]
                self.assertEqual(response["status"], 200)
                self.assertEqual(response["headers"].get("content-type"), content_type)
                self.assertEqual(response["headers"].get("access-control-allow-origin"), WINDOW_ORIGIN)
                self.assertNotIn("content-security-policy", response["headers"])
                self.assertEqual(base64.b64decode(response["body"]), source(name))


class Methods(unittest.TestCase):
    """Only GET and HEAD are answered; HEAD without the body."""

    @classmethod
    def setUpClass(cls):
        methods = ["GET", "HEAD", "POST", "PUT", "DELETE", "PATCH", "OPTIONS"]
        cls.results = SESSION.run("ulmok://localhost/", METHOD_SCRIPT.replace("METHODS", json.dumps(methods))).result

    def test_the_window_origin_is_the_pages_own(self):
        self.assertEqual(self.results["location"], WINDOW_ORIGIN)

    def test_get_and_head_are_answered(self):
        script = source("main.js").decode()
        for method, body in [("GET", script), ("HEAD", "")]:
            with self.subTest(method=method):
                answer = self.results[method]
                self.assertEqual((answer["status"], answer["type"], answer["body"]), (200, "text/javascript", body))
                self.assertIsNone(answer["allow"])

    def test_other_methods_are_refused_with_405(self):
        for method in ["POST", "PUT", "DELETE", "PATCH", "OPTIONS"]:
            with self.subTest(method=method):
                answer = self.results[method]
                self.assertEqual(answer, {"status": 405, "allow": "GET, HEAD", "origin": WINDOW_ORIGIN,
                                          "type": "text/plain", "body": "method not allowed"})


class NothingResolves(unittest.TestCase):
    """With a store that holds no file, even the page's fallback fails."""

    @classmethod
    def setUpClass(cls):
        script = FETCH_SCRIPT.replace("PATHS", json.dumps(["/x", "/"]))
        cls.run_ = SESSION.run("ulmok://localhost/", script, flags=["--empty-asset-store"])
        cls.responses = cls.run_.result

    def test_answer_is_500_plain_text_with_the_error_and_the_origin(self):
        for path, name in [("/x", "x"), ("/", "index.html")]:
            with self.subTest(path=path):
                response = self.responses[path]
                self.assertEqual(response["status"], 500)
                self.assertEqual(response["statusText"], "Internal Server Error")
                self.assertEqual(response["headers"].get("content-type"), "text/plain")
                self.assertEqual(response["headers"].get("access-control-allow-origin"), WINDOW_ORIGIN)
                self.assertEqual(base64.b64decode(response["body"]).decode(), "asset not found: " + name)


if __name__ == "__main__":
    harness.main()
