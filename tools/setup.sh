#!/usr/bin/env bash
# Installs the Debian packages that building, running and testing stashfix
# need (only those missing), then configures and builds one CMake preset.
#
#   tools/setup.sh PRESET      (debug, release or asan-ubsan)
set -euo pipefail
preset=${1:-release}
top=$(cd "$(dirname "$0")/.." && pwd)

packages=(g++ cmake ninja-build pkg-config libncurses-dev libgtest-dev libgmock-dev
  ncurses-base mtools dosfstools tmux sox clang libclang-rt-dev clang-format strace)
missing=()
for package in "${packages[@]}"; do
  if ! dpkg-query -W -f='${Status}' "$package" 2>/dev/null | grep -q 'install ok installed'; then
    missing+=("$package")
  fi
done
if [ ${#missing[@]} -gt 0 ]; then
  echo "Installing: ${missing[*]}"
  sudo=()
  [ "$(id -u)" -eq 0 ] || sudo=(sudo)
  "${sudo[@]}" apt-get update -qq
  DEBIAN_FRONTEND=noninteractive "${sudo[@]}" apt-get install -y -qq "${missing[@]}" >/dev/null
fi

cd "$top"
cmake --preset "$preset" >/dev/null
cmake --build --preset "$preset"
