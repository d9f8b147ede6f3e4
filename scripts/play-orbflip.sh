#!/bin/sh
# Builds orbflip and plays it in local mode on this terminal.
set -e
cd "$(dirname "$0")/.."
scripts/install-deps.sh
cmake -S . -B build -DCMAKE_BUILD_TYPE=RelWithDebInfo >/dev/null
cmake --build build -j"$(nproc)"
if [ ! -x build/bin/orbflip ]; then
  echo "orbflip is not built yet" >&2
  exit 1
fi
# A user name and no port: local mode.
exec build/bin/orbflip Sysop
