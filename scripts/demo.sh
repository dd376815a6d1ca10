#!/usr/bin/env bash
# Installs dependencies, builds, and shows vantel at work.
set -euo pipefail
root=$(cd "$(dirname "$0")/.." && pwd)
"$root/scripts/setup.sh"
"$root/scripts/build.sh"
build="${VANTEL_BUILD_DIR:-$root/build}"
"$build/vantel" --help
