#!/bin/sh
# Door command for a BBS that hands the caller's telnet socket to the door
# as an inherited descriptor:   orbflip.sh NODE_DIRECTORY [DESCRIPTOR]
# The BBS writes door.sys (COM1:) into the node's directory; COM1 is the
# socket, speaking telnet. Add ,utf8 for callers on UTF-8 terminals.
DOORS=${KESTRUNE_DOORS:-/srv/bbs/doors}   # laid out by kestrune-doordir
export KRPC_COM1="fd:${2:-3},telnet"
cd "$DOORS" || exit 1
exec ./orbflip -p"$1"
