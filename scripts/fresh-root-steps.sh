#!/bin/sh
# What scripts/check-fresh-root.sh does inside the fresh root, as root:
# installs /tmp/kestrune-doors.deb and tries it as a sysop and a player
# would. Prints one line per step; ends with 1 at the first that fails.
set -eu
export PATH=/usr/sbin:/usr/bin:/sbin:/bin TERM=xterm
home=/var/games/kestrune

fail() {
  echo "FAILED: $*"
  exit 1
}
step() { echo "$*"; }

# as USER COMMAND...: COMMAND as USER, with USER's groups.
as() {
  user=$1
  shift
  setpriv --reuid="$user" --regid="$user" --init-groups "$@"
}
# player USER ARGS...: the player of /tmp/game.py as USER on a terminal of
# USER's own; the screens it saw in /tmp/session.
player() {
  user=$1
  shift
  as "$user" python3 /tmp/game.py "$@" >/tmp/session 2>&1
}

dpkg -i /tmp/kestrune-doors.deb >/tmp/dpkg.log 2>&1 || { cat /tmp/dpkg.log; fail "dpkg -i"; }
step "installed with dpkg: $(dpkg-query -W -f '${Package} ${Version}, ${Installed-Size} KiB' kestrune-doors)"

[ "$(stat -c '%U:%G %a' $home)" = "root:games 3775" ] || fail "$home is $(stat -c '%U:%G %a' $home)"
for f in ORBFLIP.HSC GBANE.HSC TWICK.HSC; do
  [ "$(stat -c '%U:%G %a %s' $home/$f)" = "root:games 664 3981" ] || fail "$home/$f is $(stat -c '%U:%G %a %s' $home/$f)"
done
[ "$(readlink /usr/games/orbflip)" = $home/orbflip ] || fail "/usr/games/orbflip leads to $(readlink /usr/games/orbflip)"
step "$home: root:games 3775, ORBFLIP.HSC GBANE.HSC TWICK.HSC root:games 664"

useradd --create-home --groups games alice
useradd --create-home bob

# alice, in the games group: a whole Novice game; her score is kept there.
before=$(md5sum <$home/ORBFLIP.HSC)
player alice play -- /usr/games/orbflip Sysop ||
  { cat /tmp/session; fail "alice's game of orbflip did not end well"; }
KRPC_CONSOLE=none krscores $home/ORBFLIP.HSC >/tmp/scores 2>&1
grep -q "1\. Sysop .* pieces" /tmp/scores || { cat /tmp/session /tmp/scores; fail "alice's score is not in $home/ORBFLIP.HSC"; }
step "alice (games): orbflip Sysop, a whole Novice game ($(grep 'moves played' /tmp/session)), scored in $home/ORBFLIP.HSC:"
grep "1\. Sysop" /tmp/scores
# The file is hers to write: an entry put in, then her krscores empties the
# table, which leaves the file as it was made.
as alice sh -c \
  "printf '\000\005Alice' | dd of=$home/ORBFLIP.HSC bs=1 seek=141 conv=notrunc status=none" ||
  fail "alice cannot write $home/ORBFLIP.HSC"
as alice krscores $home/ORBFLIP.HSC 2>&1 | grep -q "1\. Alice" ||
  fail "krscores does not list alice's entry"
as alice krscores -r 1 $home/ORBFLIP.HSC >/dev/null 2>&1 ||
  fail "alice's krscores cannot empty a table"
[ "$(md5sum <$home/ORBFLIP.HSC)" = "$before" ] || fail "the emptied file differs from the new one"
step "alice (games): wrote $home/ORBFLIP.HSC, and emptied its table with krscores"

# bob, not in the group, is told which file he cannot use.
player bob keys N -- /usr/games/orbflip Sysop || true
grep -q "Error opening .*ORBFLIP.HSC" /tmp/session ||
  { cat /tmp/session; fail "bob's orbflip did not name the file it cannot open"; }
step "bob (not in games): orbflip names the file he may not write"

# root: the same game, and nothing new in /usr.
find /usr -newer /tmp/kestrune-doors.deb -type f >/tmp/usr-before
player root keys N ESC Y SPACE -- /usr/games/orbflip Sysop || { cat /tmp/session; fail "root's orbflip ended with $?"; }
grep -q "Novice High Scores" /tmp/session || { cat /tmp/session; fail "root's orbflip showed no high scores"; }
find /usr -newer /tmp/kestrune-doors.deb -type f >/tmp/usr-after
cmp -s /tmp/usr-before /tmp/usr-after || fail "root's orbflip wrote into /usr: $(diff /tmp/usr-before /tmp/usr-after)"
[ -z "$(find /usr -iname '*.HSC')" ] || fail "a high-score file in /usr: $(find /usr -iname '*.HSC')"
step "root: orbflip Sysop played, nothing written into /usr"

# kestrune-install alone: "Install New System" offers the packaged disk as
# the source directory.
export KRBBS='C:\TMP\NEWBBS'
player root keys A ESC ESC -- /usr/games/kestrune-install || true
unset KRBBS
grep -q 'C:.USR.SHARE.KESTRUNE.DISK.' /tmp/session || { cat /tmp/session; fail "kestrune-install offered another source"; }
step "kestrune-install: the source directory offered is C:\\USR\\SHARE\\KESTRUNE\\DISK\\"

# Installed again (as an upgrade is), the scores and the directory stay;
# scores root's tilewick once kept in /usr/games move in.
printf '\000\005Alice' | dd of=$home/GBANE.HSC bs=1 seek=141 conv=notrunc status=none
kept=$(md5sum <$home/GBANE.HSC)
printf '\000\003Ada' | dd of=$home/TWICK.HSC bs=1 seek=141 conv=notrunc status=none
moved=$(md5sum <$home/TWICK.HSC)
mv $home/TWICK.HSC /usr/games/TWICK.HSC
dpkg -i /tmp/kestrune-doors.deb >/tmp/dpkg.log 2>&1 || { cat /tmp/dpkg.log; fail "dpkg -i again"; }
[ "$(md5sum <$home/GBANE.HSC)" = "$kept" ] || fail "installing again changed GBANE.HSC"
[ "$(stat -c '%U:%G %a' $home)" = "root:games 3775" ] || fail "after installing again $home is $(stat -c '%U:%G %a' $home)"
[ "$(md5sum <$home/TWICK.HSC)" = "$moved" ] && [ ! -e /usr/games/TWICK.HSC ] || fail "/usr/games/TWICK.HSC did not move in"
[ "$(stat -c '%U:%G %a' $home/TWICK.HSC)" = "root:games 664" ] || fail "the moved TWICK.HSC is $(stat -c '%U:%G %a' $home/TWICK.HSC)"
step "installed again: GBANE.HSC and the directory kept; /usr/games/TWICK.HSC moved in"

dpkg -r kestrune-doors >/tmp/dpkg.log 2>&1 || { cat /tmp/dpkg.log; fail "dpkg -r"; }
[ "$(md5sum <$home/GBANE.HSC)" = "$kept" ] || fail "removing lost GBANE.HSC"
[ ! -e /usr/games/orbflip ] && [ ! -e /usr/lib/kestrune ] || fail "removing left programs behind"
step "removed: the programs gone, the scores kept"
dpkg -P kestrune-doors >/tmp/dpkg.log 2>&1 || { cat /tmp/dpkg.log; fail "dpkg -P"; }
[ ! -e $home ] || fail "purging left $home: $(ls -la $home)"
step "purged: $home gone"
