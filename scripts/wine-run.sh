#!/usr/bin/env bash
# Runs a cross-built Windows program under Wine, quietly, in a prefix of its own.
#   wine-run.sh PROGRAM [ARGS...]   run a program
#   wine-run.sh --shutdown          stop the prefix's server and its system processes
set -euo pipefail
export WINEDEBUG=-all
export WINEDLLOVERRIDES="mscoree,mshtml="
export WINEPREFIX="${ULMOK_WINEPREFIX:-${XDG_CACHE_HOME:-$HOME/.cache}/ulmok-wineprefix}"
mkdir -p "$WINEPREFIX"

if [ "${1:-}" = "--shutdown" ]; then
  wineserver -k >/dev/null 2>&1 || true
  exit 0
fi

# CTest waits until every process holding a test's output pipe has ended.
# The first Wine program to start the server also starts Wine's system
# processes (services, device drivers), which inherit its output and live as
# long as the server. So the server is started detached and the system
# processes are brought up by wineboot with its output closed, before any
# test runs. Tests run in parallel: one of them does this while the others
# wait on the lock.
exec 9>"$WINEPREFIX.lock"
flock 9
if ! wineserver -k0 >/dev/null 2>&1; then
  setsid wineserver -p >/dev/null 2>&1 </dev/null 9>&- &
  for _ in $(seq 50); do wineserver -k0 >/dev/null 2>&1 && break; sleep 0.1; done
  if [ -f "$WINEPREFIX/system.reg" ]; then
    wineboot >/dev/null 2>&1 </dev/null 9>&- || true
  fi
fi
if [ ! -f "$WINEPREFIX/system.reg" ]; then
  wineboot -u >/dev/null 2>&1 </dev/null 9>&- || true
fi
flock -u 9
exec 9>&-
exec wine "$@"
