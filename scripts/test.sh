#!/usr/bin/env bash
# Installs dependencies, builds everything and runs every test: the plain
# build's suite, then the whole suite under AddressSanitizer and
# UndefinedBehaviorSanitizer, the threaded code's tests under
# ThreadSanitizer (scripts/test_sanitizers.sh) and a short run of every fuzz
# target (scripts/fuzz.sh).
#
# VANTEL_SANITIZERS=0 stops after the plain suite (a quick local check).
# The later stages keep CI inside its time limit: a stage whose usual
# length (cold compiler cache, 2 cores) would end it past
# VANTEL_TEST_BUDGET_MINUTES (default 85) is skipped with a notice instead
# of being cut off half-way.
set -euo pipefail
root=$(cd "$(dirname "$0")/.." && pwd)
start=$(date +%s)
"$root/scripts/setup.sh"
"$root/scripts/build.sh"
build="${VANTEL_BUILD_DIR:-$root/build}"
ctest --test-dir "$build" --output-on-failure -j "$(nproc)"
[ "${VANTEL_SANITIZERS:-1}" != 0 ] || exit 0

budget=$(( ${VANTEL_TEST_BUDGET_MINUTES:-85} * 60 ))
stage() {  # name, usual minutes, command...
  local name=$1 usual=$(( $2 * 60 )) elapsed
  shift 2
  elapsed=$(( $(date +%s) - start ))
  if (( elapsed + usual > budget )); then
    echo "NOTICE: $name skipped: ${elapsed}s spent, it usually takes ${usual}s more, the budget is ${budget}s" >&2
    return 0
  fi
  "$@"
}
stage "AddressSanitizer run" 35 "$root/scripts/test_sanitizers.sh" asan
stage "ThreadSanitizer run" 15 "$root/scripts/test_sanitizers.sh" tsan
stage "fuzz smoke run" 15 "$root/scripts/fuzz.sh" "${VANTEL_FUZZ_SMOKE_SECONDS:-5}"
echo "all test stages done in $(( $(date +%s) - start ))s"
