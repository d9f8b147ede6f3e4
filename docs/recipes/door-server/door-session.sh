#!/bin/sh
# One caller of door-server.sh, on standard input and output: a telnet
# connection. There is no drop file, so the command line names the caller
# and the port; the sysop sees one line per caller on the server's standard
# error.
DOORS=${KESTRUNE_DOORS:-/srv/bbs/doors}   # laid out by kestrune-doordir
export KRPC_COM1=stdio,telnet             # add ,utf8 for UTF-8 terminals
export KRPC_CONSOLE=none
cd "$DOORS" || exit 1
./orbflip -c1 -s38400 -t30 Guest
code=$?
echo "door-server: caller ${SOCAT_PEERADDR:-?}:${SOCAT_PEERPORT:-?} left orbflip, exit code $code" >&2
exit $code
