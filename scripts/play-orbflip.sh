#!/bin/sh
# Builds orbflip (only it) and plays it in local mode on this terminal.
set -e
cd "$(dirname "$0")/.."
scripts/install-deps.sh
cmake -S . -B build -DCMAKE_BUILD_TYPE=RelWithDebInfo >/dev/null
cmake --build build -j"$(nproc)" --target orbflip
# A user name and no port: local mode. The high-score file ORBFLIP.HSC is
# kept beside the program, in build/bin.
exec build/bin/orbflip Sysop
