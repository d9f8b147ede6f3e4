#!/bin/sh
# Builds the Debian package in a build tree and checks it: the files it
# lists, and orbflip run from a scratch root with a wrong option (usage,
# exit code 1). Usage: scripts/check-package.sh [build-dir]
set -eu
cd "$(dirname "$0")/.."
BUILD=${1:-build}
(cd "$BUILD" && rm -f kestrune-doors_*.deb && cpack -G DEB >/dev/null)
deb=$(ls "$BUILD"/kestrune-doors_*.deb)
echo "package: $deb"
listing=$(dpkg-deb -c "$deb" | awk '{print $6}' | sed 's|^\./|/|')

fail=0
expect() {
  if printf '%s\n' "$listing" | grep -qx "$1"; then :; else
    echo "missing from the package: $1" >&2
    fail=1
  fi
}
doc=/usr/share/doc/kestrune-doors
expect /usr/bin/kestrune-doordir
expect /usr/share/man/man1/kestrune-doordir.1.gz
expect $doc/README.md
expect $doc/copyright
expect $doc/changelog.gz
for r in docs/recipes/*.md; do expect "$doc/recipes/$(basename "$r")"; done
# Every program that was built, with its manual page.
for p in orbflip:6 gridbane:6 tilewick:6 kestrune-install:8; do
  name=${p%:*} section=${p#*:}
  [ -x "$BUILD/bin/$name" ] || continue
  expect /usr/games/$name
  [ "$name" = kestrune-install ] || expect /usr/lib/kestrune/$name
  expect /usr/share/man/man$section/$name.$section.gz
done
# The disk set, when this tree builds it.
targets=$(cmake --build "$BUILD" --target help)
if printf '%s\n' "$targets" | grep -q "install_disk"; then
  expect /usr/share/kestrune/disk/INSTALL.DAT
  expect /usr/share/kestrune/disk/install
fi
[ $fail -eq 0 ] || exit 1

root=$(mktemp -d)
trap 'rm -rf "$root"' EXIT
dpkg -x "$deb" "$root"
set +e
KRPC_CONSOLE=none "$root/usr/games/orbflip" -z >"$root/out" 2>&1 </dev/null
rc=$?
set -e
if [ $rc -ne 1 ] || ! grep -q "Kestrune BBS systems:" "$root/out"; then
  echo "orbflip from the package with a wrong option: exit code $rc, expected 1 and the usage:" >&2
  cat "$root/out" >&2
  exit 1
fi
echo "package checked: $(printf '%s\n' "$listing" | grep -c -v '/$') files; orbflip from it shows its usage"
