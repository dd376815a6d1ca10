#!/usr/bin/env bash
# Installs dependencies, builds everything and runs every test; ends with CTest's summary.
# VANTEL_SANITIZERS=1 then also runs the sanitizer builds (scripts/test_sanitizers.sh) and a
# short run of every fuzz target (scripts/fuzz.sh).
set -euo pipefail
root=$(cd "$(dirname "$0")/.." && pwd)
"$root/scripts/setup.sh"
"$root/scripts/build.sh"
build="${VANTEL_BUILD_DIR:-$root/build}"
ctest --test-dir "$build" --output-on-failure -j "$(nproc)"
if [ -n "${VANTEL_SANITIZERS:-}" ]; then
  "$root/scripts/test_sanitizers.sh"
  "$root/scripts/fuzz.sh" "${VANTEL_FUZZ_SMOKE_SECONDS:-5}"
fi
