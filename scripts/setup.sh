#!/usr/bin/env bash
# Installs everything vantel needs to build and test on Debian 12, then builds it.
# Idempotent and non-interactive; run as root (or through sudo).
set -euo pipefail

packages=(
  cmake ninja-build g++ pkg-config ccache
  protobuf-compiler libprotobuf-dev libgrpc++-dev protobuf-compiler-grpc
  libcurl4-openssl-dev libssl-dev openssl nlohmann-json3-dev libre2-dev uuid-dev
  libcpp-httplib-dev libgtest-dev libgmock-dev libbenchmark-dev
  python3
  curl bsdutils
  dpkg-dev file man-db mandoc lintian bash-completion zsh fish
  clang libclang-rt-14-dev
)

missing=()
for p in "${packages[@]}"; do
  dpkg-query -W -f='${Status}' "$p" 2>/dev/null | grep -q "install ok installed" || missing+=("$p")
done

if [ ${#missing[@]} -gt 0 ]; then
  sudo_cmd=()
  [ "$(id -u)" -eq 0 ] || sudo_cmd=(sudo)
  export DEBIAN_FRONTEND=noninteractive
  "${sudo_cmd[@]}" apt-get update -qq
  "${sudo_cmd[@]}" apt-get install -y -qq --no-install-recommends "${missing[@]}"
fi
