#!/usr/bin/env bash
# Builds the FAT reader's libFuzzer target with clang and runs it for a
# bounded time from the seed volumes. Exits non-zero when it finds a crash
# (the crashing input is left in build/fuzz/artifacts/).
#
#   tools/run-fuzz.sh [SECONDS]      (default 60)
set -euo pipefail
seconds=${1:-60}
top=$(cd "$(dirname "$0")/.." && pwd)
cd "$top"
cmake --preset fuzz >/dev/null
cmake --build --preset fuzz --target fat_fuzz
build=$top/build/fuzz
bash "$top/tests/fuzz/make_fuzz_seed.sh" "$build/seeds"
mkdir -p "$build/corpus" "$build/artifacts"
"$build/tests/fuzz/fat_fuzz" -max_total_time="$seconds" -max_len=70000 -timeout=10 \
  -rss_limit_mb=2048 -print_final_stats=1 -artifact_prefix="$build/artifacts/" \
  "$build/corpus" "$build/seeds"
