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

if [ "${ULMOK_HEADLESS_INNER:-}" != 1 ]; then
  # -a finds a free display number (":99" may be taken).
  export ULMOK_HEADLESS_INNER=1
  exec xvfb-run -a -s "-screen 0 1920x1200x24 -nolisten tcp" bash "$0" "$app" "$shot"
fi

# Inside the virtual display. The application opens links through the
# desktop's services: give it a quiet session bus of its own if there is none.
if [ -z "${DBUS_SESSION_BUS_ADDRESS:-}" ] && command -v dbus-daemon >/dev/null; then
  bus="$(mktemp -d)"
  dbus-daemon --session --fork --print-address=3 --print-pid=4 3>"$bus/address" 4>"$bus/pid" >/dev/null 2>&1
  DBUS_SESSION_BUS_ADDRESS="$(head -n 1 "$bus/address")"
  # Nobody reads the screen of a virtual display: no accessibility bus.
  export DBUS_SESSION_BUS_ADDRESS NO_AT_BRIDGE=1
  trap 'kill "$(cat "$bus/pid")" 2>/dev/null || true; rm -rf "$bus"' EXIT
fi

"$app" &
pid=$!
trap 'kill "$pid" 2>/dev/null || true; exit 130' INT TERM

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
  exit 0
fi
echo "headless-run: the application keeps running on the virtual display; press Ctrl-C to end it" >&2
wait "$pid"
