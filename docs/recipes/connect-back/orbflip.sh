#!/bin/sh
# Door command for a BBS that listens on a port of its own and relays what
# the door sends there to the caller:   orbflip.sh NODE_DIRECTORY PORT
# COM1 (door.sys line 1) connects back to 127.0.0.1:PORT; the bytes are the
# door's own, no telnet (the BBS speaks telnet to the caller).
DOORS=${KESTRUNE_DOORS:-/srv/bbs/doors}   # laid out by kestrune-doordir
export KRPC_COM1="connect:127.0.0.1:$2"
cd "$DOORS" || exit 1
exec ./orbflip -p"$1"
