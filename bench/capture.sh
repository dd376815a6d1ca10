#!/usr/bin/env bash
# Cost of `vantel-sim capture` of the big simulated cluster (100,000 PDisks,
# 1,000,000 VSlots, 100 nodes), without VDisk pages, beside what it has to
# read: `vantel cluster list` (the same base configuration) and the four
# viewer batches (sysinfo, pdiskinfo, vdiskinfo, tabletinfo) of every node.
# Then how long vantel-sim takes to load the scenario file it wrote.
# Targets: capture <= 3 x (cluster list + batches); load <= 30 s.
# The viewer report of 1,000,000 VSlots takes the simulator longer to build
# than the default --http-timeout of 5 s allows, hence --http-timeout 300.
# Usage: bench/capture.sh [BUILD_DIR]
set -euo pipefail
root=$(cd "$(dirname "$0")/.." && pwd)
build="${1:-$root/build}"
. "$root/scripts/sim_start.sh"
sim_workspace

now_ms() { echo $(( $(date +%s%N) / 1000000 )); }

# 100 nodes with 1,000 PDisks each; 125,000 block-4-2 groups of 8 VDisks.
start_sim "$build" "$work" 600 \
  --nodes 100 --dcs 3 --racks-per-dc 10 --pdisks-per-node 1000 --pdisk-types NVME \
  --pool big:block-4-2:125000:NVME:1 --static-groups 0
echo "cluster: 100,000 PDisks, 1,000,000 VSlots, 100 nodes (vantel-sim grpc=$grpc mon=$mon)"

start=$(now_ms)
"$build/vantel" -e 127.0.0.1 --grpc-port "$grpc" --mon-port "$mon" cluster list >/dev/null
list_ms=$(( $(now_ms) - start ))

nodes=$(seq -s, 1 100)
start=$(now_ms)
for entity in sysinfo pdiskinfo vdiskinfo tabletinfo; do
  curl -sf -o /dev/null "http://127.0.0.1:$mon/viewer/json/$entity?enums=1&merge=0&node_id=${nodes//,/%2C}"
done
batches_ms=$(( $(now_ms) - start ))

start=$(now_ms)
/usr/bin/time -f '%M' -o "$work/capture.mem" \
  "$build/vantel-sim" capture -e "127.0.0.1:$mon" --grpc-port "$grpc" --http-timeout 300 \
    --output "$work/copy.json" --quiet
capture_ms=$(( $(now_ms) - start ))
kill "$sim_pid"; wait "$sim_pid" 2>/dev/null || true; sim_pid=""

start=$(now_ms)
start_sim "$build" "$work" 600 --scenario "$work/copy.json"
load_ms=$(( $(now_ms) - start ))

printf 'cluster list            %8d ms\n' "$list_ms"
printf 'viewer batches (4)      %8d ms\n' "$batches_ms"
printf 'capture                 %8d ms  peak %d MiB  x%s of cluster list + batches\n' "$capture_ms" \
  "$(( $(cat "$work/capture.mem") / 1024 ))" \
  "$(awk -v a="$capture_ms" -v b="$((list_ms + batches_ms))" 'BEGIN { printf "%.2f", a / b }')"
printf 'scenario file           %8d MiB\n' "$(( $(stat -c %s "$work/copy.json") / 1048576 ))"
printf 'load of the scenario    %8d ms\n' "$load_ms"
