#!/usr/bin/env bash
# Builds vantel and its Debian package (vantel with vantel-sim, manual pages
# and shell completion); prints the package's path. Install it with
#   apt install ./build/vantel_*.deb
set -euo pipefail
root=$(cd "$(dirname "$0")/.." && pwd)
"$root/scripts/setup.sh"
"$root/scripts/build.sh"
build="${VANTEL_BUILD_DIR:-$root/build}"
out="${VANTEL_DEB_DIR:-$build}"
cpack --config "$build/CPackConfig.cmake" -G DEB -B "$out" >/dev/null
rm -rf "$out/_CPack_Packages"
ls "$out"/vantel_*.deb
