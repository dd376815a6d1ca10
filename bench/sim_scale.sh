#!/usr/bin/env bash
# vantel-sim on 10,000 nodes x 10 PDisks with a pool filling 10 slots of
# each (1,000,000 VSlots, 100 VDisks a node):
#   ready  wall time from start to its ready line (goal: 30 s), and its
#          peak memory then
#   batch  wall time of one merged viewer/json/vdiskinfo answer for 128
#          nodes (12,800 VDisks), median of the runs after the first, which
#          is shown apart: it also indexes the cluster (goal: 100 ms)
# Prints "ready <ms> <peak MiB>", "batch <median ms> <first ms> <bytes>".
# Usage: bench/sim_scale.sh [BUILD_DIR] [RUNS]
set -euo pipefail
root=$(cd "$(dirname "$0")/.." && pwd)
build="${1:-$root/build}"
runs="${2:-5}"

. "$root/scripts/sim_start.sh"
sim_workspace

start=$(date +%s%N)
start_sim "$build" "$work" 300 \
  --nodes 10000 --dcs 3 --racks-per-dc 10 --pdisks-per-node 10 --pdisk-types NVME \
  --pool "big:block-4-2:125000:NVME:1" --static-groups 0
end=$(date +%s%N)
peak=$(awk '/^VmHWM/ { print int($2 / 1024) }' "/proc/$sim_pid/status")
echo "ready $(( (end - start) / 1000000 )) $peak"

python3 - "$mon" "$runs" <<'PY'
import statistics, sys, time, urllib.request
mon, runs = sys.argv[1], int(sys.argv[2])
nodes = ",".join(str(n) for n in range(1, 129))
url = f"http://127.0.0.1:{mon}/viewer/json/vdiskinfo?node_id={nodes}&merge=0&enums=1"
times, size = [], 0
for _ in range(runs + 1):
    start = time.perf_counter()
    with urllib.request.urlopen(url, timeout=60) as answer:
        size = len(answer.read())
    times.append((time.perf_counter() - start) * 1000)
print(f"batch {statistics.median(times[1:]):.0f} {times[0]:.0f} {size}")
PY
