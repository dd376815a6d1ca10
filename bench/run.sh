#!/usr/bin/env bash
# One table of the tool's performance figures, each beside its baseline
# measured in the same run, with the ratio and the goal:
#   start-up   `vantel --help` against /bin/true
#   snapshot   `cluster list` against snapshot_floor (the same controller
#              answer parsed onto an arena, nothing else), in CPU time and
#              peak memory
#   listing    `vdisk list -A --format json` against `cluster list`, its
#              output in a file and again in /dev/null
#   simulator  vantel-sim's CPU time answering the snapshot request against
#              the floor's time reading it
#   commands   vdisk list, group check, group add, pool list, group list,
#              vdisk wipe and evict, one dry-run pass of cluster balance,
#              each against `cluster list`, in CPU time and peak memory, on
#              two shapes of as many VSlots: N nodes x 1,000 PDisks and
#              100 N nodes x 10 PDisks
#   reports    `group show storage-efficiency` against its latency bound
#   simulator at scale  vantel-sim's time to ready and one merged answer
#              of 128 nodes on 10,000 nodes (bench/sim_scale.sh); with
#              --big also storage-efficiency on 10,000 nodes
# CPU time (user + system) and peak memory come from the kernel's
# accounting, which a machine busy with other work hardly disturbs; wall
# times are shown for reference. Figures are medians over the runs; a
# figure and its baseline run in turns (bench/measure.py), so that both see
# the machine in the same state.
#
# Usage: bench/run.sh [--big] [--runs N] [--instructions]
#   --big           1,000,000 VSlots: 100 nodes x 1,000 PDisks and 10,000
#                   nodes x 10 PDisks (default: 200,000 VSlots on 20 x 1,000
#                   and 2,000 x 10, which keeps the ratios)
#   --runs N        runs per figure (default 5; start-up takes 40 times more)
#   --instructions  also count instructions under callgrind (slow)
# Builds Release into build-release/ (or $VANTEL_BENCH_BUILD_DIR) first.
set -euo pipefail
root=$(cd "$(dirname "$0")/.." && pwd)
build="${VANTEL_BENCH_BUILD_DIR:-$root/build-release}"
nodes=20
groups=25000
runs=5
count=()
while [[ $# -gt 0 ]]; do
  case "$1" in
    --big) nodes=100 groups=125000 ;;
    --runs) runs=$2; shift ;;
    --instructions) count=(--instructions) ;;
    *) echo "usage: $0 [--big] [--runs N] [--instructions]" >&2; exit 2 ;;
  esac
  shift
done

if [[ ! -f "$build/build.ninja" ]]; then
  cmake -S "$root" -B "$build" -G Ninja -DCMAKE_BUILD_TYPE=Release -DVANTEL_BUILD_TESTS=OFF >/dev/null
fi
ninja -C "$build" ${NINJA_JOBS:+-j "$NINJA_JOBS"} vantel vantel-sim snapshot_floor >&2

. "$root/scripts/sim_start.sh"
sim_workspace

measure() { python3 "$root/bench/measure.py" "$@"; }
ratio() { awk -v a="$1" -v b="$2" 'BEGIN { if (b + 0 > 0) printf "%.2f", a / b; else printf "-" }'; }
# figure value baseline-name baseline-value unit goal
row() {
  printf '%-40s %12s %-22s %12s %-4s x%-6s %s\n' "$1" "$2" "$3" "$4" "$5" "$(ratio "$2" "$4")" "$6"
}

printf '%-40s %12s %-22s %12s %-4s %-7s %s\n' figure value baseline value unit ratio goal

# ---- Start-up ----------------------------------------------------------------
{ read -r true_wall true_cpu _; read -r help_wall help_cpu _; } < <(
  measure --runs $((runs * 40)) -- /bin/true --- "$build/vantel" --help)
row "P1 vantel --help (wall)" "$help_wall" "/bin/true" "$true_wall" ms "<= 4"
row "P1 vantel --help (cpu)" "$help_cpu" "/bin/true" "$true_cpu" ms ""
echo "   shared libraries loaded by vantel: $(ldd "$build/vantel" | wc -l)"

# ---- Snapshot and listings -----------------------------------------------------
start_sim "$build" "$work" 600 \
  --nodes "$nodes" --dcs 3 --racks-per-dc 10 --pdisks-per-node 1000 --pdisk-types NVME \
  --pool "big:block-4-2:$groups:NVME:1" --static-groups 0
