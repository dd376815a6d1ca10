#!/usr/bin/env bash
# Start-up cost of vantel: `vantel --help` against /bin/true, averaged over many runs.
# Usage: bench/startup.sh [BUILD_DIR] [RUNS]
set -euo pipefail
root=$(cd "$(dirname "$0")/.." && pwd)
build="${1:-$root/build}"
runs="${2:-200}"

time_runs() {
  local start end
  start=$(date +%s%N)
  for ((i = 0; i < runs; i++)); do "$@" >/dev/null 2>&1 || true; done
  end=$(date +%s%N)
  echo $(( (end - start) / runs / 1000 ))
}

base=$(time_runs /bin/true)
help=$(time_runs "$build/vantel" --help)
libs=$(ldd "$build/vantel" 2>/dev/null | wc -l)
echo "runs: $runs"
echo "/bin/true:     ${base} us per run"
echo "vantel --help: ${help} us per run"
echo "overhead:      $((help - base)) us per run; shared libraries loaded: ${libs}"
