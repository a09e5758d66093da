#!/usr/bin/env bash
# Runs the FAT writer's model test (random sequences of DOS operations on
# FAT12, FAT16 and FAT32 volumes, each checked by fsck.fat and mtools) for
# many more sequences than the test command does, and prints the counts.
#
#   tools/run-model-long.sh [SEQUENCES_PER_FAT_TYPE [FIRST_SEED]]   (default 2000, 100000)
set -euo pipefail
sequences=${1:-2000}
seed=${2:-100000}
top=$(cd "$(dirname "$0")/.." && pwd)
bash "$top/tools/setup.sh" asan-ubsan >/dev/null
export ASAN_OPTIONS=detect_leaks=1:abort_on_error=1
export UBSAN_OPTIONS=print_stacktrace=1:halt_on_error=1
cd "$top/build/asan-ubsan/tests"
STASHFIX_MODEL_SEQUENCES=$sequences STASHFIX_MODEL_SEED=$seed \
  ./platform_tests --gtest_filter='*/FatModel.*' | grep -E 'sequences,|OK|FAILED|Failure|seed'
