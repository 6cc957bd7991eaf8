#!/usr/bin/env bash
# Builds the packages users install, under build/:
#   bash scripts/package.sh linux     the Debian package, build/ulmok-os_<version>_amd64.deb
#   bash scripts/package.sh windows   the Windows installer, build/Ulmok OS_<version>_x64-setup.exe
# Each is also a target of its preset's build: ulmok-os-deb, ulmok-os-installer.
# The Debian package is built in a tree of its own (build/linux-package), whose
# program looks for its web extension where it is installed and nowhere else;
# a tree configured with another folder to fall back to is refused.
set -euo pipefail
cd "$(dirname "$0")/.."

case "${1:-}" in
  linux) preset=linux-package target=ulmok-os-deb ;;
  windows) preset=windows target=ulmok-os-installer ;;
  *)
    echo "usage: $0 linux|windows" >&2
    exit 2
    ;;
esac
bash scripts/setup.sh
cmake --preset "$preset" >/dev/null
if [ "$1" = linux ]; then bash packaging/linux/build-deb.sh --check "build/$preset"; fi
cmake --build --preset "$preset" --target "$target"
