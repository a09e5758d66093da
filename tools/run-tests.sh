#!/usr/bin/env bash
# Sets up and runs the whole test suite: the tests built with AddressSanitizer
# and UndefinedBehaviorSanitizer (warnings as errors), then the FAT reader's
# fuzz target for a bounded time, then the Debian package built, checked with
# lintian and installed into a throw-away root (tools/package.sh). The sources must be clang-format clean and
# pass clang-tidy (.clang-tidy: the style's names and a few bug-prone
# patterns). Fails when any of it fails.
#
#   tools/run-tests.sh [FUZZ_SECONDS]     (default 60; 0 skips the fuzz run)
set -euo pipefail
top=$(cd "$(dirname "$0")/.." && pwd)
fuzz_seconds=${1:-60}
bash "$top/tools/setup.sh" asan-ubsan
cd "$top"
# The sources are kept in the shape .clang-format gives them.
git ls-files '*.cpp' '*.h' | xargs clang-format --dry-run --Werror
# Every source of the compile database, at most eight at a time.
tidy_log=$top/build/asan-ubsan/clang-tidy.log
jobs=$(nproc)
[ "$jobs" -le 8 ] || jobs=8
if ! run-clang-tidy -p "$top/build/asan-ubsan" -j "$jobs" -quiet \
  "$top/(app|run|scan|report|jobs|dos|platform|tests)/" >"$tidy_log" 2>&1; then
  grep -v '^clang-tidy' "$tidy_log"
  echo "clang-tidy found the problems above (the whole log: $tidy_log)"
  exit 1
fi
export ASAN_OPTIONS=detect_leaks=1:abort_on_error=1
export UBSAN_OPTIONS=print_stacktrace=1:halt_on_error=1
ctest --preset asan-ubsan
if [ "$fuzz_seconds" -gt 0 ] && [ -f "$top/tools/run-fuzz.sh" ]; then
  bash "$top/tools/run-fuzz.sh" "$fuzz_seconds"
fi
bash "$top/tools/package.sh"
