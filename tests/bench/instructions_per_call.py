"""Instructions per iteration of ulmok-bench-app's call-path benchmarks, under
callgrind (a benchmark, not a test): counts that the machine's load does not
move, for comparing two builds.

  /usr/bin/python3 tests/bench/instructions_per_call.py BENCH_APP [BENCH_APP ...]

Only the benchmark's own function is measured (--toggle-collect); the count is
divided by the calls of a function that runs a known number of times per
iteration, so the library's trial runs are counted as iterations too.
"""

import re
import subprocess
import sys
import tempfile
from pathlib import Path

# benchmark: (the function called in each iteration, calls per iteration)
BENCHMARKS = {
    # The greeting handler runs once per call; the bridge's own entry points
    # call one another, so counting them would count a call more than once.
    "BM_GreetAsTheBackendsCallIt": ("ulmok::app::(anonymous namespace)::greetCommand(", 1),
    "BM_GreetThroughBridge": ("ulmok::app::(anonymous namespace)::greetCommand(", 1),
    "BM_DecodeInvokeMessage": ("ulmok::shell::decodeInvokeMessage(", 1),
    "BM_ReplyText": ("ulmok::shell::replyText", 2),
}


def instructions_and_calls(profile, prefix):
    names, total, calls, target = {}, None, 0, None
    with open(profile, errors="replace") as lines:
        for line in lines:
            if total is None and line.startswith(("summary:", "totals:")):
                total = int(line.split()[1])
            named = re.match(r"(c?)fn=\((\d+)\)(?: (.*))?", line)
            if named:
                if named.group(3):
                    names[named.group(2)] = named.group(3).strip()
                target = names.get(named.group(2), "") if named.group(1) else None
            elif line.startswith("calls=") and target is not None:
                if target.startswith(prefix):
                    calls += int(line[len("calls="):].split()[0])
                target = None
    return total or 0, calls


def measure(program, benchmark):
    prefix, per_iteration = BENCHMARKS[benchmark]
    with tempfile.TemporaryDirectory() as scratch:
        profile = Path(scratch) / "callgrind.out"
        subprocess.run(["valgrind", "--tool=callgrind", "--callgrind-out-file=%s" % profile,
                        "--toggle-collect=*%s*" % benchmark, program, "--benchmark_filter=^%s$" % benchmark,
                        "--benchmark_min_time=0.4"], check=True, capture_output=True)
        total, calls = instructions_and_calls(profile, prefix)
    if calls == 0:
        sys.exit("bench: %s ran no %s" % (benchmark, prefix))
    return total / (calls / per_iteration)


def main():
    if len(sys.argv) < 2:
        sys.exit(__doc__)
    programs = sys.argv[1:]
    print("instructions per iteration (callgrind)")
    print("%-30s" % "" + "".join("%-14s" % ("build %d" % (i + 1)) for i in range(len(programs))))
    for benchmark in BENCHMARKS:
        print("%-30s" % benchmark + "".join("%-14.0f" % measure(p, benchmark) for p in programs))
    for i, program in enumerate(programs):
        print("build %d: %s" % (i + 1, program))


if __name__ == "__main__":
    main()
