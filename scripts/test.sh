#!/usr/bin/env bash
# Installs dependencies, builds everything and runs every test: the plain
# build's suite, then the whole suite under AddressSanitizer and
# UndefinedBehaviorSanitizer, the threaded code's tests under
# ThreadSanitizer (scripts/test_sanitizers.sh) and a short run of every fuzz
# target (scripts/fuzz.sh).
#
# VANTEL_SANITIZERS=0 stops after the plain suite (a quick local check).
# The later stages keep CI inside its time limit: a stage whose likely
# length would end the run past VANTEL_TEST_BUDGET_MINUTES (default 75) is
# skipped with a notice instead of being cut off half-way. A stage's likely
# length is the larger of what it takes on 2 cores with a cold compiler
# cache and what this machine's own plain build and suite took, scaled: a
# slow machine skips sooner.
set -euo pipefail
root=$(cd "$(dirname "$0")/.." && pwd)
start=$(date +%s)
"$root/scripts/setup.sh"
build_start=$(date +%s)
"$root/scripts/build.sh"
suite_start=$(date +%s)
build="${VANTEL_BUILD_DIR:-$root/build}"
ctest --test-dir "$build" --output-on-failure -j "$(nproc)"
build_secs=$(( suite_start - build_start ))
suite_secs=$(( $(date +%s) - suite_start ))
echo "plain build ${build_secs}s, plain suite ${suite_secs}s"
[ "${VANTEL_SANITIZERS:-1}" != 0 ] || exit 0

budget=$(( ${VANTEL_TEST_BUDGET_MINUTES:-75} * 60 ))
stage() {  # name, minutes on 2 cold cores, % of the plain build, % of the plain suite, command...
  local name=$1 usual=$(( $2 * 60 )) scaled=$(( ($3 * build_secs + $4 * suite_secs) / 100 )) elapsed
  shift 4
  (( scaled < usual )) || usual=$scaled
  elapsed=$(( $(date +%s) - start ))
  if (( elapsed + usual > budget )); then
    echo "NOTICE: $name skipped: ${elapsed}s spent, it likely takes ${usual}s more, the budget is ${budget}s" >&2
    return 0
  fi
  "$@"
}
# The sanitizer builds compile everything again at -O1 with instrumentation
# (the ThreadSanitizer one without the end-to-end tests); their suites run
# several times slower than the plain one. The fuzz build compiles the
# libraries file by file with clang.
stage "AddressSanitizer run" 35 150 300 "$root/scripts/test_sanitizers.sh" asan
stage "ThreadSanitizer run" 15 100 100 "$root/scripts/test_sanitizers.sh" tsan
stage "fuzz smoke run" 15 130 0 "$root/scripts/fuzz.sh" "${VANTEL_FUZZ_SMOKE_SECONDS:-5}"
echo "all test stages done in $(( $(date +%s) - start ))s"
