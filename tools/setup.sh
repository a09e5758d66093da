#!/usr/bin/env bash
# Installs the Debian packages that building, running, testing and packaging
# stashfix need (only those missing), then configures and builds one CMake
# preset; further arguments go to its configuration.
#
#   tools/setup.sh PRESET [CMAKE_ARGS...]   (debug, release, asan-ubsan or package)
set -euo pipefail
preset=${1:-release}
top=$(cd "$(dirname "$0")/.." && pwd)

# The tests read the JSON report with nlohmann-json; groff-base and man-db
# check and show the manual pages; dpkg-dev (dpkg-shlibdeps, dpkg-buildflags)
# and lintian build and check the Debian package; attr (getfattr, setfattr)
# makes and reads the DOS attributes of the host-folder tests' folders, and
# util-linux (unshare, setpriv) runs their probe in a mount namespace of its
# own or as another user.
packages=(g++ cmake ninja-build pkg-config libncurses-dev libgtest-dev libgmock-dev
  ncurses-base mtools dosfstools tmux sox clang libclang-rt-dev clang-format clang-tidy
  nlohmann-json3-dev groff-base man-db dpkg-dev lintian strace attr util-linux)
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
cmake --preset "$preset" "${@:2}" >/dev/null
cmake --build --preset "$preset"
