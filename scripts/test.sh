#!/bin/sh
# Builds everything and runs every test. Usage: scripts/test.sh [build-dir] [extra cmake args...]
set -e
cd "$(dirname "$0")/.."
scripts/install-deps.sh
BUILD="${1:-build}"
[ $# -gt 0 ] && shift
# Warnings are errors here, as in CI.
cmake -S . -B "$BUILD" -DCMAKE_BUILD_TYPE=RelWithDebInfo -DKR_WERROR=ON "$@"
cmake --build "$BUILD" -j"$(nproc)"
ctest --test-dir "$BUILD" --output-on-failure -j"$(nproc)" --timeout 300
