#!/bin/sh
# Runs every fuzz target of a build on its seeds (tests/fuzz/seeds/NAME)
# for a bounded time each, and prints each target's executions per second.
#   scripts/fuzz.sh [BUILD_DIR] [SECONDS_PER_TARGET]
# A target that finds a fault ends with the sanitizers' report and a
# non-zero code, and so does this script.
set -e
cd "$(dirname "$0")/.."
build=${1:-build-asan}
seconds=${2:-2}
found=0
for target in "$build"/fuzz/fuzz_*; do
  [ -x "$target" ] || continue
  name=$(basename "$target" | sed 's/^fuzz_//')
  seeds=tests/fuzz/seeds/$name
  # libFuzzer writes new inputs into its first folder: give it a copy.
  work=$(mktemp -d)
  cp "$seeds"/* "$work"/ 2>/dev/null || true
  "$target" -max_total_time="$seconds" "$work" 2>"$work.log" | tail -1 || {
    cat "$work.log"
    rm -rf "$work" "$work.log"
    exit 1
  }
  grep -h "^#[0-9]*.*DONE" "$work.log" | sed "s|^|fuzz_$name: |" || true
  rm -rf "$work" "$work.log"
  found=$((found + 1))
done
[ "$found" -gt 0 ] || { echo "no fuzz targets in $build/fuzz" >&2; exit 1; }
