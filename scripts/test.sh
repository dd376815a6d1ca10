#!/usr/bin/env bash
# Installs dependencies, builds everything and runs every test; then the
# sanitizer builds (scripts/test_sanitizers.sh) and a short run of every fuzz
# target (scripts/fuzz.sh). VANTEL_QUICK=1 stops after the plain suite.
set -euo pipefail
root=$(cd "$(dirname "$0")/.." && pwd)
"$root/scripts/setup.sh"
"$root/scripts/build.sh"
build="${VANTEL_BUILD_DIR:-$root/build}"
ctest --test-dir "$build" --output-on-failure -j "$(nproc)"
if [ -z "${VANTEL_QUICK:-}" ]; then
  "$root/scripts/test_sanitizers.sh"
  "$root/scripts/fuzz.sh" "${VANTEL_FUZZ_SMOKE_SECONDS:-5}"
fi
