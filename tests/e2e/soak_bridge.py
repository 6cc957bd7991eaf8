"""Soak of the Linux shell's bridge (a benchmark, not a test): many mixed
calls from the local start page in the real engine, a window of them in
flight at a time, and the UI process's resident memory after a warm-up and at
the end. Every call must settle exactly once with the outcome of its kind,
and nothing may be written to standard error.

  /usr/bin/python3 tests/e2e/soak_bridge.py ULMOK_DRIVER [--count N] [--warmup W] [--width K]

With --flood, the page instead posts N messages with a wrong invocation key
(a key of --key-size characters) into the channel function the transport
uses, which are never answered, and the figures are the UI process's memory,
what standard error received, and the resident memory of the web process that
renders the page. Each message waits in the web extension's table of calls
until the UI process, dropping it, tells the page to forget it; one that is
never forgotten stays there, with its promise, until the document goes.
soak_test.py runs a short mixed soak and a shorter flood as tests.
"""

import argparse
import json
import sys
import time
from pathlib import Path

sys.path.insert(0, str(Path(__file__).resolve().parent))
import harness  # noqa: E402

# Call kinds, in turn: admitted, refused by the access list, invalid
# arguments, a bytes payload, an unknown command, and arguments that cannot be
# sent (the page-side encoder throws).
SCRIPT = r"""
const total = COUNT, warmup = WARMUP, width = WIDTH;
const bridge = window.__ulmokBridge;
const probeChannel = window.webkit.messageHandlers.ulmokCpu;
const probe = () => probeChannel.postMessage('').then(null, error => JSON.parse(error.message));
const invalid = text => typeof text === 'string' && text.startsWith('invalid args `name` for command `greet`');
const kinds = [
  ['admitted', () => bridge.invoke('greet', {name: 'Ada'}),
   r => r.resolved === "Hello, Ada! You've been greeted from C++!"],
  ['refused', () => bridge.invoke('plugin:window|set_title', {value: 'x'}),
   r => r.rejected === 'Command plugin:window|set_title not allowed by ACL'],
  ['invalidArguments', () => bridge.invoke('greet', {name: 42}), r => invalid(r.rejected)],
  ['bytes', () => bridge.invoke('greet', new Uint8Array([1, 2, 3, 4])), r => invalid(r.rejected)],
  ['notFound', () => bridge.invoke('greet_everyone', {}), r => r.rejected === 'Command greet_everyone not found'],
  ['thrown', () => bridge.invoke('greet', {name: 1n}), r => r.rejected instanceof TypeError],
];
const settled = new Uint8Array(total);
const wrong = {};
const samples = [];
const start = performance.now();
let rssAfterWarmup = null;
for (let first = 0; first < total; first += width) {
  const calls = [];
  for (let i = first; i < Math.min(total, first + width); ++i) {
    const [name, run, expected] = kinds[i % kinds.length];
    const record = outcome => {
      settled[i] += 1;
      if (!expected(outcome)) {
        wrong[name] = (wrong[name] || 0) + 1;
        if (!('example' + name in wrong)) wrong['example' + name] = String(outcome.resolved || outcome.rejected);
      }
    };
    calls.push(run().then(value => record({resolved: value}), error => record({rejected: error})));
  }
  await Promise.all(calls);
  const done = Math.min(total, first + width);
  if (done >= warmup && rssAfterWarmup === null) rssAfterWarmup = (await probe()).rssKb;
  if (done % 10000 < width || done === total) samples.push([done, (await probe()).rssKb]);
}
const ms = performance.now() - start;
// Late second answers would show here.
await new Promise(resolve => setTimeout(resolve, 500));
let unsettled = 0, twice = 0;
for (const count of settled) {
  if (count === 0) unsettled += 1;
  if (count > 1) twice += 1;
}
const end = await probe();
return {ms, unsettled, twice, wrong, rssAfterWarmup, rssAtEnd: end.rssKb, samples};
"""


FLOOD_SCRIPT = r"""
const total = COUNT, warmup = WARMUP, width = WIDTH;
const probeChannel = window.webkit.messageHandlers.ulmokCpu;
const probe = () => probeChannel.postMessage('').then(null, error => JSON.parse(error.message));
const text = JSON.stringify({cmd: 'greet', key: 'k'.repeat(KEY_SIZE), payload: {name: 'Mallory'}});
const samples = [];
const start = performance.now();
let afterWarmup = null, sentAtWarmup = null;
for (let sent = 0; sent < total; sent += width) {
  for (let i = sent; i < Math.min(total, sent + width); ++i) window.__ulmokChannel(text);
  // The probe travels behind the messages just sent, so the UI process has
  // taken them by the time it answers.
  const figures = await probe();
  const done = Math.min(total, sent + width);
  if (done >= warmup && afterWarmup === null) [afterWarmup, sentAtWarmup] = [figures, done];
  if (done % 10000 < width || done === total) samples.push([done, figures.rssKb, figures.webRssKb]);
}
const ms = performance.now() - start;
// The word to forget the last messages may leave the UI process after the
// probe's answer: wait for it.
await new Promise(resolve => setTimeout(resolve, 500));
const end = await probe();
return {ms, sentAtWarmup, rssAfterWarmup: afterWarmup.rssKb, rssAtEnd: end.rssKb,
        webRssAfterWarmup: afterWarmup.webRssKb, webRssAtEnd: end.webRssKb, samples};
"""


