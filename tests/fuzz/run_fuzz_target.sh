#!/usr/bin/env bash
# The fuzz test: the FAT reader's libFuzzer target run for a bounded time from
# the seed volumes. Fails when it finds a crash; the crashing input is left
# in FOLDER/artifacts/.
#
#   run_fuzz_target.sh FAT_FUZZ SECONDS FOLDER     (seeds/, corpus/, artifacts/ in FOLDER)
set -euo pipefail
fuzzer=$1
seconds=$2
folder=$3
here=$(cd "$(dirname "$0")" && pwd)
bash "$here/make_fuzz_seed.sh" "$folder/seeds"
mkdir -p "$folder/corpus" "$folder/artifacts"
exec "$fuzzer" -max_total_time="$seconds" -max_len=70000 -timeout=10 -rss_limit_mb=2048 \
  -print_final_stats=1 -artifact_prefix="$folder/artifacts/" "$folder/corpus" "$folder/seeds"
