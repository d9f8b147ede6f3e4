#!/bin/sh
# Door command for a BBS that hands the caller's telnet socket to the door
# as an inherited descriptor and writes DOOR32.SYS into the node's
# directory:   orbflip.sh NODE_DIRECTORY
# DOOR32.SYS line 1 (comm type 2, telnet) and line 2 (the descriptor) make
# that socket COM1's line. For callers on UTF-8 terminals name it yourself,
# with the descriptor the BBS passes: KRPC_COM1=fd:3,telnet,utf8.
DOORS=${KESTRUNE_DOORS:-/srv/bbs/doors}   # laid out by kestrune-doordir
cd "$DOORS" || exit 1
exec ./orbflip -p"$1"
