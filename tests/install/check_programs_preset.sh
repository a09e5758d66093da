#!/usr/bin/env bash
# The preset "programs", which tools/run-sample.sh builds: configured afresh
# into a scratch folder, it builds neither the tests nor the benchmarks, and
# building the targets of its build preset links stashfix and stashfix-dos
# and no other program (the commands as Ninja lists them: nothing is compiled).
#
#   check_programs_preset.sh SOURCE_DIR
set -euo pipefail
source_dir=${1:?usage: check_programs_preset.sh SOURCE_DIR}
scratch=$(mktemp -d)
trap 'rm -rf "$scratch"' EXIT
failures=0
fail() {
  echo "FAIL: $*"
  failures=$((failures + 1))
}

cmake -S "$source_dir" --preset programs -B "$scratch/build" >"$scratch/configure.log" 2>&1 ||
  { cat "$scratch/configure.log"; exit 1; }
for option in STASHFIX_TESTS STASHFIX_BENCH STASHFIX_FUZZ; do
  grep -qx "$option:BOOL=OFF" "$scratch/build/CMakeCache.txt" ||
    fail "the preset builds with $(grep "^$option:" "$scratch/build/CMakeCache.txt")"
done
targets=$(jq -r '.buildPresets[] | select(.name == "programs") | .targets[]' \
  "$source_dir/CMakePresets.json")
[ "$(sort <<<"$targets" | tr '\n' ' ')" = "stashfix stashfix-dos " ] ||
  fail "the build preset builds the targets [$(tr '\n' ' ' <<<"$targets")]"
# The commands that building the targets runs, as Ninja lists them.
# shellcheck disable=SC2086  # the targets are words
ninja -C "$scratch/build" -t commands $targets >"$scratch/commands.log"
linked=$(grep -oE ' -o [^ ]+( |$)' "$scratch/commands.log" | sed -E 's/^ -o //; s/ $//' |
  grep -vE '\.(o|a)$' | sort -u | tr '\n' ' ')
[ "$linked" = "stashfix stashfix-dos " ] || fail "the build links the programs [$linked]"
compiled=$(grep -cE ' -c [^ ]*/(tests|bench)/' "$scratch/commands.log" || true)
[ "$compiled" -eq 0 ] || fail "the build compiles $compiled sources of the tests or benchmarks"
steps=$(wc -l <"$scratch/commands.log")
if [ "$failures" -gt 0 ]; then
  echo "$failures problems"
  exit 1
fi
echo "the preset programs builds stashfix and stashfix-dos alone ($steps steps)"