vantel=("$build/vantel" -e 127.0.0.1 --grpc-port "$grpc" --mon-port "$mon")

# The simulator's first answer is measured on its own: it also takes from
# the kernel the memory that later answers reuse.
read -r _ _ _ _ _ sim_first < <(measure --runs 1 --server "$sim_pid" -- "$build/snapshot_floor" "127.0.0.1:$grpc")

# The floor, `cluster list` and the listing run in turns; the simulator's
# CPU time is taken around each run of the floor, whose one request it answers.
{
  read -r floor_wall floor_cpu floor_peak _ floor_ir sim_answer
  read -r cl_wall cl_cpu cl_peak _ cl_ir _
  read -r vj_wall vj_cpu vj_peak vj_bytes vj_ir _
  # The same listing without the kernel's cost of storing its output in a
  # file (about 790 bytes a VSlot): what the tool itself spends.
  read -r _ vjn_cpu _
} < <(measure --runs "$runs" "${count[@]}" --server "$sim_pid" -- \
  --stdout="$work/floor" "$build/snapshot_floor" "127.0.0.1:$grpc" --- \
  "${vantel[@]}" cluster list --- \
  --stdout="$work/vdisks.json" "${vantel[@]}" vdisk list -A --format json --- \
  "${vantel[@]}" vdisk list -A --format json)
echo "   cluster: $(cat "$work/floor")"

