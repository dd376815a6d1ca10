#!/usr/bin/env bash
# Same bytes out before and after a change: runs every listing (in every
# format, with sorts, column choices and the flags that add columns) and the
# commands whose checks read the whole snapshot, with a reference build of
# vantel and with the build under test, on one simulated cluster of 20
# nodes x 1,000 PDisks (200,000 VSlots; a small second pool, and a third
# one of a PDisk type the cluster lacks), and compares standard output,
# standard error (but the source line of an unexpected error's report) and
# exit status of each run. Takes about two minutes.
#
# Usage: bench/compare_outputs.sh REFERENCE_VANTEL [VANTEL] [--ports GRPC MON]
#   REFERENCE_VANTEL  a vantel built before the change (keep a copy of
#                     build/vantel before you start)
#   VANTEL            the build under test (default build/vantel)
#   --ports GRPC MON  use a vantel-sim already running there instead of
#                     starting one (every command here leaves it as it was)
# Prints one line per differing command and a summary; exits 1 on any
# difference.
set -euo pipefail
root=$(cd "$(dirname "$0")/.." && pwd)
reference=""
tested=""
ports=()
while [[ $# -gt 0 ]]; do
  case "$1" in
    --ports) ports=("$2" "$3"); shift 2 ;;
    *) if [[ -z "$reference" ]]; then reference=$1; elif [[ -z "$tested" ]]; then tested=$1; else
         echo "usage: $0 REFERENCE_VANTEL [VANTEL] [--ports GRPC MON]" >&2; exit 2; fi ;;
  esac
  shift
done
[[ -n "$reference" ]] || { echo "usage: $0 REFERENCE_VANTEL [VANTEL] [--ports GRPC MON]" >&2; exit 2; }
tested=${tested:-$root/build/vantel}

. "$root/scripts/sim_start.sh"
sim_workspace
if [[ ${#ports[@]} -eq 2 ]]; then
  grpc=${ports[0]} mon=${ports[1]}
else
  start_sim "$(dirname "$tested")" "$work" 600 \
    --nodes 20 --dcs 3 --racks-per-dc 10 --pdisks-per-node 1000 --pdisk-types NVME \
    --pool big:block-4-2:25000:NVME:1 --pool small:mirror-3-dc:50:NVME:1 \
    --pool ssd:block-4-2:0:SSD:1 --static-groups 0
fi

# The groups and VDisks named below exist in that cluster: dynamic group ids
# start at 2147483648 (80000000 in hex), 8 VDisks each.
commands=(
  "cluster list"
  "cluster list --format json"
  "cluster get"
  "cluster get --format tsv"
  "node list"
  "node list --format csv --sort-by NodeId --reverse"
  "box list"
  "box list -A --format json"
  "box list --show-pdisk-status --show-pdisk-usage"
  "device list"
  "pdisk list"
  "pdisk list -A"
  "pdisk list --format json --show-pdisk-usage"
  "pdisk list --format tsv --sort-by Path,NodeId:PDiskId --reverse"
  "pdisk list --format csv --no-header --columns NodeId:PDiskId Path BoxId"
  "vdisk list"
  "vdisk list -A"
  "vdisk list -A -H"
  "vdisk list --no-header"
  "vdisk list --show-pdisk-status --show-vdisk-usage"
  "vdisk list --show-vdisk-usage -H --sort-by UsedSize"
  "vdisk list --sort-by NodeId:PDiskId,VDiskId"
  "vdisk list --sort-by VSlotStatus --reverse --columns VDiskId FQDN VSlotStatus"
  "vdisk list --columns FQDN PDiskPath Usage"
  "vdisk list --sort-by BoxId,PDiskPath,VDiskId --columns VDiskId VSlotStatus"
  "vdisk list -A --no-header --sort-by PDiskDriveStatus,PDiskPath --reverse"
  "vdisk list -A --format json"
  "vdisk list --format json --sort-by GroupId --reverse"
  "vdisk list -A --format tsv"
  "vdisk list --format csv --no-header --columns VDiskId PoolName TotalSize"
  "group list"
  "group list -A"
  "group list -A -H --sort-by TotalSize --reverse"
  "group list --show-vdisk-status --show-vdisk-usage --format json"
  "group list --format tsv --columns GroupId PoolName Usage"
  "group list --virtual-groups-only"
  "pool list"
  "pool list -A"
  "pool list -A --format json"
  "pool list --show-group-status --show-vdisk-status --format csv"
  "pool list --show-vdisk-usage --show-vdisk-estimated-usage -H"
  "group check --group-ids 2147483648 --failure-model"
  "group check --group-ids 2147483648 2147483649 2147500000 2147508647 --failure-model"
  "group check --group-ids 2147483648 --failure-model --format json"
  "group check --group-ids 2147483647 --failure-model"
  "group check --group-ids 4294967295 --failure-model"
  "-n group add --pool-name big --groups 1"
  "-n group add --pool-name big --groups 3 --format json"
  "-n group add --pool-name nosuchpool --groups 1"
  "-n group add --pool-name small --groups 2"
  "-n group add --pool-name big --groups 0 --format csv --columns PoolName Result"
  "-n group add --pool-name big --groups 2 --format tsv --sort-by Result --reverse --no-header"
  "-n group add --pool-name big --groups 4294967295"
  "-n group add --pool-name ssd --groups 0"
  "-v -n group add --pool-name ssd --groups 1"
  "-n vdisk wipe --vdisk-ids [80000000:_:0:0:0] --run"
  "-n vdisk wipe --vdisk-ids [80000000:_:0:0:0] [80000001:1:0:3:0] [80000001:_:0:3:0] --run --format json"
  "-n vdisk wipe --vdisk-ids [80000002:_:0:0:0] [80000002:_:0:1:0] [80000002:_:0:2:0] --run"
  "-n vdisk wipe --vdisk-ids [80000002:_:0:0:0] [80000002:_:0:1:0] [80000002:_:0:2:0] --run --force"
  "-n vdisk wipe --vdisk-ids [80000000:_:0:0:0] [80000001:_:0:9:0] --run"
  "-n vdisk wipe --vdisk-ids [80000000:_:0:0:0]"
  "-n vdisk evict --vdisk-ids [80000000:_:0:0:0]"
  "-n vdisk evict --vdisk-ids [80000000:_:0:0:0] [80000001:1:0:3:0] --format json"
  "-n vdisk evict --vdisk-ids [80000000:_:0:0:0] [8000000A:_:0:0:0]"
  "-n cluster balance --only-from-overpopulated-pdisks"
)

# Prints the digests of standard output and standard error and the exit status.
run() {
  local bin=$1 out err
  shift
  # shellcheck disable=SC2086
  out=$({ "$bin" -e 127.0.0.1 --grpc-port "$grpc" --mon-port "$mon" $* 2>"$work/err" && echo 0 >"$work/status" ||
    echo $? >"$work/status"; } | sha256sum)
  # An unexpected error's report names the source line that raised it,
  # which moves with any change of that file.
  err=$(sed '/^  raised at: /d' "$work/err" | sha256sum)
  echo "${out%% *} ${err%% *} $(cat "$work/status")"
}

differ=0
for command in "${commands[@]}"; do
  before=$(run "$reference" "$command")
  after=$(run "$tested" "$command")
  if [[ "$before" != "$after" ]]; then
    echo "DIFFERS: $command"
    differ=$((differ + 1))
  fi
done
echo "${#commands[@]} commands compared, $differ differ"
[[ $differ -eq 0 ]]
