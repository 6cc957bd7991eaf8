"""Figures for event delivery on the Linux shell (a benchmark, not a test):
events emitted by native code to a page's listener, against the bare cost of
running a script in the page, in the same run. Both are counted until the
page has seen all of them, as a burst (all at once) and spread (one per turn
of the event loop).

  /usr/bin/python3 tests/e2e/bench_events.py ULMOK_DRIVER [--count N] [--rounds R]
"""

import argparse
import statistics
import sys
from pathlib import Path

sys.path.insert(0, str(Path(__file__).resolve().parent))
import harness  # noqa: E402

SCRIPT = r"""
const count = COUNT;
const bridge = window.__ulmokBridge;
const channel = window.webkit.messageHandlers.ulmokEventBench;
let seen = 0;
let done = null;
const arrived = () => { if (++seen === count && done) done(); };
window.__benchBare = arrived;
await bridge.invoke('plugin:event|listen', {event: 'bench', handler: bridge.transformCallback(arrived)});
const measure = async mode => {
  seen = 0;
  const finished = new Promise(resolve => { done = resolve; });
  const start = performance.now();
  await channel.postMessage(mode + ':' + count).then(null, () => {});
  await finished;
  return performance.now() - start;
};
const modes = ['emit', 'eval', 'emitSpread', 'evalSpread'];
for (const mode of modes) await measure(mode);  // warm-up
const ms = {};
for (let round = 0; round < ROUNDS; ++round) {
  for (let i = 0; i < modes.length; ++i) {
    const mode = modes[(i + round) % modes.length];
    (ms[mode] = ms[mode] || []).push(await measure(mode));
  }
}
return ms;
"""


def main():
    parser = argparse.ArgumentParser()
    parser.add_argument("driver")
    parser.add_argument("--count", type=int, default=10000, help="events per measurement")
    parser.add_argument("--rounds", type=int, default=5, help="measurements per kind")
    args = parser.parse_args()

    session = harness.Session(args.driver)
    try:
        script = SCRIPT.replace("COUNT", str(args.count)).replace("ROUNDS", str(args.rounds))
        run = session.run("ulmok://localhost/", script, flags=["--event-bench"], timeout=600)
        ms = run.result
    finally:
        session.close()

    rate = {mode: args.count / (statistics.median(values) / 1000.0) for mode, values in ms.items()}
    best = {mode: args.count / (min(values) / 1000.0) for mode, values in ms.items()}
    print("native-to-page delivery, %d each, median (best) of %d, per second:" % (args.count, args.rounds))
    for label, events, bare in (("burst", "emit", "eval"), ("spread", "emitSpread", "evalSpread")):
        print("  %-6s events %9.0f (%9.0f)   bare script runs %9.0f (%9.0f)   ratio %.2f"
              % (label, rate[events], best[events], rate[bare], best[bare], rate[events] / rate[bare]))


if __name__ == "__main__":
    main()
