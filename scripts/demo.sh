#!/usr/bin/env bash
# Installs dependencies, builds, and shows vantel at work against a simulated
# cluster (vantel-sim's default generated cluster on free loopback ports).
set -euo pipefail
root=$(cd "$(dirname "$0")/.." && pwd)
"$root/scripts/setup.sh"
"$root/scripts/build.sh"
build="${VANTEL_BUILD_DIR:-$root/build}"
"$build/vantel" --help

work=$(mktemp -d)
sim_pid=""
stop_sim() {
  if [[ -n "$sim_pid" ]]; then
    kill "$sim_pid" 2>/dev/null || true
    wait "$sim_pid" 2>/dev/null || true
  fi
  rm -rf "$work"
}
trap stop_sim EXIT

"$build/vantel-sim" --grpc-port 0 --mon-port 0 >"$work/sim.out" 2>"$work/sim.err" &
sim_pid=$!
ready=""
for ((i = 0; i < 120; i++)); do
  ready=$(grep -m1 '^ready ' "$work/sim.out" || true)
  [[ -n "$ready" ]] && break
  if ! kill -0 "$sim_pid" 2>/dev/null; then
    echo "vantel-sim exited:" >&2
    cat "$work/sim.err" >&2
    exit 1
  fi
  sleep 0.5
done
if [[ -z "$ready" ]]; then
  echo "vantel-sim did not become ready" >&2
  exit 1
fi
grpc=$(sed -n 's/.*grpc=\([0-9]*\).*/\1/p' <<<"$ready")
mon=$(sed -n 's/.*mon=\([0-9]*\).*/\1/p' <<<"$ready")

vantel() {
  echo
  echo "\$ vantel -e 127.0.0.1 --grpc-port $grpc --mon-port $mon $*"
  "$build/vantel" -e 127.0.0.1 --grpc-port "$grpc" --mon-port "$mon" "$@"
}
vantel pdisk list
vantel group list
vantel pool list
