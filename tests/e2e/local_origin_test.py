"""Only local documents are judged local. A remote page that begins a
navigation into the local origin and stops it, or goes back in history to a
local entry, keeps being refused; a local page that begins a navigation to a
slow remote page and stops it keeps being admitted; and no way of navigating
from a remote page leads the view into the local origin."""

import json
import unittest

import harness

SESSION = None
SERVER = None
ATTEMPTS = 60
REFUSAL = "Command greet not allowed by ACL"

REMOTE_PAGE = "<!doctype html><title>remote</title><body><p>elsewhere</p></body>"

# Each attempt: begin the navigation, a few ms of work and up to two turns of
# the loop, stop it, and call.
ATTEMPT_LOOP = harness.PAGE_PRELUDE + r"""
const busy = ms => { const end = performance.now() + ms; while (performance.now() < end) {} };
const tally = {admitted: 0, refusedByAcl: 0, other: []};
for (let a = 0; a < ATTEMPTS; a++) {
  BEGIN(a);
  busy(a % 5);
  for (let turns = a % 3; turns > 0; turns--) await sleep(0);
  window.stop();
  const result = await outcome('greet', {name: 'x'});
  if ('resolved' in result) tally.admitted++;
  else if (result.rejected === REFUSAL) tally.refusedByAcl++;
  else tally.other.push(result.rejected);
}
tally.location = location.href;
return tally;
"""


def attempt_loop(begin):
    return (ATTEMPT_LOOP.replace("ATTEMPTS", str(ATTEMPTS)).replace("REFUSAL", json.dumps(REFUSAL))
            .replace("BEGIN", begin))


setUpModule_session, tearDownModule_session = harness.module_session(__name__)


def setUpModule():
    global SERVER
    setUpModule_session()
    SERVER = harness.Loopback({"/remote.html": ("text/html", REMOTE_PAGE, [])},
                              redirects={"/to-local": harness.LOCAL_PAGE + "?redirected"},
                              delays={"/slow": 5})


def tearDownModule():
    SERVER.close()
    tearDownModule_session()


class StoppedNavigationTest(unittest.TestCase):
    def test_remote_page_that_stops_a_navigation_into_the_local_origin_stays_remote(self):
        script = attempt_loop("(a => { location.href = 'ulmok://localhost/?a=' + a; })")
        run = SESSION.run(SERVER.url("/remote.html"), script, timeout=60)
        self.assertEqual(run.result, {"admitted": 0, "refusedByAcl": ATTEMPTS, "other": [],
                                      "location": SERVER.url("/remote.html")}, run.stderr)

    def test_remote_page_that_goes_back_to_a_local_entry_stays_remote(self):
        # The first load is the local page, which moves on to the remote one;
        # the second load runs the attempts there.
        script = ("if (location.protocol === 'ulmok:') {\n"
                  "  setTimeout(() => { location.href = %s; }, 0);\n"
                  "  return 'left';\n"
                  "}\n" % json.dumps(SERVER.url("/remote.html"))
                  + attempt_loop("(a => history.back())"))
        run = SESSION.run(harness.LOCAL_PAGE, script, flags=["--loads", "2"], timeout=60)
        self.assertEqual(run.result, {"admitted": 0, "refusedByAcl": ATTEMPTS, "other": [],
                                      "location": SERVER.url("/remote.html")}, run.stderr)

    def test_local_page_that_stops_a_navigation_to_a_remote_page_stays_local(self):
        script = attempt_loop("(a => { location.href = %s + '?a=' + a; })" % json.dumps(SERVER.url("/slow")))
        run = SESSION.run(harness.LOCAL_PAGE, script, timeout=60)
        self.assertEqual(run.result, {"admitted": ATTEMPTS, "refusedByAcl": 0, "other": [],
                                      "location": harness.LOCAL_PAGE}, run.stderr)


# Every way a page can start a navigation, each aimed at the local origin.
KINDS_SCRIPT = harness.PAGE_PRELUDE + r"""
const LOCAL = 'ulmok://localhost/';
window.marker = 'still here';
const start = location.href;
const add = (tag, props) => Object.assign(document.body.appendChild(document.createElement(tag)), props);
const kinds = {
  link: () => add('a', {href: LOCAL + '?link'}).click(),
  form: () => add('form', {action: LOCAL, method: 'get'}).submit(),
  assign: () => location.assign(LOCAL + '?assign'),
  replace: () => location.replace(LOCAL + '?replace'),
  href: () => { location.href = LOCAL + '?href'; },
  openTop: () => window.open(LOCAL + '?top', '_top'),
  refresh: () => document.head.appendChild(Object.assign(document.createElement('meta'),
                                                         {httpEquiv: 'refresh', content: '0;url=' + LOCAL})),
  redirect: () => { location.href = '/to-local'; },
  frame: () => add('iframe', {src: LOCAL + '?frame'}),
};
const stayed = {};
for (const [name, go] of Object.entries(kinds)) {
  go();
  await sleep(600);
  stayed[name] = window.marker === 'still here' && location.href === start;
}
const frame = document.querySelector('iframe');
let frameLoaded;
try { frameLoaded = frame.contentWindow.location.href; } catch (error) { frameLoaded = 'cross-origin'; }
return {stayed, frameLoaded};
"""


class NavigationIntoTheLocalOriginTest(unittest.TestCase):
    def test_no_way_leads_a_remote_page_into_the_local_origin(self):
        run = SESSION.run(SERVER.url("/remote.html"), KINDS_SCRIPT, timeout=60)
        result = run.result
        for kind, stayed in result["stayed"].items():
            self.assertTrue(stayed, "%s took the view away from the remote page\n%s" % (kind, run.stderr))
        # The redirect's first leg went out: the navigation was refused only
        # where it turned into the local origin.
        self.assertIn("/to-local", SERVER.cookies)
        # The frame kept its empty document (a local one would be cross-origin).
        self.assertEqual(result["frameLoaded"], "about:blank")

    def test_a_local_page_still_navigates_within_the_local_origin(self):
        script = ("if (location.search === '') {\n"
                  "  setTimeout(() => { location.href = 'ulmok://localhost/?next'; }, 0);\n"
                  "  return 'first';\n"
                  "}\n"
                  "return location.href;")
        run = SESSION.run(harness.LOCAL_PAGE, script, flags=["--loads", "2"])
        self.assertEqual(run.result, "ulmok://localhost/?next")


if __name__ == "__main__":
    harness.main()
