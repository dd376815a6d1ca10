#!/usr/bin/env bash
# Builds the libFuzzer targets of fuzz/ with clang into build-fuzz/ and runs
# each for a bounded time, starting from the seed corpus kept in
# fuzz/corpus/<target>/. What a run adds to the corpus stays in
# build-fuzz/corpus/; a crashing input is written to build-fuzz/artifacts/.
#
# Usage: scripts/fuzz.sh [SECONDS_PER_TARGET] [TARGET...]
#   SECONDS_PER_TARGET defaults to 60; CI runs each target for a few seconds.
#   TARGET names a fuzz target (fuzz_arg_parser, ...); all when none is named.
# Ends with status 1 when any target found a failure.
set -euo pipefail
root=$(cd "$(dirname "$0")/.." && pwd)
build="${VANTEL_FUZZ_BUILD_DIR:-$root/build-fuzz}"
seconds="${1:-60}"
shift || true

targets=("$@")
if [ ${#targets[@]} -eq 0 ]; then
  for src in "$root"/fuzz/fuzz_*.cpp; do
    targets+=("$(basename "$src" .cpp)")
  done
fi

# File by file, unlike the other builds: every source of the libraries is
# then also compiled on its own, which a header it forgot to include would
# break.
if [ ! -f "$build/build.ninja" ]; then
  CC=clang CXX=clang++ cmake -S "$root" -B "$build" -G Ninja -DCMAKE_BUILD_TYPE=None -DCMAKE_CXX_FLAGS="-O1 -g1" \
    -DVANTEL_FUZZ=ON -DVANTEL_BUILD_TESTS=OFF -DVANTEL_BUILD_BENCH=OFF -DVANTEL_UNITY_BUILD=OFF >/dev/null
fi
ninja -C "$build" ${NINJA_JOBS:+-j "$NINJA_JOBS"} "${targets[@]}"

# File options of the parser target create files in the current directory.
scratch=$(mktemp -d)
trap 'rm -rf "$scratch"' EXIT

failed=()
for target in "${targets[@]}"; do
  corpus="$build/corpus/$target"
  artifacts="$build/artifacts/$target"
  mkdir -p "$corpus" "$artifacts"
  seeds=()
  [ -d "$root/fuzz/corpus/$target" ] && seeds=("$root/fuzz/corpus/$target")
  log="$build/$target.log"
  if (cd "$scratch" && ASAN_OPTIONS="detect_leaks=1:abort_on_error=1" \
        "$build/$target" -max_total_time="$seconds" -timeout=10 -rss_limit_mb=2048 \
        -artifact_prefix="$artifacts/" -print_final_stats=1 "$corpus" "${seeds[@]}" >"$log" 2>&1); then
    runs=$(sed -n 's/^stat::number_of_executed_units: *//p' "$log" | tail -1)
    echo "$target: clean, ${runs:-?} executions in ${seconds}s"
  else
    echo "$target: FAILED (see $log and $artifacts)"
    tail -40 "$log"
    failed+=("$target")
  fi
done

[ ${#failed[@]} -eq 0 ] || { echo "fuzz failures: ${failed[*]}"; exit 1; }
