#!/usr/bin/env bash
# Builds the Debian package from a configured and built Linux tree: installs
# it into a staging root with CMake's install rules, stamps the installer kind
# into the staged program, adds the documentation Debian asks for, computes
# Depends with dpkg-shlibdeps and packs it with dpkg-deb.
#
# The tree must have been configured without a build-tree folder for the web
# extension (ULMOK_WEB_EXTENSION_BUILD_DIR empty, the linux-package preset):
# a packaged program would look in that folder on every user's system.
#
#   build-deb.sh BUILD_DIR OUTPUT.deb
#   build-deb.sh --check BUILD_DIR      only whether the tree may be packaged
set -euo pipefail

refuse_fallback() {
  local cache="$1/CMakeCache.txt" entry
  entry="$(grep -s '^ULMOK_WEB_EXTENSION_BUILD_DIR:' "$cache" || true)"
  if [ -z "$entry" ]; then
    echo "build-deb: $1 is not a configured Linux build tree" >&2
    exit 1
  fi
  if [ -n "${entry#*=}" ]; then
    echo "build-deb: $1 is configured to load the web extension from ${entry#*=} when it is not installed;" \
      "packages are built from a tree without that folder (cmake --preset linux-package)" >&2
    exit 1
  fi
}

if [ "$#" -eq 2 ] && [ "$1" = --check ]; then
  refuse_fallback "$2"
  exit 0
fi
if [ "$#" -ne 2 ]; then
  echo "usage: $0 BUILD_DIR OUTPUT.deb | $0 --check BUILD_DIR" >&2
  exit 2
fi
refuse_fallback "$1"
build="$(realpath "$1")"
out="$(realpath -m "$2")"
here="$(cd "$(dirname "$0")" && pwd)"
version="$(sed -n 's/^project([^)]*VERSION \([0-9.]*\).*/\1/p' "$here/../../CMakeLists.txt")"
[ -n "$version" ] || { echo "build-deb: no project version found" >&2; exit 1; }

stage="$(mktemp -d)"
trap 'rm -rf "$stage"' EXIT
# dpkg-shlibdeps expects the files where a source package's build puts them:
# a package root with its DEBIAN folder, beside a debian/control naming the
# package.
root="$stage/src/debian/ulmok-os"
install -d "$root/DEBIAN"

DESTDIR="$root" cmake --install "$build" --prefix /usr --strip >/dev/null
/usr/bin/python3 "$here/../stamp_installer_kind.py" "$root/usr/bin/ulmok-os" DEB

doc="$root/usr/share/doc/ulmok-os"
install -d "$doc" "$root/usr/share/man/man1"
install -m 0644 "$here/copyright" "$doc/copyright"
gzip -9n <"$here/changelog" >"$doc/changelog.gz"
gzip -9n <"$here/ulmok-os.1" >"$root/usr/share/man/man1/ulmok-os.1.gz"

# Everything the package holds is root's and readable; only the programs in
# usr/bin are executable (loadable modules are not).
find "$root/usr" -type d -exec chmod 0755 {} +
find "$root/usr" -type f -exec chmod 0644 {} +
chmod 0755 "$root"/usr/bin/*
elf=()
while IFS= read -r -d '' f; do
  if [ "$(head -c 4 "$f" | od -An -c | tr -d ' ')" = '177ELF' ]; then elf+=("$f"); fi
done < <(find "$root/usr" -type f -print0)

printf 'Source: ulmok-os\n\nPackage: ulmok-os\nArchitecture: amd64\n' >"$stage/src/debian/control"
depends="$(cd "$stage/src" && dpkg-shlibdeps -O "${elf[@]#"$stage/src/"}" | sed -n 's/^shlibs:Depends=//p')"
[ -n "$depends" ] || { echo "build-deb: dpkg-shlibdeps found no dependencies" >&2; exit 1; }

(cd "$root" && find usr -type f -print0 | sort -z | xargs -0 md5sum) >"$root/DEBIAN/md5sums"
chmod 0644 "$root/DEBIAN/md5sums"
size="$(du -sk --exclude=DEBIAN "$root" | cut -f1)"
cat >"$root/DEBIAN/control" <<CONTROL
Package: ulmok-os
Version: $version
Architecture: amd64
Maintainer: quintarvelox <ulmok-os@quintarvelox.com>
Installed-Size: $size
Depends: $depends
Section: web
Priority: optional
Homepage: https://os.quintarvelox.com/
Description: Ulmok OS web application in a window of its own
 Ulmok OS opens one window with the system's web view and runs the hosted
 Ulmok OS web application in it. A small native side answers the page's
 calls through a guarded command bridge.
CONTROL

mkdir -p "$(dirname "$out")"
dpkg-deb --root-owner-group -Zxz --build "$root" "$out" >/dev/null
echo "build-deb: $out" >&2
