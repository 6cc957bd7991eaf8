#!/usr/bin/env bash
# Runs a cross-built Windows program under Wine, quietly, in a prefix of its own.
set -euo pipefail
export WINEDEBUG=-all
export WINEDLLOVERRIDES="mscoree,mshtml="
export WINEPREFIX="${ULMOK_WINEPREFIX:-${XDG_CACHE_HOME:-$HOME/.cache}/ulmok-wineprefix}"
mkdir -p "$(dirname "$WINEPREFIX")"
# Tests run in parallel: one of them creates the prefix and starts the
# server while the others wait.
exec 9>"$WINEPREFIX.lock"
flock 9
if [ ! -f "$WINEPREFIX/system.reg" ]; then
  mkdir -p "$WINEPREFIX"
  wineboot -u >/dev/null 2>&1 </dev/null || true
fi
# A wineserver started by the test would keep the test's output pipe open and
# make CTest wait for it; start it detached first.
if ! wineserver -k0 >/dev/null 2>&1; then
  setsid wineserver -p >/dev/null 2>&1 </dev/null 9>&- &
  for _ in $(seq 50); do wineserver -k0 >/dev/null 2>&1 && break; sleep 0.1; done
fi
flock -u 9
exec 9>&-
exec wine "$@"
