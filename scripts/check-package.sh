#!/bin/sh
# Builds the Debian package in a build tree and checks it: the files it
# lists, lintian (no error, no warning; for a tree configured with
# KR_DEBIAN_FLAGS=ON no missing hardening either), orbflip run from a
# scratch copy with a wrong option (usage, exit code 1) and, where
# mmdebstrap can make one, the package in a fresh Debian root (see
# scripts/check-fresh-root.sh). Usage: scripts/check-package.sh [build-dir]
# KR_FRESH_ROOT=no leaves the fresh root out.
set -eu
cd "$(dirname "$0")/.."
BUILD=${1:-build}
(cd "$BUILD" && rm -f kestrune-doors_*.deb && cpack -G DEB >/dev/null)
deb=$(ls "$BUILD"/kestrune-doors_*.deb)
echo "package: $deb, installed size $(dpkg-deb -f "$deb" Installed-Size) KiB"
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
# Every program that was built, with its manual page; each game also in its
# door directory /var/games/kestrune.
for p in orbflip:6 gridbane:6 tilewick:6 kestrune-install:8; do
  name=${p%:*} section=${p#*:}
  [ -x "$BUILD/bin/$name" ] || continue
  expect /usr/games/$name
  if [ "$name" != kestrune-install ]; then
    expect /usr/lib/kestrune/$name
    expect /var/games/kestrune/$name
  fi
  expect /usr/share/man/man$section/$name.$section.gz
done
if [ -x "$BUILD/tools/krscores" ]; then
  expect /usr/bin/krscores
  expect /usr/share/man/man1/krscores.1.gz
fi
# The disk set, when this tree builds it.
targets=$(cmake --build "$BUILD" --target help)
if printf '%s\n' "$targets" | grep -q "install_disk"; then
  expect /usr/share/kestrune/disk/INSTALL.DAT
  expect /usr/share/kestrune/disk/install
fi
for field in Homepage Suggests; do
  [ -n "$(dpkg-deb -f "$deb" $field)" ] || { echo "the package has no $field" >&2; fail=1; }
done
[ $fail -eq 0 ] || exit 1

root=$(mktemp -d)
trap 'rm -rf "$root"' EXIT
dpkg -x "$deb" "$root"
# Every program in it is stripped, those in the disk's archives too.
mkdir "$root/unpacked"
for a in "$root"/usr/share/kestrune/disk/*.run; do
  [ -e "$a" ] || continue
  (cd "$root/unpacked" && sh "$a")
done
for f in "$root"/usr/lib/kestrune/* "$root"/usr/bin/krscores "$root"/unpacked/*; do
  [ -e "$f" ] || continue
  if file -b "$f" | grep -q "ELF.*not stripped"; then
    echo "not stripped: ${f#"$root"}" >&2
    fail=1
  fi
done
[ $fail -eq 0 ] || exit 1
set +e
KRPC_CONSOLE=none "$root/usr/lib/kestrune/orbflip" -z >"$root/out" 2>&1 </dev/null
rc=$?
set -e
if [ $rc -ne 1 ] || ! grep -q "Kestrune BBS systems:" "$root/out"; then
  echo "orbflip from the package with a wrong option: exit code $rc, expected 1 and the usage:" >&2
  cat "$root/out" >&2
  exit 1
fi
echo "package checked: $(printf '%s\n' "$listing" | grep -c -v '/$') files; orbflip from it shows its usage"

# lintian, as a user (it advises against root). Errors and warnings fail;
# a tree built with Debian's flags must also show every hardening feature.
if command -v lintian >/dev/null; then
  cp "$deb" "$root/pkg.deb"
  chmod 0755 "$root"
  chmod 0644 "$root/pkg.deb"
  as=""
  [ "$(id -u)" -eq 0 ] && as="setpriv --reuid=nobody --regid=nogroup --clear-groups"
  set +e
  HOME=/tmp $as lintian --display-info --fail-on error,warning "$root/pkg.deb" >"$root/lintian" 2>&1
  rc=$?
  set -e
  if [ $rc -ne 0 ]; then
    grep -E "^[EW]:" "$root/lintian" >&2 || cat "$root/lintian" >&2
    echo "lintian reports errors or warnings" >&2
    exit 1
  fi
  if grep -q "^KR_DEBIAN_FLAGS:BOOL=ON" "$BUILD/CMakeCache.txt" && grep -E "^I: .* hardening-" "$root/lintian" >&2; then
    echo "built with Debian's flags, yet hardening is missing" >&2
    exit 1
  fi
  echo "lintian: no error, no warning"
else
  echo "lintian is not installed: not run"
fi

# The systemd example is sandboxed: exposure below 5.
unit=docs/recipes/door-server/kestrune-orbflip@.service
if command -v systemd-analyze >/dev/null && systemd-analyze security --help 2>/dev/null | grep -q -- --offline; then
  exposure=$(systemd-analyze security --offline=yes "$unit" 2>/dev/null | sed -n 's/.*Overall exposure level for [^:]*: \([0-9.]*\).*/\1/p')
  if [ -z "$exposure" ] || ! awk -v e="$exposure" 'BEGIN { exit !(e < 5) }'; then
    echo "$unit: exposure ${exposure:-unknown}, not below 5" >&2
    exit 1
  fi
  echo "$unit: exposure $exposure (systemd-analyze security)"
fi

if [ "${KR_FRESH_ROOT:-yes}" != no ]; then
  scripts/check-fresh-root.sh "$deb"
fi