def run_flood(session, count, warmup, width, key_size, timeout):
    """Posts `count` wrong-key messages in a driver of `session`; returns (page figures, driver run)."""
    script = (FLOOD_SCRIPT.replace("COUNT", str(count)).replace("WARMUP", str(warmup))
              .replace("WIDTH", str(width)).replace("KEY_SIZE", str(key_size)))
    run = session.run("ulmok://localhost/", script, flags=["--bare-channel"], timeout=timeout)
    return run.result, run


def web_process_growth(page, count):
    """The web process that renders the flooded page, as (pid, KiB after the
    warm-up, KiB at the end, bytes of growth per message after the warm-up).
    It is the web process under the shell at both figures; the page cannot
    have moved to another one while its script ran."""
    pids = set(page["webRssAfterWarmup"]) & set(page["webRssAtEnd"])
    if len(pids) != 1:
        raise AssertionError("not one web process to measure: %r after the warm-up, %r at the end"
                             % (page["webRssAfterWarmup"], page["webRssAtEnd"]))
    pid = pids.pop()
    before, after = page["webRssAfterWarmup"][pid], page["webRssAtEnd"][pid]
    return pid, before, after, (after - before) * 1024.0 / (count - page["sentAtWarmup"])


def run_soak(session, count, warmup, width, timeout):
    """Runs the soak in a driver of `session`; returns (page figures, driver run)."""
    script = (SCRIPT.replace("COUNT", str(count)).replace("WARMUP", str(warmup))
              .replace("WIDTH", str(width)))
    run = session.run("ulmok://localhost/", script, flags=["--bare-channel"], timeout=timeout)
    return run.result, run


def main():
    parser = argparse.ArgumentParser()
    parser.add_argument("driver")
    parser.add_argument("--count", type=int, default=100000, help="calls in all")
    parser.add_argument("--warmup", type=int, default=20000, help="calls before the first memory figure")
    parser.add_argument("--width", type=int, default=500, help="calls in flight at a time")
    parser.add_argument("--flood", action="store_true", help="wrong-key messages instead of mixed calls")
    parser.add_argument("--key-size", type=int, default=1000, help="characters in a flood message's key")
    args = parser.parse_args()
    if not 0 < args.warmup < args.count:
        parser.error("the warm-up must be shorter than the run")

    session = harness.Session(args.driver)
    try:
        started = time.monotonic()
        if args.flood:
            page, run = run_flood(session, args.count, args.warmup, args.width, args.key_size, timeout=3600)
        else:
            page, run = run_soak(session, args.count, args.warmup, args.width, timeout=3600)
        wall = time.monotonic() - started
    finally:
        session.close()

    growth = 100.0 * (page["rssAtEnd"] - page["rssAfterWarmup"]) / page["rssAfterWarmup"]
    if args.flood:
        lines = run.stderr.splitlines()
        print("flood: %d messages with a wrong key of %d characters from ulmok://localhost/, %.1f s in the page, "
              "%.1f s in all" % (args.count, args.key_size, page["ms"] / 1000.0, wall))
        print("  UI process RSS: %.1f MiB after %d messages, %.1f MiB at the end: growth %+.2f %%"
              % (page["rssAfterWarmup"] / 1024.0, args.warmup, page["rssAtEnd"] / 1024.0, growth))
        print("  RSS by messages sent (MiB): "
              + ", ".join("%d: %.1f" % (done, kb / 1024.0) for done, kb, _ in page["samples"]))
        pid, web_before, web_after, per_message = web_process_growth(page, args.count)
        print("  web process %s RSS: %.1f MiB after %d messages, %.1f MiB at the end: growth %+.1f MiB, "
              "%+.1f bytes per message" % (pid, web_before / 1024.0, page["sentAtWarmup"], web_after / 1024.0,
                                           (web_after - web_before) / 1024.0, per_message))
        print("  web process RSS by messages sent (MiB): "
              + ", ".join("%d: %s" % (done, "%.1f" % (web[pid] / 1024.0) if pid in web else "-")
                          for done, _, web in page["samples"]))
        print("  standard error: %d lines, %d bytes, longest line %d bytes"
              % (len(lines), len(run.stderr), max((len(line) for line in lines), default=0)))
        for line in lines[:3] + (["..."] + lines[-2:] if len(lines) > 5 else lines[3:]):
            print("    " + line[:200])
        return
    print("soak: %d mixed calls from ulmok://localhost/, %d in flight at a time, %.1f s in the page "
          "(%.0f calls/s), %.1f s in all" % (args.count, args.width, page["ms"] / 1000.0,
                                             args.count / (page["ms"] / 1000.0), wall))
    print("  settled: unsettled %d, settled more than once %d, with a wrong outcome %s"
          % (page["unsettled"], page["twice"], json.dumps(page["wrong"]) if page["wrong"] else "none"))
    print("  UI process RSS: %.1f MiB after %d calls, %.1f MiB at the end: growth %+.2f %%"
          % (page["rssAfterWarmup"] / 1024.0, args.warmup, page["rssAtEnd"] / 1024.0, growth))
    print("  RSS by calls made (MiB): " + ", ".join("%d: %.1f" % (done, kb / 1024.0) for done, kb in page["samples"]))
    print("  standard error: %s" % ("empty" if not run.stderr.strip() else repr(run.stderr[:2000])))
    ok = page["unsettled"] == 0 and page["twice"] == 0 and not page["wrong"] and not run.stderr.strip()
    sys.exit(0 if ok else 1)


if __name__ == "__main__":
    main()
