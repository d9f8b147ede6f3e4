#!/bin/sh
# Starts a Kestrune door game for one caller of a BBS:
#
#   kestrune-door.sh GAME DOOR_DIRECTORY DROP_FILE_DIRECTORY [PORT]
#
#   GAME                 orbflip, gridbane or tilewick
#   DOOR_DIRECTORY       the door directory kestrune-doordir laid out: the
#                        game, its high-score file and the door log
#                        kestrune.log, shared by all nodes
#   DROP_FILE_DIRECTORY  where the BBS wrote DOOR.SYS (or DOOR32.SYS)
#   PORT                 only for a BBS that listens for the door: the door
#                        connects back to 127.0.0.1:PORT, without telnet (the
#                        BBS speaks telnet to the caller)
#
# Everything comes from the arguments: some BBSes start a door with an empty
# environment. Without PORT the caller's line is the one the drop file names
# (COM1: standard input and output) unless KRPC_COM1 names another; a
# KRPC_LOG or KRPC_CONSOLE already set is kept.

me=kestrune-door.sh
log=${KRPC_LOG:-}
unset CDPATH

fail() {
  echo "$me: $*" >&2
  # The BBS may drop standard error; the door log is where the sysop looks.
  [ -n "$log" ] && echo "$(date '+%Y-%m-%d %H:%M:%S' 2>/dev/null) $me: $*" >>"$log" 2>/dev/null
  exit 1
}

: "${PATH:=/usr/bin:/bin}"
export PATH
[ $# -eq 3 ] || [ $# -eq 4 ] || fail "usage: $me GAME DOOR_DIRECTORY DROP_FILE_DIRECTORY [PORT]"
# Both directories as absolute paths, before leaving the BBS's working
# directory; from here on errors go to the door log as well.
doors=$(cd -- "$2" 2>/dev/null && pwd) || fail "no door directory $2"
# The log lives in the door directory unless KRPC_LOG names another file.
[ -z "$log" ] && [ -w "$doors" ] && log=$doors/kestrune.log
game=$1
case $game in
  orbflip | gridbane | tilewick) ;;
  *) fail "\"$game\" is not a door game (orbflip, gridbane or tilewick)" ;;
esac
drop=$(cd -- "$3" 2>/dev/null && pwd) || fail "no drop-file directory $3"
[ -x "$doors/$game" ] || fail "no $game in $doors (kestrune-doordir $doors lays one out)"
if [ $# -eq 4 ]; then
  port=$4
  case $port in
    '' | *[!0-9]*) fail "port \"$port\" is not a number from 1 to 65535" ;;
  esac
  if [ ${#port} -gt 5 ] || [ "$port" -lt 1 ] || [ "$port" -gt 65535 ]; then
    fail "port \"$port\" is not a number from 1 to 65535"
  fi
  KRPC_COM1=connect:127.0.0.1:$port
  # The door's own terminal is nobody's here.
  : "${KRPC_CONSOLE:=none}"
  export KRPC_COM1 KRPC_CONSOLE
fi
if [ -n "$log" ]; then
  KRPC_LOG=$log
  export KRPC_LOG
fi
cd -- "$doors" || fail "cannot enter $doors"
exec "./$game" "-p$drop"
