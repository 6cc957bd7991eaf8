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

# Every path carries one message text each way. The bare handlers answer at
# once, with no JSON, no bridge and no access check: one with the message
# itself as a value, one with a fixed text through the error-message path that
# the bridge's replies take; the bridge is compared with the faster of them.
SCRIPT = r"""
const count = COUNT;
const message = '{"cmd":"greet","key":"k","payload":{"name":"Ada"}}';
const bare = window.webkit.messageHandlers.ulmokBare;
const bareText = window.webkit.messageHandlers.ulmokBareText;
const paths = {
  bridge: () => window.__ulmokBridge.invoke('greet', {name: 'Ada'}),
  bareValue: () => bare.postMessage(message),
  bareText: () => bareText.postMessage(message).then(null, error => error.message),
};
const cpuChannel = window.webkit.messageHandlers.ulmokCpu;
const cpu = () => cpuChannel.postMessage('').then(null, error => JSON.parse(error.message));
// Wall time, and the CPU time of the UI thread and of the web process, per call.
const measured = async (run) => {
  const before = await cpu();
  const start = performance.now();
  await run();
  const ms = performance.now() - start;
  const after = await cpu();
  return {ms, ui: (after.ui - before.ui) * 1e6 / count, web: (after.web - before.web) * 1e6 / count};
};
const sequential = call => measured(async () => {
  for (let i = 0; i < count; ++i) await call();
});
const concurrent = call => measured(async () => {
  const calls = [];
  for (let i = 0; i < count; ++i) calls.push(call());
  await Promise.all(calls);
});
const reply = await paths.bridge();
if (reply !== "Hello, Ada! You've been greeted from C++!") throw new Error('unexpected reply ' + reply);
// Warm every path, then rotate the order so that none always runs first.
for (const call of Object.values(paths)) await sequential(call);
const ms = {};
const names = Object.keys(paths);
for (let round = 0; round < ROUNDS; ++round) {
  for (let i = 0; i < names.length; ++i) {
    const name = names[(i + round) % names.length];
    for (const [mode, measure] of [['Sequential', sequential], ['Concurrent', concurrent]]) {
      (ms[name + mode] = ms[name + mode] || []).push(await measure(paths[name]));
    }
  }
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
        measurements = run["result"]
        best = {kind: min(values, key=lambda m: m["ms"]) for kind, values in measurements.items()}
        rate = {kind: args.count / (m["ms"] / 1000.0) for kind, m in best.items()}
        # CPU per call varies far less with the machine's load than wall time.
        cpu = {kind: (statistics.median(m["ui"] for m in values), statistics.median(m["web"] for m in values))
               for kind, values in measurements.items()}

        load_ms = [run["loadMs"]]
        peaks = [(sampler.peak_rss, sampler.peak_pss)]
        for _ in range(args.starts):
            start, start_sampler = driver_run(session, "ulmok://localhost/", "return 0;", ["--load-time"], 60)
            load_ms.append(start["loadMs"])
            peaks.append((start_sampler.peak_rss, start_sampler.peak_pss))
    finally:
        session.close()

    print("page-to-native round trips, %d calls each, best of %d (calls per second):" % (args.count, args.rounds))
    for mode in ("Sequential", "Concurrent"):
        bridge = rate["bridge" + mode]
        value, text = rate["bareValue" + mode], rate["bareText" + mode]
        print("  %-10s bridge (greet) %8.0f   bare, value reply %8.0f   bare, text reply %8.0f   "
              "ratio to the faster bare %.2f" % (mode.lower(), bridge, value, text, bridge / max(value, text)))
    print("CPU per call, median of %d, in microseconds (UI thread / web process):" % args.rounds)
    for mode in ("Sequential", "Concurrent"):
        print("  %-10s bridge %5.1f / %5.1f   bare, value reply %5.1f / %5.1f   bare, text reply %5.1f / %5.1f"
              % ((mode.lower(),) + cpu["bridge" + mode] + cpu["bareValue" + mode] + cpu["bareText" + mode]))
    print("process start to first load of ulmok://localhost/: median %.0f ms (min %.0f, max %.0f, %d runs)"
          % (statistics.median(load_ms), min(load_ms), max(load_ms), len(load_ms)))
    print("peak memory of the process tree (%s):" % ", ".join(sorted(sampler.names)))
    print("  benchmark run: RSS %.1f MiB, PSS %.1f MiB" % (peaks[0][0] / 1024.0, peaks[0][1] / 1024.0))
    idle = peaks[1:] or peaks
    print("  start-up runs: RSS %.1f MiB, PSS %.1f MiB (largest)"
          % (max(p[0] for p in idle) / 1024.0, max(p[1] for p in idle) / 1024.0))


if __name__ == "__main__":
    main()
