"""Start-up time and memory of the application against the bare engine
program (a benchmark, not a test), on one virtual display, the programs
started in turn, round after round.

  /usr/bin/python3 tests/bench/bench_startup.py OURS BARE [--before OURS_BEFORE]
      [--rounds N] [--warm-up N] [--settle S]

OURS is ulmok-os-local (the application with its local start page), BARE is
ulmok-bare-engine; --before adds an earlier build of OURS to the same run.
Each program keeps one profile over all its rounds (the first, warm-up rounds
are not counted). For every start:
- the time from starting the process to the first load of
  ulmok://localhost/ ("load-finished" on its standard error: both programs
  always print their marks; the shipped ulmok-os prints none);
- the peak resident memory of the UI process alone (the kernel's own
  maximum, from wait4) and of the whole process tree (the UI process and the
  engine's processes, sampled every 20 ms);
- the CPU time of the UI process over its whole run;
until `--settle` seconds after the load, when the program is stopped.
The phases are the marks' times from the process start, medians. The
machine's load moves wall times a lot: compare the programs within one run.
"""

import argparse
import ctypes
import os
import signal
import statistics
import subprocess
import sys
import threading
import time
from pathlib import Path

sys.path.insert(0, str(Path(__file__).resolve().parents[1] / "e2e"))
import harness  # noqa: E402

PAGE_KB = os.sysconf("SC_PAGE_SIZE") // 1024
PR_SET_CHILD_SUBREAPER = 36
MARK = "ulmok-startup: "


def children_of(pid):
    found = []
    try:
        for task in os.listdir("/proc/%d/task" % pid):
            with open("/proc/%d/task/%s/children" % (pid, task)) as children:
                found.extend(int(child) for child in children.read().split())
    except OSError:
        pass
    return found


def tree_of(root):
    tree, stack = [], [root]
    while stack:
        pid = stack.pop()
        tree.append(pid)
        stack.extend(children_of(pid))
    return tree


def comm_of(pid):
    try:
        return Path("/proc/%d/comm" % pid).read_text().strip()
    except OSError:
        return "?"


def resident_kb(pid):
    try:
        with open("/proc/%d/statm" % pid) as statm:
            return int(statm.read().split()[1]) * PAGE_KB
    except (OSError, IndexError, ValueError):
        return 0


class Sampler(threading.Thread):
    """The peak of the summed resident memory of a process tree, and every
    process seen in it."""

    def __init__(self, pid):
        super().__init__(daemon=True)
        self.pid = pid
        self.peak_kb = 0
        self.seen = set()
        self.names = set()
        self.stopped = threading.Event()

    def run(self):
        own_name = Path("/proc/self/comm").read_text().strip()
        while not self.stopped.is_set():
            pids = tree_of(self.pid)
            if pids and pids[0] == self.pid and comm_of(self.pid) == own_name:
                # Not yet the program: this process's copy before it runs it.
                self.stopped.wait(0.002)
                continue
            for pid in pids:
                if pid not in self.seen:
                    self.seen.add(pid)
                    self.names.add(comm_of(pid))
                    self.names.discard("?")
            self.peak_kb = max(self.peak_kb, sum(resident_kb(pid) for pid in pids))
            self.stopped.wait(0.02)


class Start:
    """One start of one program: marks (ms from process start), peaks, CPU."""

    def __init__(self, marks, ui_peak_kb, tree_peak_kb, ui_cpu_ms, names):
        self.marks = marks
        self.ui_peak_kb = ui_peak_kb
        self.tree_peak_kb = tree_peak_kb
        self.ui_cpu_ms = ui_cpu_ms
        self.names = names


def reap(pids, deadline):
    """Waits for the engine's processes, ours to reap once the UI process is
    gone (this process is their subreaper); what outlives the deadline is
    killed."""
    left = set(pids)
    while left and time.monotonic() < deadline:
        for pid in list(left):
            try:
                done, _ = os.waitpid(pid, os.WNOHANG)
                if done:
                    left.discard(pid)
            except ChildProcessError:
                if not os.path.exists("/proc/%d" % pid):
                    left.discard(pid)
        if left:
            time.sleep(0.02)
    for pid in left:
        try:
            os.kill(pid, signal.SIGKILL)
            os.waitpid(pid, 0)
        except (ProcessLookupError, ChildProcessError):
            pass


def start_once(command, env, settle, timeout):
    started = time.monotonic()
    process = subprocess.Popen(command, env=env, stdin=subprocess.DEVNULL, stdout=subprocess.DEVNULL,
                               stderr=subprocess.PIPE)
    pid = process.pid
    sampler = Sampler(pid)
    sampler.start()
    marks = {}
    text = b""
    timer = threading.Timer(timeout, process.kill)
    timer.start()
    for raw in process.stderr:
        text += raw
        line = raw.decode(errors="replace").rstrip("\n")
        if not line.startswith(MARK):
            continue
        name, at = line[len(MARK):].rsplit(" ", 1)
        ms = float(at) - started * 1000.0
        if name == "scheme-answered":
            marks[name] = ms  # the last one counts
        else:
            marks.setdefault(name, ms)
        if name == "load-finished":
            time.sleep(settle)
            process.terminate()
    timer.cancel()
    _, status, usage = os.wait4(pid, 0)
    process.returncode = status
    process.stderr.close()
    sampler.stopped.set()
    sampler.join()
    reap(sampler.seen - {pid}, time.monotonic() + 10)
    if "load-finished" not in marks:
        sys.exit("bench: %s ended (status %d) without loading its page:\n%s"
                 % (command[0], status, text.decode(errors="replace")))
    return Start(marks, usage.ru_maxrss, sampler.peak_kb, (usage.ru_utime + usage.ru_stime) * 1000.0, sampler.names)


