#!/usr/bin/env bash
# Runs the application on a virtual X display (for machines without one):
# waits for its window, lets the page load, saves a screenshot of the window
# to SCREENSHOT, then leaves the application running until Ctrl-C.
# With ULMOK_HEADLESS_ONCE=1 it ends the application after the screenshot.
# ULMOK_HEADLESS_WAIT sets the seconds given to the page (default 5).
#
#   bash scripts/headless-run.sh APP SCREENSHOT
set -euo pipefail

if [ "$#" -ne 2 ]; then
  echo "usage: $0 APP SCREENSHOT" >&2
  exit 2
fi
app="$(realpath "$1")"
shot="$(realpath -m "$2")"
mkdir -p "$(dirname "$shot")"

# A virtual display of our own. With -displayfd the server picks a free
# display number itself, so runs side by side never take the same one (two
# `xvfb-run -a` started together can, and one of them then finds no display).
pid=""
bus=""
cleanup() {
  if [ -n "$pid" ]; then kill "$pid" 2>/dev/null || true; fi
  if [ -n "$bus" ]; then
    kill "$(cat "$bus/pid")" 2>/dev/null || true
    rm -rf "$bus"
  fi
  kill "$xvfb" 2>/dev/null || true
  rm -f "$display_file"
}
display_file="$(mktemp)"
Xvfb -displayfd 3 -screen 0 1920x1200x24 -nolisten tcp 3>"$display_file" >/dev/null 2>&1 </dev/null &
xvfb=$!
trap cleanup EXIT
trap 'exit 130' INT TERM
for _ in $(seq 200); do
  [ -s "$display_file" ] && break
  sleep 0.05
done
if [ ! -s "$display_file" ]; then
  echo "headless-run: the virtual display did not start" >&2
  exit 1
fi
DISPLAY=":$(tr -d '[:space:]' <"$display_file")"
export DISPLAY
rm -f "$display_file"

# The application opens links through the desktop's services: give it a
# quiet session bus of its own if there is none.
if [ -z "${DBUS_SESSION_BUS_ADDRESS:-}" ] && command -v dbus-daemon >/dev/null; then
  bus="$(mktemp -d)"
  dbus-daemon --session --fork --print-address=3 --print-pid=4 3>"$bus/address" 4>"$bus/pid" >/dev/null 2>&1
  DBUS_SESSION_BUS_ADDRESS="$(head -n 1 "$bus/address")"
  # Nobody reads the screen of a virtual display: no accessibility bus.
  export DBUS_SESSION_BUS_ADDRESS NO_AT_BRIDGE=1
fi

"$app" &
pid=$!

window=""
for _ in $(seq 1 300); do
  if ! kill -0 "$pid" 2>/dev/null; then
    wait "$pid" && status=0 || status=$?
    echo "headless-run: the application ended (status $status) before its window appeared" >&2
    exit "$status"
  fi
  window="$(xdotool search --onlyvisible --name '^Ulmok OS$' 2>/dev/null | head -n 1 || true)"
  [ -n "$window" ] && break
  sleep 0.1
done
if [ -z "$window" ]; then
  echo "headless-run: no window titled \"Ulmok OS\" appeared" >&2
  kill "$pid" 2>/dev/null || true
  exit 1
fi

sleep "${ULMOK_HEADLESS_WAIT:-5}"
import -window "$window" "$shot"
echo "headless-run: screenshot of the window saved to $shot" >&2

if [ "${ULMOK_HEADLESS_ONCE:-}" = 1 ]; then
  kill "$pid" 2>/dev/null || true
  wait "$pid" 2>/dev/null || true
  pid=""
  exit 0
fi
echo "headless-run: the application keeps running on the virtual display; press Ctrl-C to end it" >&2
wait "$pid"
