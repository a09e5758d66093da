#!/usr/bin/env bash
# Builds the FAT reader's libFuzzer target with clang and runs it for a
# bounded time from the seed volumes (the test "fuzz.fat_volumes" of the fuzz
# preset). Exits non-zero when it finds a crash (the crashing input is left in
# build/fuzz/artifacts/).
#
#   tools/run-fuzz.sh [SECONDS]      (default 60)
set -euo pipefail
seconds=${1:-60}
top=$(cd "$(dirname "$0")/.." && pwd)
cd "$top"
cmake --preset fuzz -DSTASHFIX_FUZZ_SECONDS="$seconds" >/dev/null
cmake --build --preset fuzz --target fat_fuzz
ctest --preset fuzz
