#!/usr/bin/env bash
# Installs everything the build and the tests need on a Debian 12 machine.
# Idempotent: packages already present are left alone, the brotli sources
# are fetched once into third_party/.
set -euo pipefail
cd "$(dirname "$0")/.."

SUDO=""
if [ "$(id -u)" -ne 0 ]; then SUDO="sudo"; fi

PACKAGES=(
  build-essential cmake ninja-build pkg-config git ca-certificates
  libgtk-3-dev libwebkit2gtk-4.1-dev nlohmann-json3-dev
  libbrotli-dev brotli libssl-dev libpng-dev
  libgtest-dev libgmock-dev googletest libbenchmark-dev
  g++-mingw-w64-x86-64-posix gcc-mingw-w64-x86-64-posix binutils-mingw-w64-x86-64
  wine wine64
  xvfb xauth x11-utils xdotool dbus dbus-x11 imagemagick openbox
  python3 python3-pefile python3-pil python3-dbus python3-gi gir1.2-glib-2.0
  librsvg2-bin icoutils dpkg-dev
  nsis lintian desktop-file-utils appstream
  clang libclang-rt-14-dev llvm
)

missing=()
for p in "${PACKAGES[@]}"; do
  if ! dpkg-query -W -f='${Status}' "$p" 2>/dev/null | grep -q "install ok installed"; then
    missing+=("$p")
  fi
done
if [ "${#missing[@]}" -gt 0 ]; then
  echo "setup: installing ${missing[*]}" >&2
  $SUDO apt-get update -q
  DEBIAN_FRONTEND=noninteractive $SUDO apt-get install -y -q --no-install-recommends "${missing[@]}"
fi

# Debian ships no MinGW brotli: the Windows build compiles the decoder from
# Debian's own source package.
if [ ! -f third_party/brotli/c/dec/decode.c ]; then
  if ! grep -rqs "^Types:.*deb-src" /etc/apt/sources.list.d/ && ! grep -qs "^deb-src" /etc/apt/sources.list; then
    echo "setup: adding a deb-src entry for bookworm" >&2
    printf 'Types: deb-src\nURIs: http://deb.debian.org/debian\nSuites: bookworm\nComponents: main\nSigned-By: /usr/share/keyrings/debian-archive-keyring.gpg\n' \
      | $SUDO tee /etc/apt/sources.list.d/ulmok-src.sources >/dev/null
    $SUDO apt-get update -q
  fi
  rm -rf third_party/.brotli-fetch && mkdir -p third_party/.brotli-fetch
  (cd third_party/.brotli-fetch && apt-get source --download-only -q brotli >/dev/null && dpkg-source -x --skip-patches ./*.dsc src >/dev/null)
  rm -rf third_party/brotli && mv third_party/.brotli-fetch/src third_party/brotli && rm -rf third_party/.brotli-fetch
fi
