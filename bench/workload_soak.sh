#!/usr/bin/env bash
# Soak run of `cluster workload run --disable-restarts` on the default
# generated cluster: counts the actions taken and checks that no group was
# ever beyond its failure model.
# Usage: bench/workload_soak.sh [BUILD_DIR] [SECONDS] [REPLICATION_MS]
set -euo pipefail
root=$(cd "$(dirname "$0")/.." && pwd)
build="${1:-$root/build}"
seconds="${2:-60}"
replication_ms="${3:-2000}"
source "$root/scripts/sim_start.sh"

work=$(mktemp -d)
trap 'kill "${sim_pid:-}" 2>/dev/null || true; rm -rf "$work"' EXIT
start_sim "$build" "$work" 60 --replication-ms "$replication_ms"

status=0
HOME="$work" timeout -s TERM "$seconds" "$build/vantel" -e "127.0.0.1:$mon" --grpc-port "$grpc" --mon-port "$mon" \
  cluster workload run --disable-restarts >"$work/out" 2>"$work/err" || status=$?

actions=$(grep -cE ' [0-9]{4}-[0-9]{2}-[0-9]{2}T[0-9]{2}:[0-9]{2}:[0-9]{2}$' "$work/out" || true)
echo "ran ${seconds}s (exit status $status, 124 = stopped by the time limit)"
echo "actions: $actions"
for kind in evict wipe readonly un-readonly; do
  echo "  $kind: $(grep -cE "^$kind [0-9]{4}-" "$work/out" || true)"
done
echo "failed actions: $(grep -c '^Failed to perform action' "$work/err" || true)"
history=$(curl -s "http://127.0.0.1:$mon/sim/health-history")
beyond=$( (grep -o '"EverBeyondFailModel":true' <<<"$history" || true) | wc -l)
groups=$( (grep -o '"GroupId":' <<<"$history" || true) | wc -l)
echo "groups ever beyond their failure model: $beyond of $groups"
[[ "$beyond" == 0 ]]
