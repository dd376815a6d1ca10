#!/usr/bin/env bash
# Configures (once) and builds vantel, vantel-sim and the tests into build/.
set -euo pipefail
root=$(cd "$(dirname "$0")/.." && pwd)
build="${VANTEL_BUILD_DIR:-$root/build}"
if [ ! -f "$build/build.ninja" ]; then
  cmake -S "$root" -B "$build" -G Ninja -DCMAKE_BUILD_TYPE="${VANTEL_BUILD_TYPE:-RelWithDebInfo}" "$@"
fi
ninja -C "$build" ${NINJA_JOBS:+-j "$NINJA_JOBS"}
