#!/usr/bin/env bash
# Builds vantel and its two Debian packages, vantel (the tool) and vantel-sim
# (the simulator), each with its manual page and shell completion; prints
# their paths. Install both with
#   apt install ./build/vantel_*.deb ./build/vantel-sim_*.deb
set -euo pipefail
root=$(cd "$(dirname "$0")/.." && pwd)
"$root/scripts/setup.sh"
"$root/scripts/build.sh"
build="${VANTEL_BUILD_DIR:-$root/build}"
out="${VANTEL_DEB_DIR:-$build}"
# Packages of an earlier build would be installed beside these by the glob above.
rm -f "$out"/vantel_*.deb "$out"/vantel-sim_*.deb
cpack --config "$build/CPackConfig.cmake" -G DEB -B "$out" >/dev/null
rm -rf "$out/_CPack_Packages"
ls "$out"/vantel_*.deb "$out"/vantel-sim_*.deb
