#!/usr/bin/env bash
# Installs the Debian packages that a CMake preset's build needs (only those
# missing), then configures and builds the preset; further arguments go to
# its configuration. The preset "programs" (tools/run-sample.sh) needs only
# what building and running the two programs takes; every other preset also
# gets what the tests, the benchmarks and the package need.
#
#   tools/setup.sh PRESET [CMAKE_ARGS...]   (programs, debug, release, asan-ubsan or package)
set -euo pipefail
preset=${1:-release}
top=$(cd "$(dirname "$0")/.." && pwd)

# Building and running stashfix and stashfix-dos: the compiler, CMake, Ninja,
# pkg-config and ncurses; nlohmann-json, a header-only library that writes
# the report for scripts (nothing of it is installed with the programs);
# mtools and dosfstools, which make the sample drive.
program_packages=(g++ cmake ninja-build pkg-config libncurses-dev ncurses-base
  nlohmann-json3-dev mtools dosfstools)
# The tests, the benchmarks and the package besides: GoogleTest; tmux for the
# end-to-end tests; sox, clang and its sanitizer runtime, clang-format and
# clang-tidy; groff-base and man-db check and show the manual pages; dpkg-dev
# (dpkg-shlibdeps, dpkg-buildflags) and lintian build and check the Debian
# package; strace counts the benchmarks' reads; attr (getfattr, setfattr)
# makes and reads the DOS attributes of the host-folder tests' folders, and
# util-linux (unshare, setpriv) runs their probe in a mount namespace of its
# own or as another user; bash-completion's loader is what an installed
# completion script is found by; jq and GNU parallel run the documented
# check of many images.
test_packages=(libgtest-dev libgmock-dev tmux sox clang libclang-rt-dev clang-format clang-tidy
  groff-base man-db dpkg-dev lintian strace attr util-linux bash-completion jq parallel)
packages=("${program_packages[@]}")
[ "$preset" = programs ] || packages+=("${test_packages[@]}")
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
