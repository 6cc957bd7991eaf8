#!/usr/bin/env bash
# Runs a cross-built Windows program under Wine, quietly, in a prefix of its own.
#   wine-run.sh PROGRAM [ARGS...]   run a program
#   wine-run.sh --shutdown          stop the prefix's server and its system processes
set -euo pipefail
export WINEDEBUG=-all
export WINEDLLOVERRIDES="mscoree,mshtml="
export WINEPREFIX="${ULMOK_WINEPREFIX:-${XDG_CACHE_HOME:-$HOME/.cache}/ulmok-wineprefix}"
mkdir -p "$WINEPREFIX"

display_pid="$WINEPREFIX.display.pid"
display_num="$WINEPREFIX.display"

if [ "${1:-}" = "--shutdown" ]; then
  wineserver -k >/dev/null 2>&1 || true
  if [ -f "$display_pid" ]; then kill "$(cat "$display_pid")" 2>/dev/null || true; fi
  rm -f "$display_pid" "$display_num"
  exit 0
fi

# Wine's desktop process takes the display of the program that starts the
# server. A display that goes away before the server (a test's own virtual
# display) takes the desktop with it, and with none at all every later
# window fails to be created (error 1400), even in programs that have a
# display. So the desktop always gets the prefix's own virtual display,
# started with the server and kept until shutdown; programs run with their
# own display when they have one, else with the prefix's.
prefix_display() {
  if [ -f "$display_pid" ] && kill -0 "$(cat "$display_pid")" 2>/dev/null; then
    echo ":$(tr -d '[:space:]' <"$display_num")"
    return
  fi
  rm -f "$display_num"
  setsid Xvfb -displayfd 3 -screen 0 1280x1024x24 -nolisten tcp \
    3>"$display_num" >/dev/null 2>&1 </dev/null 9>&- &
  echo $! >"$display_pid"
  for _ in $(seq 100); do [ -s "$display_num" ] && break; sleep 0.05; done
  echo ":$(tr -d '[:space:]' <"$display_num")"
}

# CTest waits until every process holding a test's output pipe has ended.
# The first Wine program to start the server also starts Wine's system
# processes (services, device drivers), which inherit its output and live as
# long as the server. So the server is started detached and the system
# processes are brought up by wineboot with its output closed, before any
# test runs. Tests run in parallel: one of them does this while the others
# wait on the lock.
exec 9>"$WINEPREFIX.lock"
flock 9
own="$(prefix_display)"
if ! wineserver -k0 >/dev/null 2>&1; then
  setsid wineserver -p >/dev/null 2>&1 </dev/null 9>&- &
  for _ in $(seq 50); do wineserver -k0 >/dev/null 2>&1 && break; sleep 0.1; done
  if [ -f "$WINEPREFIX/system.reg" ]; then
    DISPLAY="$own" wineboot >/dev/null 2>&1 </dev/null 9>&- || true
  fi
fi
if [ ! -f "$WINEPREFIX/system.reg" ]; then
  DISPLAY="$own" wineboot -u >/dev/null 2>&1 </dev/null 9>&- || true
fi
export DISPLAY="${DISPLAY:-$own}"
flock -u 9
exec 9>&-
exec wine "$@"
