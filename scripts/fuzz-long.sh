#!/usr/bin/env bash
# Runs every fuzz target of the linux-fuzz preset for a longer time and prints
# the executions of each. Usage:
#   scripts/fuzz-long.sh [seconds per target] [target name regex] [executions per target]
# A target stops at whichever bound it reaches first (no execution bound when
# the third is absent). Targets run one after another, each on one core; new
# inputs collect in build/linux-fuzz/tests/fuzz/corpus/<name>, findings in
# build/linux-fuzz/tests/fuzz/fuzz-artifacts/. After a run without findings,
# the inputs that reach something the committed corpus does not are merged
# into tests/fuzz/corpus/<corpus> (libFuzzer's -merge=1), so the next run,
# here or in CI, starts where this one stopped: commit them.
set -euo pipefail
cd "$(dirname "$0")/.."
seconds="${1:-600}"
only="${2:-.}"
executions="${3:-}"

cmake --preset linux-fuzz >/dev/null
cmake --build --preset linux-fuzz -j "$(nproc)"

dir=build/linux-fuzz/tests/fuzz
logs="$dir/long-logs"
mkdir -p "$logs"
failed=0
printf '%-22s %14s %10s %s\n' target executions exec/s outcome
for exe in "$dir"/ulmok-fuzz-*; do
  name="${exe##*/ulmok-fuzz-}"
  [[ "$name" =~ $only ]] || continue
  corpus=$name
  case "$name" in invoke-*) corpus=invoke ;; esac
  dict=""
  case "$name" in
    invoke-* | json | args) dict=json ;;
    url | asset-request) dict=url ;;
    glob) dict=glob ;;
    mime-sniff) dict=mime ;;
    opener-scope | path-syntax) dict=path ;;
  esac
  args=(-max_total_time="$seconds" -timeout=10 -rss_limit_mb=2048 -max_len=4096 -print_final_stats=1
        -artifact_prefix="$dir/fuzz-artifacts/$name-")
  [ -n "$dict" ] && args+=(-dict="tests/fuzz/dict/$dict.dict")
  [ -n "$executions" ] && args+=(-runs="$executions")
  mkdir -p "$dir/corpus/$name" "$dir/fuzz-artifacts"
  outcome=ok
  if ! "$exe" "${args[@]}" "$dir/corpus/$name" "tests/fuzz/corpus/$corpus" >"$logs/$name.log" 2>&1; then
    outcome="FINDING (see $logs/$name.log)"
    failed=1
  fi
  if [ "$outcome" = ok ]; then
    "$exe" -merge=1 -timeout=10 -rss_limit_mb=2048 -max_len=4096 "tests/fuzz/corpus/$corpus" "$dir/corpus/$name" \
      >"$logs/$name.merge.log" 2>&1 || outcome="merge failed (see $logs/$name.merge.log)"
  fi
  runs=$(sed -n 's/^stat::number_of_executed_units: *//p' "$logs/$name.log" | tail -1)
  rate=$(sed -n 's/^stat::average_exec_per_sec: *//p' "$logs/$name.log" | tail -1)
  printf '%-22s %14s %10s %s\n' "$name" "${runs:-?}" "${rate:-?}" "$outcome"
done
exit "$failed"
