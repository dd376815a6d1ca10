#!/usr/bin/env bash
# Wall time of `group show storage-efficiency` on 1,000 nodes with 8 VDisks
# each when every page takes --latency-ms 20, against the latency bound:
# ceil(1000 / 128) rounds of 128 hosts, each host's 8 pages one after
# another, 20 ms each. Prints the best time and its ratio to the bound
# (the target is 1.25 or less). A second line gives the time and peak
# memory of `group show usage-by-tablets` on the same cluster.
# Usage: bench/storage_efficiency.sh [BUILD_DIR] [RUNS]
# NODES and VDISKS_PER_NODE (default 1000 and 8) choose another shape.
set -euo pipefail
root=$(cd "$(dirname "$0")/.." && pwd)
build="${1:-$root/build}"
runs="${2:-3}"
nodes=${NODES:-1000}
vdisks_per_node=${VDISKS_PER_NODE:-8}
latency_ms=${LATENCY_MS:-20}  # LATENCY_MS=0 shows the cost without waiting
workers=128

. "$root/scripts/sim_start.sh"
sim_workspace

# One PDisk per node; 1,000 block-4-2 groups of 8 VDisks spread evenly.
start_sim "$build" "$work" 300 \
  --nodes "$nodes" --dcs 1 --racks-per-dc 10 --pdisks-per-node 1 --pdisk-types SSD \
  --pool eff:block-4-2:$((nodes * vdisks_per_node / 8)):SSD:1 --static-groups 0 --latency-ms "$latency_ms"

# One run: prints "<milliseconds> <peak KiB>".
measure() {
  local stats="$work/stats" start end
  start=$(date +%s%N)
  /usr/bin/time -f '%M' -o "$stats" \
    "$build/vantel" -e 127.0.0.1 --grpc-port "$grpc" --mon-port "$mon" "$@" >"$work/out" 2>"$work/err"
  end=$(date +%s%N)
  if [[ -s "$work/err" ]]; then
    echo "unexpected standard error:" >&2
    head -5 "$work/err" >&2
  fi
  echo "$(( (end - start) / 1000000 )) $(cat "$stats")"
}

best() {
  local best="" peak=0 t m
  for ((r = 0; r < runs; r++)); do
    read -r t m < <(measure "$@")
    if [[ -z "$best" ]] || (( t < best )); then best=$t; fi
    (( m > peak )) && peak=$m
  done
  echo "$best $peak"
}

bound_ms=$(( (nodes + workers - 1) / workers * vdisks_per_node * latency_ms ))
read -r t m < <(best group show storage-efficiency --format json)
echo "cluster: $nodes nodes x $vdisks_per_node VDisks, latency $latency_ms ms; best of $runs"
awk -v t="$t" -v b="$bound_ms" -v m="$m" 'BEGIN {
  printf "storage-efficiency: %d ms, latency bound %d ms, ratio %.3f, peak %d MiB\n", t, b, t / b, m / 1024 }'
read -r t m < <(best group show usage-by-tablets --format json)
awk -v t="$t" -v m="$m" 'BEGIN { printf "usage-by-tablets:   %d ms, peak %d MiB\n", t, m / 1024 }'