row "P2 cluster list (cpu)" "$cl_cpu" "snapshot_floor" "$floor_cpu" ms "<= 1.3"
row "P2 cluster list (peak memory)" "$((cl_peak / 1024))" "snapshot_floor" "$((floor_peak / 1024))" MiB "<= 1.15"
row "P2 cluster list (wall)" "$cl_wall" "snapshot_floor" "$floor_wall" ms ""
if [[ ${#count[@]} -gt 0 ]]; then
  row "P2 cluster list (instructions, M)" "$((cl_ir / 1000000))" "snapshot_floor" "$((floor_ir / 1000000))" "" ""
  row "P2 vdisk list -A json (instructions, M)" "$((vj_ir / 1000000))" "cluster list" "$((cl_ir / 1000000))" "" ""
fi
row "P2 vdisk list -A json (cpu)" "$vj_cpu" "cluster list" "$cl_cpu" ms "<= 1.5"
row "P2 vdisk list -A json > /dev/null (cpu)" "$vjn_cpu" "cluster list" "$cl_cpu" ms ""
row "P2 vdisk list -A json (peak memory)" "$((vj_peak / 1024))" "cluster list" "$((cl_peak / 1024))" MiB "<= 1.5"
row "P2 vdisk list -A json (wall)" "$vj_wall" "cluster list" "$cl_wall" ms ""
echo "   vdisk list -A --format json wrote $vj_bytes bytes"
row "Simulator answer (cpu)" "$sim_answer" "snapshot_floor" "$floor_cpu" ms "<= 1.5"
row "Simulator first answer (cpu)" "$sim_first" "snapshot_floor" "$floor_cpu" ms ""

# ---- Commands beside cluster list ---------------------------------------------
# Each command that reads the snapshot, in turns with `cluster list` (the
# floor of every such command), in CPU time and peak memory. `group add`
# also reads the controller's answer, a second base configuration as big.
# commands_block SHAPE: on the simulator now running.
commands_block() {
  local shape=$1 name cpu peak
  {
    read -r _ cmd_base_cpu cmd_base_peak _
    for name in vdisk_list group_check group_add pool_list group_list vdisk_wipe vdisk_evict balance; do
      read -r _ cpu peak _
      printf -v "cmd_${name}_cpu" '%s' "$cpu"
      printf -v "cmd_${name}_peak" '%s' "$peak"
    done
  } < <(measure --runs "$runs" -- \
    "${vantel[@]}" cluster list --- \
    "${vantel[@]}" vdisk list --- \
    "${vantel[@]}" group check --group-ids 2147483648 2147483649 2147483650 --failure-model --- \
    "${vantel[@]}" -n group add --pool-name big --groups 1 --- \
    "${vantel[@]}" pool list --- \
    "${vantel[@]}" group list --- \
    "${vantel[@]}" -n vdisk wipe --vdisk-ids "[80000000:_:0:0:0]" --run --- \
    "${vantel[@]}" -n vdisk evict --vdisk-ids "[80000000:_:0:0:0]" --- \
    "${vantel[@]}" -n cluster balance --only-from-overpopulated-pdisks)
  echo "   $shape: cluster list $cmd_base_cpu ms of CPU, $((cmd_base_peak / 1024)) MiB"
  command_row() {  # name label goal-cpu goal-memory
    local cpu="cmd_$1_cpu" peak="cmd_$1_peak"
    row "P4 $2 (cpu)" "${!cpu}" "cluster list" "$cmd_base_cpu" ms "$3"
    row "P4 $2 (peak memory)" "$((${!peak} / 1024))" "cluster list" "$((cmd_base_peak / 1024))" MiB "$4"
  }
  command_row vdisk_list "$shape vdisk list (pretty)" "<= 1.5" "<= 1.5"
  command_row group_check "$shape group check, 3 groups" "<= 1.5" "<= 1.5"
  command_row group_add "$shape -n group add --groups 1" "<= 1.5" "<= 1.5"
  command_row pool_list "$shape pool list" "<= 1.5" "<= 1.5"
  command_row group_list "$shape group list" "<= 1.5" "<= 1.5"
  command_row vdisk_wipe "$shape -n vdisk wipe --run" "<= 1.5" "<= 1.5"
  command_row vdisk_evict "$shape -n vdisk evict" "<= 1.5" "<= 1.5"
  command_row balance "$shape -n cluster balance pass" "<= 3" ""
}
commands_block "${nodes}x1000"

# The same commands on the other shape of as many VSlots: a hundred times
# as many nodes of 10 PDisks each, whose pages (which wipe, evict and
# balance read) are small, and which balance reads in many batches.
kill "$sim_pid"; wait "$sim_pid" 2>/dev/null || true
start_sim "$build" "$work" 600 \
  --nodes "$((nodes * 100))" --dcs 3 --racks-per-dc 10 --pdisks-per-node 10 --pdisk-types NVME \
  --pool "big:block-4-2:$groups:NVME:1" --static-groups 0
vantel=("$build/vantel" -e 127.0.0.1 --grpc-port "$grpc" --mon-port "$mon")
commands_block "$((nodes * 100))x10"
kill "$sim_pid"; wait "$sim_pid" 2>/dev/null || true
sim_pid=""

# ---- Node reports --------------------------------------------------------------
# group show storage-efficiency on 1,000 nodes x 8 VDisks at 20 ms a page,
# against the latency bound of 128 workers (bench/storage_efficiency.sh).
read -r se_ms se_bound < <("$root/bench/storage_efficiency.sh" "$build" "$runs" |
  sed -n 's/^storage-efficiency: \([0-9]*\) ms, latency bound \([0-9]*\) ms.*/\1 \2/p')
row "P3 storage-efficiency (wall)" "$se_ms" "latency bound" "$se_bound" ms "<= 1.25"

# ---- Simulator at scale (bench/sim_scale.sh) -----------------------------------
# 10,000 nodes x 10 PDisks, 1,000,000 VSlots: time to ready and one merged
# answer for 128 nodes x 100 VDisks; with --big also storage-efficiency on
# 10,000 nodes x 10 VDisks at 20 ms a page against its latency bound.
{ read -r _ ready_ms ready_peak; read -r _ batch_ms batch_first batch_bytes; } < <("$root/bench/sim_scale.sh" "$build" "$runs")
row "Simulator 10k nodes ready (wall)" "$ready_ms" "goal" 30000 ms "<= 1"
echo "   simulator peak memory when ready: $ready_peak MiB"
row "Simulator 128x100 batch answer (wall)" "$batch_ms" "goal" 100 ms "<= 1"
echo "   first batch answer (indexes the cluster): $batch_first ms, $batch_bytes bytes"
if [[ $nodes -eq 100 ]]; then
  read -r se10k_ms se10k_bound < <(NODES=10000 VDISKS_PER_NODE=10 "$root/bench/storage_efficiency.sh" "$build" "$runs" |
    sed -n 's/^storage-efficiency: \([0-9]*\) ms, latency bound \([0-9]*\) ms.*/\1 \2/p')
  row "P3 storage-efficiency 10k nodes (wall)" "$se10k_ms" "latency bound" "$se10k_bound" ms "<= 1.25"
fi
