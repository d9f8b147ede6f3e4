#!/bin/sh
# Door command for a BBS that runs native doors on a pseudo-terminal and
# writes door.sys into the node's directory:   orbflip.sh NODE_DIRECTORY
# door.sys line 1 says COM1:, and COM1 without a KRPC_COM1 setting is
# standard input and output, the pseudo-terminal. That terminal is the
# caller's, so the sysop sees no screen here unless KRPC_CONSOLE names one.
DOORS=${KESTRUNE_DOORS:-/srv/bbs/doors}   # laid out by kestrune-doordir
cd "$DOORS" || exit 1
exec ./orbflip -p"$1"
