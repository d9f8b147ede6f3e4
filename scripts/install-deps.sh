#!/bin/sh
# Installs the Debian packages the build and the tests need (only what is missing).
#   scripts/install-deps.sh [--fuzz]
set -e
PKGS="build-essential cmake pkg-config libgtest-dev libgmock-dev libbenchmark-dev libncurses-dev tmux telnet python3-pyte man-db groff-base file socat"
# scripts/check-package.sh: lintian, and mmdebstrap for a fresh Debian root.
PKGS="$PKGS lintian mmdebstrap"
# With --fuzz also clang and its libFuzzer run-time, for -DKR_LIBFUZZER=ON.
[ "${1:-}" = "--fuzz" ] && PKGS="$PKGS clang libclang-rt-14-dev"
missing=""
for p in $PKGS; do
  dpkg -s "$p" >/dev/null 2>&1 || missing="$missing $p"
done
[ -z "$missing" ] && exit 0
SUDO=""
[ "$(id -u)" -ne 0 ] && SUDO="sudo"
$SUDO apt-get update
$SUDO env DEBIAN_FRONTEND=noninteractive apt-get install -y --no-install-recommends $missing
