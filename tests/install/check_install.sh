#!/usr/bin/env bash
# `cmake --install` of a build tree: into a temporary prefix it puts the
# programs, their gzipped manual pages, the README and the licence, and
# nothing else (nothing of the tests); the installed stashfix runs from
# elsewhere and its pages show with `man -l`; with DESTDIR everything lands
# below DESTDIR/PREFIX.
#
#   check_install.sh BUILD_DIR VERSION [with-dos]
set -euo pipefail
build=${1:?usage: check_install.sh BUILD_DIR VERSION [with-dos]}
version=${2:?usage: check_install.sh BUILD_DIR VERSION [with-dos]}
programs=(stashfix)
[ "${3:-}" = with-dos ] && programs+=(stashfix-dos)
scratch=$(mktemp -d)
trap 'rm -rf "$scratch"' EXIT
failures=0
fail() {
  echo "FAIL: $*"
  failures=$((failures + 1))
}

expected=$(
  for program in "${programs[@]}"; do
    echo "bin/$program"
    echo "share/man/man1/$program.1.gz"
  done
  echo share/doc/stashfix/LICENSE
  echo share/doc/stashfix/README.md
)
expected=$(sort <<<"$expected")
files_under() { (cd "$1" && find . -type f -o -type l | sed 's|^\./||' | sort); }

# Into a prefix.
prefix=$scratch/prefix
cmake --install "$build" --prefix "$prefix" >/dev/null
installed=$(files_under "$prefix")
if [ "$installed" != "$expected" ]; then
  fail "cmake --install --prefix installed other files:"
  diff <(echo "$expected") <(echo "$installed") || true
fi
said=$(cd "$scratch" && "$prefix/bin/stashfix" --version)
[ "$said" = "stashfix $version" ] || fail "the installed stashfix --version says '$said'"
for program in "${programs[@]}"; do
  page=$prefix/share/man/man1/$program.1.gz
  warnings=$(MANWIDTH=80 man --warnings=w -l "$page" 2>&1 >/dev/null) || fail "man -l $page failed"
  [ -z "$warnings" ] || fail "man -l $page warns: $warnings"
  MANWIDTH=80 man -l "$page" 2>/dev/null | grep -q "^NAME" || fail "man -l $page shows no page"
  # man finds it by name under the prefix.
  [ "$(MANPATH=$prefix/share/man man -w "$program")" = "$page" ] ||
    fail "man -w $program does not find $page"
done
cmp -s "$prefix/share/doc/stashfix/LICENSE" "$(dirname "$0")/../../LICENSE" ||
  fail "the installed LICENSE is not the tree's"

# With DESTDIR: the same files below DESTDIR/PREFIX, nothing elsewhere.
staging=$scratch/staging
DESTDIR=$staging cmake --install "$build" --prefix /opt/stashfix >/dev/null
staged=$(files_under "$staging")
if [ "$staged" != "$(sed 's|^|opt/stashfix/|' <<<"$expected")" ]; then
  fail "DESTDIR=... cmake --install --prefix /opt/stashfix installed:"
  echo "$staged"
fi

if [ "$failures" -gt 0 ]; then
  echo "$failures problems"
  exit 1
fi
echo "installed: $(tr '\n' ' ' <<<"$expected")"