class Program:
    def __init__(self, name, path, bare, profile):
        self.name = name
        self.path = str(Path(path).resolve())
        self.bare = bare
        self.profile = profile
        self.starts = []

    def command(self):
        return [self.path, str(self.profile.root / "bare")] if self.bare else [self.path]


def spread(values, unit_scale=1.0, digits=0):
    values = [v * unit_scale for v in values]
    form = "%%.%df" % digits
    return (form + " / " + form + " / " + form) % (min(values), statistics.median(values), max(values))


ORDER = ["main", "context-built", "app-built", "toolkit-init", "profile-ready", "view-created", "load-requested",
         "scheme-request", "load-committed", "scheme-answered", "first-paint", "load-finished"]


def main():
    parser = argparse.ArgumentParser()
    parser.add_argument("ours")
    parser.add_argument("bare")
    parser.add_argument("--before", help="an earlier build of OURS, measured in the same run")
    parser.add_argument("--rounds", type=int, default=7)
    parser.add_argument("--warm-up", type=int, default=1, help="uncounted rounds first")
    parser.add_argument("--settle", type=float, default=1.0, help="seconds the program runs after its first load")
    args = parser.parse_args()

    libc = ctypes.CDLL(None, use_errno=True)
    libc.prctl(PR_SET_CHILD_SUBREAPER, 1, 0, 0, 0)
    display = harness.Display()
    programs = [Program("ours", args.ours, False, harness.Profile()),
                Program("bare", args.bare, True, harness.Profile())]
    if args.before:
        programs.insert(1, Program("before", args.before, False, harness.Profile()))
    try:
        for round_index in range(args.warm_up + args.rounds):
            for offset in range(len(programs)):
                program = programs[(round_index + offset) % len(programs)]
                env = {k: v for k, v in os.environ.items() if not k.startswith(("XDG_", "DBUS_", "GTK_", "WAYLAND_"))}
                env.update(program.profile.env())
                env.update(DISPLAY=display.name, DBUS_SESSION_BUS_ADDRESS="disabled:", NO_AT_BRIDGE="1",
                           GTK_THEME="Adwaita",
                           # Only for a --before build older than the sink in local_start.cpp.
                           ULMOK_STARTUP_TRACE="1")
                start = start_once(program.command(), env, args.settle, 60)
                if round_index >= args.warm_up:
                    program.starts.append(start)
    finally:
        display.close()
        for program in programs:
            program.profile.close()

    load = {p.name: [s.marks["load-finished"] for s in p.starts] for p in programs}
    ui = {p.name: [s.ui_peak_kb for s in p.starts] for p in programs}
    tree = {p.name: [s.tree_peak_kb for s in p.starts] for p in programs}
    cpu = {p.name: [s.ui_cpu_ms for s in p.starts] for p in programs}
    print("%d rounds (after %d uncounted), programs in turn; min / median / max" % (args.rounds, args.warm_up))
    for p in programs:
        print("  %-6s %s" % (p.name, p.path))
    print("%-44s" % "" + "".join("%-26s" % p.name for p in programs) + "ratio to bare (medians)")
    rows = [("process start to first load (ms)", load, 1.0, 0),
            ("peak RSS, UI process (MiB)", ui, 1 / 1024.0, 1),
            ("peak RSS, process tree (MiB)", tree, 1 / 1024.0, 1),
            ("CPU time of the UI process (ms)", cpu, 1.0, 0)]
    for title, values, scale, digits in rows:
        ratios = "  ".join("%s %.2f" % (p.name, statistics.median(values[p.name]) / statistics.median(values["bare"]))
                           for p in programs[:-1])
        print("%-44s" % title + "".join("%-26s" % spread(values[p.name], scale, digits) for p in programs) + ratios)
    for p in programs:
        print("processes in the tree of %s: %s" % (p.name, ", ".join(sorted(set().union(*(s.names for s in p.starts))))))

    print("start-up phases: median ms from the process start to each mark, in the order they came, and since the "
          "mark before (scheme requests: the first one asked, the last one answered)")
    print("%-24s" % "mark" + "".join("%-22s" % p.name for p in programs))
    medians = {p.name: {m: statistics.median(s.marks[m] for s in p.starts)
                        for m in ORDER if all(m in s.marks for s in p.starts)} for p in programs}
    for p in programs:
        # Each program's marks in the order they came, for the gaps.
        medians[p.name] = dict(sorted(medians[p.name].items(), key=lambda item: item[1]))
    labels = {"scheme-request": "scheme-request (first)", "scheme-answered": "scheme-answered (last)"}
    for mark in sorted(ORDER, key=lambda m: medians["ours"].get(m, medians[programs[-1].name].get(m, 0))):
        cells = []
        for p in programs:
            times = medians[p.name]
            if mark not in times:
                cells.append("%-22s" % "-")
                continue
            names = list(times)
            before = names[names.index(mark) - 1] if names.index(mark) > 0 else None
            since = "" if before is None else "(+%.1f)" % (times[mark] - times[before])
            cells.append("%-22s" % ("%.1f %s" % (times[mark], since)))
        print("%-24s" % labels.get(mark, mark) + "".join(cells))

if __name__ == "__main__":
    main()
