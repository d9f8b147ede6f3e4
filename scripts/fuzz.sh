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
  if ! "$target" -max_total_time="$seconds" "$work" >"$work.out" 2>"$work.log"; then
    cat "$work.out" "$work.log"
    echo "fuzz_$name found a fault" >&2
    rm -rf "$work" "$work.out" "$work.log"
    exit 1
  fi
  # The driver's summary, or libFuzzer's last line.
  if [ -s "$work.out" ]; then tail -n 1 "$work.out"; fi
  grep -h "DONE" "$work.log" | sed "s|^|fuzz_$name: |" || true
  rm -rf "$work" "$work.out" "$work.log"
  found=$((found + 1))
done
[ "$found" -gt 0 ] || { echo "no fuzz targets in $build/fuzz" >&2; exit 1; }
