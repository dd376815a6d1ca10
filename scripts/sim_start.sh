# Sourced by scripts that need a running vantel-sim.

# sim_workspace: makes a scratch folder ($work) and, when the script exits,
# stops the simulator (if started) and removes the folder.
sim_workspace() {
  work=$(mktemp -d)
  sim_pid=""
  trap sim_cleanup EXIT
}
sim_cleanup() {
  if [[ -n "${sim_pid:-}" ]]; then
    kill "$sim_pid" 2>/dev/null || true
    wait "$sim_pid" 2>/dev/null || true
  fi
  rm -rf "$work"
}

# start_sim BUILD_DIR WORK_DIR WAIT_SECONDS [vantel-sim args...]
# Starts vantel-sim on free loopback ports and waits for its ready line;
# sets sim_pid, grpc and mon. The caller stops it (kill "$sim_pid").
start_sim() {
  local build=$1 work=$2 wait_s=$3
  shift 3
  "$build/vantel-sim" --grpc-port 0 --mon-port 0 "$@" >"$work/sim.out" 2>"$work/sim.err" &
  sim_pid=$!
  local ready="" i
  for ((i = 0; i < wait_s * 2; i++)); do
    ready=$(grep -m1 '^ready ' "$work/sim.out" || true)
    [[ -n "$ready" ]] && break
    if ! kill -0 "$sim_pid" 2>/dev/null; then
      echo "vantel-sim exited:" >&2
      cat "$work/sim.err" >&2
      return 1
    fi
    sleep 0.5
  done
  if [[ -z "$ready" ]]; then
    echo "vantel-sim did not become ready" >&2
    return 1
  fi
  grpc=$(sed -n 's/.*grpc=\([0-9]*\).*/\1/p' <<<"$ready")
  mon=$(sed -n 's/.*mon=\([0-9]*\).*/\1/p' <<<"$ready")
}
