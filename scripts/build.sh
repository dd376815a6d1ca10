#!/usr/bin/env bash
# Configures (once) and builds vantel, vantel-sim and the tests into build/.
# Optimised as a release is, with line tables only for debug information
# (backtraces and debuggers still name file and line): full variable
# information makes a build from scratch about half again as long.
set -euo pipefail
root=$(cd "$(dirname "$0")/.." && pwd)
build="${VANTEL_BUILD_DIR:-$root/build}"
if [ ! -f "$build/build.ninja" ]; then
  cmake -S "$root" -B "$build" -G Ninja -DCMAKE_BUILD_TYPE="${VANTEL_BUILD_TYPE:-RelWithDebInfo}" \
    -DCMAKE_CXX_FLAGS_RELWITHDEBINFO="-O2 -g1 -DNDEBUG" "$@"
fi
ninja -C "$build" ${NINJA_JOBS:+-j "$NINJA_JOBS"}
