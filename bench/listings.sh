#!/usr/bin/env bash
# Cost of the inventory listings on a big simulated cluster (100,000 PDisks,
# 1,000,000 VSlots): wall time and peak memory of `vdisk list -A --format
# json` and `pdisk list`, beside `cluster list`, which reads the same
# snapshot but prints one row, so the ratio shows what building and
# rendering the rows cost.
# Usage: bench/listings.sh [BUILD_DIR] [RUNS]
set -euo pipefail
root=$(cd "$(dirname "$0")/.." && pwd)
build="${1:-$root/build}"
runs="${2:-3}"
. "$root/scripts/sim_start.sh"
sim_workspace

# 100 nodes with 1,000 PDisks each; 125,000 block-4-2 groups of 8 VDisks.
start_sim "$build" "$work" 600 \
  --nodes 100 --dcs 3 --racks-per-dc 10 --pdisks-per-node 1000 --pdisk-types NVME \
  --pool big:block-4-2:125000:NVME:1 --static-groups 0

# One run: prints "<seconds> <peak KiB> <stdout bytes>".
measure() {
  local out="$work/out" stats="$work/stats"
  if [[ -x /usr/bin/time ]]; then
    /usr/bin/time -f '%e %M' -o "$stats" \
      "$build/vantel" -e 127.0.0.1 --grpc-port "$grpc" --mon-port "$mon" "$@" >"$out" 2>/dev/null
    echo "$(cat "$stats") $(stat -c %s "$out")"
  else
    local start end
    start=$(date +%s%N)
    "$build/vantel" -e 127.0.0.1 --grpc-port "$grpc" --mon-port "$mon" "$@" >"$out" 2>/dev/null
    end=$(date +%s%N)
    echo "$(( (end - start) / 1000000 ))e-3 0 $(stat -c %s "$out")"
  fi
}

# Best wall time and largest peak memory over the runs.
bench() {
  local best="" peak=0 bytes=0 t m b
  for ((r = 0; r < runs; r++)); do
    read -r t m b < <(measure "$@")
    if [[ -z "$best" ]] || awk -v a="$t" -v b="$best" 'BEGIN { exit !(a < b) }'; then best=$t; fi
    (( m > peak )) && peak=$m
    bytes=$b
  done
  echo "$best $peak $bytes"
}

echo "cluster: 100,000 PDisks, 1,000,000 VSlots (vantel-sim grpc=$grpc mon=$mon); $runs runs each, best time"
read -r base_t base_m base_b < <(bench cluster list)
printf '%-32s %8s s %8s MiB %12s bytes out\n' "cluster list" "$base_t" "$((base_m / 1024))" "$base_b"
for cmd in "pdisk list" "vdisk list -A --format json" "vdisk list"; do
  # shellcheck disable=SC2086
  read -r t m b < <(bench $cmd)
  ratio=$(awk -v a="$t" -v b="$base_t" 'BEGIN { printf "%.1f", (b > 0 ? a / b : 0) }')
  printf '%-32s %8s s %8s MiB %12s bytes out   x%s of cluster list\n' "$cmd" "$t" "$((m / 1024))" "$b" "$ratio"
done
