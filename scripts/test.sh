#!/bin/sh
# Builds everything and runs every test.
# Usage: [JOBS=n] scripts/test.sh [build-dir] [extra cmake args...]
# JOBS: how many compilers and tests run at once (default: the processors).
set -e
cd "$(dirname "$0")/.."
JOBS="${JOBS:-$(nproc)}"
case "$JOBS" in
  ''|*[!0-9]*|0) echo "JOBS must be a positive number, not \"$JOBS\"" >&2; exit 2 ;;
esac
scripts/install-deps.sh
BUILD="${1:-build}"
[ $# -gt 0 ] && shift
# Warnings are errors here, as in CI.
cmake -S . -B "$BUILD" -DCMAKE_BUILD_TYPE=RelWithDebInfo -DKR_WERROR=ON "$@"
cmake --build "$BUILD" -j"$JOBS"
ctest --test-dir "$BUILD" --output-on-failure -j"$JOBS" --timeout 300
