#!/bin/sh
# Builds everything and runs every test.
# Usage: [JOBS=n] [TEST_JOBS=n] scripts/test.sh [build-dir] [extra cmake args...]
# JOBS: how many compilers run at once (default: the processors); TEST_JOBS:
# how many tests (default JOBS; many tests mostly wait for a process).
set -e
cd "$(dirname "$0")/.."
JOBS="${JOBS:-$(nproc)}"
TEST_JOBS="${TEST_JOBS:-$JOBS}"
for n in "$JOBS" "$TEST_JOBS"; do
  case "$n" in
    ''|*[!0-9]*|0) echo "JOBS and TEST_JOBS must be positive numbers, not \"$n\"" >&2; exit 2 ;;
  esac
done
scripts/install-deps.sh
BUILD="${1:-build}"
[ $# -gt 0 ] && shift
# Warnings are errors here, as in CI.
cmake -S . -B "$BUILD" -DCMAKE_BUILD_TYPE=RelWithDebInfo -DKR_WERROR=ON "$@"
cmake --build "$BUILD" -j"$JOBS"
ctest --test-dir "$BUILD" --output-on-failure -j"$TEST_JOBS" --timeout 300
