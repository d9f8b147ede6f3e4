#!/bin/sh
# Writes a Kestrune installation disk into a directory: INSTALL.DAT, the
# installer itself and self-extracting archives (small shell programs that
# unpack a tar stream into their current directory).
#
#   tools/make-install-disk.sh OUT BINDIR TOOLDIR [GAME ...]
#
# OUT      the disk directory to write (emptied first)
# BINDIR   where install and the games were built (build/bin)
# TOOLDIR  where the sysop tools were built (build/tools)
# GAME     the games to put on the disk (orbflip gridbane tilewick)
#
# The programs go on the disk stripped, as a Debian package has them (with
# $STRIP, by default strip): a sysop's BBS needs no debugging information.
set -eu

out=$1 bin=$2 tooldir=$3
shift 3
here=$(cd "$(dirname "$0")" && pwd)
stage=$(mktemp -d)
trap 'rm -rf "$stage"' EXIT

rm -rf "$out"
mkdir -p "$out"

# program FROM TO: the program FROM, stripped, as TO.
program() {
  install -m 0755 "$1" "$2"
  "${STRIP:-strip}" --remove-section=.comment --remove-section=.note "$2"
}

# archive NAME DIR: OUT/NAME unpacks the files of DIR where it is run.
archive() {
  {
    printf '%s\n' '#!/bin/sh' \
      "# Kestrune installation archive $1: unpacks its files into the" \
      '# current directory. Needs only sh, tail and tar.' \
      'tail -n +6 "$0" | tar -xmof - || exit 1' \
      'exit 0'
    (cd "$2" && tar -cf - --owner=0 --group=0 --numeric-owner --mtime=@0 --sort=name -- *)
  } > "$out/$1"
  chmod 0755 "$out/$1"
}

describe() {
  case $1 in
    orbflip) echo "Reversi against the computer, three skill levels" ;;
    gridbane) echo "Minesweeper, three grid sizes" ;;
    tilewick) echo "a sliding-tile puzzle (RIPscrip callers only)" ;;
  esac
}

# The program files: the games and the default RIP style.
mkdir -p "$stage/progs"
for g in "$@"; do program "$bin/$g" "$stage/progs/$g"; done
install -m 0644 "$here/disk/RIPSTYLE.BAK" "$stage/progs/RIPSTYLE.BAK"
archive programs.run "$stage/progs"

# The menu: the doors in the order they are listed.
mkdir -p "$stage/menu"
{
  echo "Kestrune BBS - Door Games"
  echo ""
  i=1
  for g in "$@"; do
    printf '  %d. %-9s %s\n' "$i" "$g" "$(describe "$g")"
    i=$((i + 1))
  done
  echo ""
  echo "  Q. Back to the main menu"
} > "$stage/menu/STARTUP.MNU"
archive menus.run "$stage/menu"

# The READ.ME.
mkdir -p "$stage/text"
{
  echo "Kestrune BBS door games - READ.ME"
  echo "================================="
  echo ""
  echo "This installation holds the door games"
  for g in "$@"; do echo "  $g - $(describe "$g")"; done
  echo "in the BBS home directory (the one you chose as destination), together"
  echo "with the BBS data files (CONFIG.KR2, USER.KR2 and the others), the menu"
  echo "MENU/STARTUP.MNU and this file in TEXT/."
  echo ""
  echo "Starting a door from a Linux BBS"
  echo "--------------------------------"
  echo "Run the game in the BBS home directory; it then reads CONFIG.KR2 and"
  echo "USER.KR2 from there (or set KRBBS to that directory):"
  echo ""
  for g in "$@"; do echo "  cd /path/to/bbs && ./$g"; done
  echo ""
  echo "From another BBS, point the game at its DOOR.SYS or PCBOARD.SYS:"
  echo ""
  for g in "$@"; do echo "  ./$g -p/path/to/node/dir"; done
  echo ""
  echo "or give the caller on the command line, for example"
  echo ""
  echo "  KRPC_COM1=fd:3,telnet ./${1:-orbflip} -c1 -s38400 -t30 \"John Smith\""
  echo ""
  echo "A user name alone starts a game in local mode on this terminal. Each"
  echo "game keeps its high scores next to itself (ORBFLIP.HSC, GBANE.HSC,"
  echo "TWICK.HSC); the optional utility krscores lists and resets them. The"
  echo "optional DROPFILE.TXT explains every drop file and line setting."
} > "$stage/text/READ.ME"
archive text.run "$stage/text"

# The optional utilities.
mkdir -p "$stage/scores" "$stage/dropdoc"
program "$tooldir/krscores" "$stage/scores/krscores"
archive scores.run "$stage/scores"
install -m 0644 "$here/disk/DROPFILE.TXT" "$stage/dropdoc/DROPFILE.TXT"
archive dropdoc.run "$stage/dropdoc"

# INSTALL.DAT: disk, kind, description, archive, the files it produces.
{
  printf '1\r\n1\r\nKestrune Door Games\r\nprograms.run\r\n'
  for g in "$@"; do printf '%s\r\n' "$(echo "$g" | tr a-z A-Z)"; done
  printf 'RIPSTYLE.BAK\r\n\r\n'
  printf '1\r\n2\r\nMenu Files\r\nmenus.run\r\nSTARTUP.MNU\r\n\r\n'
  printf '1\r\n3\r\nText Files\r\ntext.run\r\nREAD.ME\r\n\r\n'
  printf '1\r\n9\r\nHigh Score Lister and Reset\r\nscores.run\r\nKRSCORES\r\n\r\n'
  printf '1\r\n9\r\nDrop File Documentation\r\ndropdoc.run\r\nDROPFILE.TXT\r\n'
} > "$out/INSTALL.DAT"

program "$bin/install" "$out/install"
