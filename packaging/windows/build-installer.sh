#!/usr/bin/env bash
# Builds the Windows installer from the cross-built program: copies it,
# stamps the installer kind "NSS" into the copy (the build output keeps its
# marker) and runs makensis on installer.nsi.
#
#   build-installer.sh ULMOK-OS.EXE OUTPUT-SETUP.EXE
set -euo pipefail

if [ "$#" -ne 2 ]; then
  echo "usage: $0 ULMOK-OS.EXE OUTPUT-SETUP.EXE" >&2
  exit 2
fi
program="$(realpath "$1")"
out="$(realpath -m "$2")"
here="$(cd "$(dirname "$0")" && pwd)"
top="$(cd "$here/../.." && pwd)"
version="$(sed -n 's/^project([^)]*VERSION \([0-9.]*\).*/\1/p' "$top/CMakeLists.txt")"
[ -n "$version" ] || { echo "build-installer: no project version found" >&2; exit 1; }

stage="$(mktemp -d)"
trap 'rm -rf "$stage"' EXIT
cp "$program" "$stage/ulmok-os.exe"
/usr/bin/python3 "$top/packaging/stamp_installer_kind.py" "$stage/ulmok-os.exe" NSS

mkdir -p "$(dirname "$out")"
makensis -V2 -NOCD \
  "-DPROGRAM=$stage/ulmok-os.exe" \
  "-DICON=$top/native/icons/icon.ico" \
  "-DVERSION=$version" \
  "-DOUTFILE=$out" \
  "$here/installer.nsi" >&2
echo "build-installer: $out" >&2
