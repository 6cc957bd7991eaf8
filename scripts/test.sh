#!/usr/bin/env bash
# Builds everything and runs every test: the Linux build (unit, end-to-end
# under Xvfb, benchmarks' smoke runs), the Debian package's tests, the
# sanitizer build's unit tests, the Windows cross-build's tests under Wine,
# and each fuzz target for a short bounded time (scripts/fuzz-long.sh runs
# them longer).
set -euo pipefail
cd "$(dirname "$0")/.."
bash scripts/setup.sh
jobs="$(nproc)"

cmake --preset linux
cmake --build --preset linux -j "$jobs"
ctest --preset linux -j "$jobs"

# The Debian package, from a tree of its own whose program has no build-tree
# folder to fall back to for its web extension.
cmake --preset linux-package
cmake --build --preset linux-package -j "$jobs"
ctest --preset linux-package -j "$jobs"

cmake --preset linux-asan
cmake --build --preset linux-asan -j "$jobs"
ctest --preset linux-asan -j "$jobs"

cmake --preset windows
cmake --build --preset windows -j "$jobs"
ctest --preset windows -j "$jobs"
bash scripts/wine-run.sh --shutdown

cmake --preset linux-fuzz
cmake --build --preset linux-fuzz -j "$jobs"
ctest --preset linux-fuzz -j "$jobs"
