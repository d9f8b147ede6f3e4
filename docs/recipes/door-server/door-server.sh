#!/bin/sh
# A stand-alone door server for trying the doors: every telnet connection to
# PORT gets its own orbflip, one after another or side by side, all sharing
# the door directory's high-score file:   door-server.sh [PORT]
# socat accepts each caller and starts door-session.sh with the connection
# as its standard input and output.
PORT=${1:-2323}
here=$(cd "$(dirname "$0")" && pwd)
exec socat "TCP-LISTEN:$PORT,bind=127.0.0.1,reuseaddr,fork" "EXEC:$here/door-session.sh,nofork"
