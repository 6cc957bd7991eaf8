#!/usr/bin/env bash
# Runs a cross-built Windows program under Wine, quietly, in a prefix of its own.
set -euo pipefail
export WINEDEBUG=-all
export WINEDLLOVERRIDES="mscoree,mshtml="
export WINEPREFIX="${ULMOK_WINEPREFIX:-${XDG_CACHE_HOME:-$HOME/.cache}/ulmok-wineprefix}"
if [ ! -f "$WINEPREFIX/system.reg" ]; then
  mkdir -p "$WINEPREFIX"
  wineboot -u >/dev/null 2>&1 </dev/null || true
fi
# A wineserver started by the test would keep the test's output pipe open and
# make CTest wait for it; start it detached first.
if ! pgrep -u "$(id -u)" -x wineserver >/dev/null 2>&1; then
  setsid wineserver -p >/dev/null 2>&1 </dev/null &
  sleep 0.2
fi
exec wine "$@"
