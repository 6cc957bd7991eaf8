#!/usr/bin/env bash
# Builds the application for Linux and runs it. Without a display it runs on a
# virtual one and saves a screenshot of the window to build/screenshot.png.
set -euo pipefail
cd "$(dirname "$0")/.."
bash scripts/setup.sh
cmake --preset linux >/dev/null
cmake --build --preset linux --target ulmok-os
if [ -n "${DISPLAY:-}${WAYLAND_DISPLAY:-}" ]; then
  exec ./build/linux/native/app/ulmok-os
fi
exec bash scripts/headless-run.sh ./build/linux/native/app/ulmok-os build/screenshot.png
