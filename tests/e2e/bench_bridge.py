"""Figures for the Linux shell (a benchmark, not a test): page-to-native round
trips through the bridge (`greet`) against the engine's bare reply handler,
the time from process start to the first load of a local page, and the
peak memory of the whole process tree (the application and the engine's
processes).

  /usr/bin/python3 tests/e2e/bench_bridge.py ULMOK_DRIVER [--count N] [--starts K]
"""

import argparse
import json
import os
import statistics
import subprocess
import sys
import threading
import time
from pathlib import Path

sys.path.insert(0, str(Path(__file__).resolve().parent))
import harness  # noqa: E402

# Both channels carry one message text each way. The bare handler answers
# with the message itself: no JSON, no bridge, no access check.
SCRIPT = r"""
const count = COUNT;
const bare = window.webkit.messageHandlers.ulmokBare;
const viaBridge = () => window.__ulmokBridge.invoke('greet', {name: 'Ada'});
const viaBare = () => bare.postMessage('{"id":1,"cmd":"greet","key":"k","payload":{"name":"Ada"}}');
const sequential = async call => {
  const start = performance.now();
  for (let i = 0; i < count; ++i) await call();
  return performance.now() - start;
};
const concurrent = async call => {
  const start = performance.now();
  const calls = [];
  for (let i = 0; i < count; ++i) calls.push(call());
  await Promise.all(calls);
  return performance.now() - start;
};
const reply = await viaBridge();
if (reply !== "Hello, Ada! You've been greeted from C++!") throw new Error('unexpected reply ' + reply);
// Warm both paths, then alternate so that neither always runs first.
await sequential(viaBridge); await sequential(viaBare);
const ms = {bridgeSequential: [], bareSequential: [], bridgeConcurrent: [], bareConcurrent: []};
for (let round = 0; round < ROUNDS; ++round) {
  ms.bareSequential.push(await sequential(viaBare));
  ms.bridgeSequential.push(await sequential(viaBridge));
  ms.bridgeConcurrent.push(await concurrent(viaBridge));
  ms.bareConcurrent.push(await concurrent(viaBare));
}
return ms;
"""


def process_tree(root):
    """The pids of `root` and all of its descendants."""
    children = {}
    for entry in os.listdir("/proc"):
        if not entry.isdigit():
            continue
        try:
            with open("/proc/%s/stat" % entry) as stat:
                fields = stat.read().rsplit(")", 1)[1].split()
            children.setdefault(int(fields[1]), []).append(int(entry))
        except (OSError, IndexError):
            continue
    tree, stack = [], [root]
    while stack:
        pid = stack.pop()
        tree.append(pid)
        stack.extend(children.get(pid, []))
    return tree


def memory_of(pids):
    """(RSS, PSS) in kB summed over `pids`; PSS shares pages out fairly."""
    rss = pss = 0
    for pid in pids:
        try:
            with open("/proc/%d/smaps_rollup" % pid) as rollup:
                for line in rollup:
                    if line.startswith("Rss:"):
                        rss += int(line.split()[1])
                    elif line.startswith("Pss:"):
                        pss += int(line.split()[1])
        except OSError:
            continue
    return rss, pss


class Sampler(threading.Thread):
    """Samples the memory of a process tree every 50 ms, keeping the peaks
    and the names of the processes seen."""

    def __init__(self, pid):
        super().__init__(daemon=True)
        self.pid = pid
        self.peak_rss = self.peak_pss = 0
        self.names = set()
        self.stopped = threading.Event()

    def run(self):
        while not self.stopped.is_set():
            pids = process_tree(self.pid)
            for pid in pids:
                try:
                    self.names.add(Path("/proc/%d/comm" % pid).read_text().strip())
                except OSError:
                    pass
            rss, pss = memory_of(pids)
            self.peak_rss = max(self.peak_rss, rss)
            self.peak_pss = max(self.peak_pss, pss)
            self.stopped.wait(0.05)


def driver_run(session, url, script, flags, timeout):
    script_file = session.scratch / ("bench-%d.js" % time.monotonic_ns())
    script_file.write_text(script)
    command = [session.driver, "--timeout", str(timeout)] + flags + [url, str(script_file)]
    process = subprocess.Popen(command, env=session.env(), stdout=subprocess.PIPE, stderr=subprocess.PIPE, text=True)
    sampler = Sampler(process.pid)
    sampler.start()
    out, err = process.communicate(timeout=timeout + 30)
    sampler.stopped.set()
    sampler.join()
    lines = [json.loads(line) for line in out.splitlines() if line.strip()]
    if process.returncode != 0 or not lines or "result" not in lines[-1]:
        sys.exit("bench: the driver failed (status %d): %r\n%s" % (process.returncode, lines, err))
    merged = {}
    for line in lines:
        merged.update(line)
    return merged, sampler


def main():
    parser = argparse.ArgumentParser()
    parser.add_argument("driver")
    parser.add_argument("--count", type=int, default=10000, help="calls per measurement")
    parser.add_argument("--rounds", type=int, default=3, help="measurements per kind, the best is kept")
    parser.add_argument("--starts", type=int, default=5, help="extra runs timing start-up alone")
    args = parser.parse_args()

    session = harness.Session(args.driver)
    try:
        script = SCRIPT.replace("COUNT", str(args.count)).replace("ROUNDS", str(args.rounds))
        run, sampler = driver_run(session, "ulmok://localhost/", script, ["--bare-channel", "--load-time"], 600)
        ms = run["result"]
        best = {kind: min(values) for kind, values in ms.items()}
        rate = {kind: args.count / (value / 1000.0) for kind, value in best.items()}

        load_ms = [run["loadMs"]]
        peaks = [(sampler.peak_rss, sampler.peak_pss)]
        for _ in range(args.starts):
            start, start_sampler = driver_run(session, "ulmok://localhost/", "return 0;", ["--load-time"], 60)
            load_ms.append(start["loadMs"])
            peaks.append((start_sampler.peak_rss, start_sampler.peak_pss))
    finally:
        session.close()

    print("page-to-native round trips, %d calls each, best of %d:" % (args.count, args.rounds))
    for mode in ("Sequential", "Concurrent"):
        bridge, bare = rate["bridge" + mode], rate["bare" + mode]
        print("  %-10s greet through the bridge %9.0f calls/s   bare reply handler %9.0f calls/s   ratio %.2f"
              % (mode.lower(), bridge, bare, bridge / bare))
    print("process start to first load of ulmok://localhost/: median %.0f ms (min %.0f, max %.0f, %d runs)"
          % (statistics.median(load_ms), min(load_ms), max(load_ms), len(load_ms)))
    print("peak memory of the process tree (%s):" % ", ".join(sorted(sampler.names)))
    print("  benchmark run: RSS %.1f MiB, PSS %.1f MiB" % (peaks[0][0] / 1024.0, peaks[0][1] / 1024.0))
    idle = peaks[1:] or peaks
    print("  start-up runs: RSS %.1f MiB, PSS %.1f MiB (largest)"
          % (max(p[0] for p in idle) / 1024.0, max(p[1] for p in idle) / 1024.0))


if __name__ == "__main__":
    main()
