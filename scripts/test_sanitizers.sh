#!/usr/bin/env bash
# Builds the tests under the sanitizers and runs them, each configuration in a
# build folder of its own (ccache shares the unchanged objects between runs):
#
#   build-asan  AddressSanitizer + UndefinedBehaviorSanitizer, the whole suite;
#               the first report of either ends the test that hit it
#   build-tsan  ThreadSanitizer, the tests of everything that runs threads:
#               the transport's concurrent fetches and loopback servers, the
#               report worker pool, the snapshot writer's streams, and the
#               simulator's gRPC and HTTP servers (a TSan-built vantel-sim
#               started by its process tests)
#
# Usage: scripts/test_sanitizers.sh [asan] [tsan]   (both when none is named)
# The system's gRPC, protobuf and curl libraries are not instrumented; the
# suppression files in scripts/sanitizers/ name reports that lie inside them
# and nothing of ours.
set -euo pipefail
root=$(cd "$(dirname "$0")/.." && pwd)
supp="$root/scripts/sanitizers"
jobs="${NINJA_JOBS:-$(nproc)}"
# Tests that run a command for a fixed time give the slower builds longer.
export VANTEL_TEST_TIME_SCALE="${VANTEL_TEST_TIME_SCALE:-3}"
runs=("$@")
[ ${#runs[@]} -gt 0 ] || runs=(asan tsan)

configure() {  # folder, sanitizer setting
  local build="$1"
  if [ ! -f "$build/build.ninja" ]; then
    # -O1 with line tables only: quicker to build, still readable reports.
    cmake -S "$root" -B "$build" -G Ninja -DCMAKE_BUILD_TYPE=None -DCMAKE_CXX_FLAGS="-O1 -g1" \
      -DVANTEL_SANITIZE="$2" -DVANTEL_BUILD_BENCH=OFF >/dev/null
  fi
}

# Tests of the threaded code, as ctest name patterns.
tsan_tests='^(WorkerPool|StreamVDisks|SnapshotWriter|FetchTest|CurlTransport|RequestCacheTest|ConnectionParamsTest|NodeMonitoringTest|GrpcTest|GrpcUnaryCall|Process|SharedAnswers|LoopbackListener)\.'

# Reports go to files, one per process, so that those of the programs the
# end-to-end tests start (vantel-sim's at exit included) are seen too; any
# report fails the run even when no test noticed it.
check_reports() {  # folder of report files
  if compgen -G "$1/*" >/dev/null; then
    echo "sanitizer reports in $1:" >&2
    cat "$1"/* >&2
    return 1
  fi
}

for run in "${runs[@]}"; do
  start=$(date +%s)
  case "$run" in
    asan)
      build="${VANTEL_ASAN_BUILD_DIR:-$root/build-asan}"
      configure "$build" ON
      ninja -C "$build" -j "$jobs"
      reports="$build/sanitizer-reports"
      rm -rf "$reports" && mkdir -p "$reports"
      ASAN_OPTIONS="halt_on_error=1:abort_on_error=1:detect_leaks=1:log_path=$reports/asan" \
      UBSAN_OPTIONS="halt_on_error=1:print_stacktrace=1:suppressions=$supp/ubsan.supp:log_path=$reports/ubsan" \
      LSAN_OPTIONS="suppressions=$supp/lsan.supp:print_suppressions=0" \
        ctest --test-dir "$build" --output-on-failure -j "$(nproc)"
      check_reports "$reports"
      ;;
    tsan)
      build="${VANTEL_TSAN_BUILD_DIR:-$root/build-tsan}"
      configure "$build" thread
      # No end-to-end tests here: their threads are the ones above, and
      # building them again under TSan would double the run.
      ninja -C "$build" -j "$jobs" vantel-sim vantel_unit_tests vantel_sim_tests
      reports="$build/sanitizer-reports"
      rm -rf "$reports" && mkdir -p "$reports"
      TSAN_OPTIONS="halt_on_error=1:second_deadlock_stack=1:suppressions=$supp/tsan.supp:print_suppressions=0:log_path=$reports/tsan" \
        ctest --test-dir "$build" --output-on-failure -j "$(nproc)" -R "$tsan_tests"
      check_reports "$reports"
      ;;
    *)
      echo "unknown sanitizer run '$run' (asan, tsan)" >&2
      exit 2
      ;;
  esac
  echo "sanitizer run $run: $(( $(date +%s) - start ))s"
done
