#!/bin/sh
# The Debian package in a fresh Debian root, as a sysop meets it: a minimal
# system made by mmdebstrap (Debian's essential packages, passwd and the
# package's dependencies, python3-pyte for a player that reads the screen,
# from this machine's apt sources), the package
# installed there with dpkg, then:
#   - /var/games/kestrune is root:games, mode 3775, with the three
#     high-score files root:games 0664;
#   - `orbflip Sysop`, a whole game played by a user in the games group on
#     a terminal of its own, keeps its score in /var/games/kestrune, and
#     that user can empty the table with krscores; a user not in the group
#     is told which file the game cannot open;
#   - root's `orbflip Sysop` writes nothing into /usr;
#   - kestrune-install alone takes the packaged disk as its source;
#   - installing again keeps the scores; removing keeps them; purging
#     removes the directory.
# Needs root (chroot, mount namespaces) and mmdebstrap; says so and ends
# with 0 where they are missing.   Usage: scripts/check-fresh-root.sh DEB
set -eu
deb=$(realpath "$1")
if [ "$(id -u)" -ne 0 ] || ! command -v mmdebstrap >/dev/null || ! command -v unshare >/dev/null; then
  echo "fresh root: not checked (needs root and mmdebstrap)"
  exit 0
fi
here=$(cd "$(dirname "$0")" && pwd)
root=$(mktemp -d /tmp/kr-fresh-XXXXXX)
log=$root.log
trap 'rm -rf "$root" "$log"' EXIT
start=$(date +%s)

suite=$(. /etc/os-release && echo "$VERSION_CODENAME")
sources=/etc/apt/sources.list
[ -s /etc/apt/sources.list.d/debian.sources ] && sources=/etc/apt/sources.list.d/debian.sources
deps=$(dpkg-deb -f "$deb" Depends | tr ',' '\n' | sed 's/[(|].*//; s/ //g' | grep . | paste -sd, -)
if ! mmdebstrap --quiet --variant=essential --include="passwd,python3-pyte,$deps" \
    --aptopt='Acquire::Check-Valid-Until "false"' "$suite" "$root" "$sources" >"$log" 2>&1; then
  cat "$log" >&2
  echo "fresh root: mmdebstrap could not make one" >&2
  exit 1
fi
cp "$deb" "$root/tmp/kestrune-doors.deb"
cp "$here/fresh-root-steps.sh" "$root/tmp/steps.sh"
cp "$here/fresh-root-game.py" "$root/tmp/game.py"

# The steps run in the root with its own /proc and pseudo-terminals, in a
# mount namespace of their own: nothing is mounted outside it.
set +e
unshare --mount --pid --fork sh -c '
  root=$1
  mount -t proc proc "$root/proc" &&
  mount -t devpts -o newinstance,ptmxmode=0666,mode=0620 devpts "$root/dev/pts" &&
  mount --bind "$root/dev/pts/ptmx" "$root/dev/ptmx" &&
  exec chroot "$root" /bin/sh /tmp/steps.sh' sh "$root" >"$log" 2>&1
rc=$?
set -e
if [ $rc -ne 0 ]; then
  cat "$log" >&2
  echo "fresh root: a step failed" >&2
  exit 1
fi
sed 's/^/fresh root: /' "$log"
echo "fresh root: checked in $(($(date +%s) - start)) s"
