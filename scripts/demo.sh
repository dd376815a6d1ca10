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

. "$root/scripts/sim_start.sh"
start_sim "$build" "$work" 60

vantel() {
  echo
  echo "\$ vantel -e 127.0.0.1 --grpc-port $grpc --mon-port $mon $*"
  "$build/vantel" -e 127.0.0.1 --grpc-port "$grpc" --mon-port "$mon" "$@"
}
vantel pdisk list
vantel group list
vantel pool list
