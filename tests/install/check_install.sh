#!/usr/bin/env bash
# `cmake --install` of a build tree: into a temporary prefix it puts the
# programs (stashfix and stashfix-dos), their gzipped manual pages, their
# bash completion, the README, the pages of docs/ and the licence, and
# nothing else (nothing of the tests); the installed programs run from
# elsewhere (their --version, and stashfix-dos listing an image), their
# pages show with `man -l`, bash-completion's loader finds the completion by
# the programs' names, and the installed documents' links all lead to
# installed documents; with DESTDIR everything lands below DESTDIR/PREFIX.
#
#   check_install.sh BUILD_DIR VERSION
set -euo pipefail
build=${1:?usage: check_install.sh BUILD_DIR VERSION}
version=${2:?usage: check_install.sh BUILD_DIR VERSION}
programs=(stashfix stashfix-dos)
source_dir=$(cd "$(dirname "$0")/../.." && pwd)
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
    echo "share/bash-completion/completions/$program"
  done
  echo share/doc/stashfix/LICENSE
  echo share/doc/stashfix/README.md
  for page in "$source_dir"/docs/*.md; do
    echo "share/doc/stashfix/docs/$(basename "$page")"
  done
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
for program in "${programs[@]}"; do
  said=$(cd "$scratch" && "$prefix/bin/$program" --version | head -n 1)
  [ "$said" = "$program $version" ] || fail "the installed $program --version says '$said'"
done
# The installed stashfix-dos lists a volume mkfs.fat made, read by no
# file of the build tree.
if command -v mkfs.fat >/dev/null; then
  mkfs.fat -C -n INSTALLED "$scratch/c.img" 1440 >/dev/null
  listing=$(cd "$scratch" && env -u STASHFIX_DRIVES "$prefix/bin/stashfix-dos" --drive C=c.img /C DIR) || true
  grep -q '^ Volume in drive C is INSTALLED$' <<<"$listing" ||
    fail "the installed stashfix-dos did not list its drive: $listing"
fi
for program in "${programs[@]}"; do
  page=$prefix/share/man/man1/$program.1.gz
  warnings=$(MANWIDTH=80 man --warnings=w -l "$page" 2>&1 >/dev/null) || fail "man -l $page failed"
  [ -z "$warnings" ] || fail "man -l $page warns: $warnings"
  MANWIDTH=80 man -l "$page" 2>/dev/null | grep -q "^NAME" || fail "man -l $page shows no page"
  # man finds it by name under the prefix.
  [ "$(MANPATH=$prefix/share/man man -w "$program")" = "$page" ] ||
    fail "man -w $program does not find $page"
done
cmp -s "$prefix/share/doc/stashfix/LICENSE" "$source_dir/LICENSE" ||
  fail "the installed LICENSE is not the tree's"
for document in "$source_dir"/README.md "$source_dir"/docs/*.md; do
  document=${document#"$source_dir"/}
  cmp -s "$prefix/share/doc/stashfix/$document" "$source_dir/$document" ||
    fail "the installed $document is not the tree's"
done
# The installed documents' links lead to installed documents.
links=$(bash "$(dirname "$0")/check_doc_links.sh" "$prefix/share/doc/stashfix") ||
  fail "the installed documents' links: $links"
# bash-completion's loader finds the completion by the program's name in
# the data folders (PREFIX/share/bash-completion/completions/NAME).
loader=/usr/share/bash-completion/bash_completion
for program in "${programs[@]}"; do
  if [ -f "$loader" ]; then
    loaded=$(PATH=$prefix/bin:$PATH XDG_DATA_DIRS=$prefix/share bash --norc --noprofile -c \
      "source $loader; __load_completion $program && complete -p $program" 2>&1) || true
  else
    loaded=$(bash --norc --noprofile -c \
      "source '$prefix/share/bash-completion/completions/$program' && complete -p $program" 2>&1) ||
      true
  fi
  [ "$loaded" = "complete -F _stashfix_complete $program" ] ||
    fail "the installed completion of $program does not load: $loaded"
done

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
