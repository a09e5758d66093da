#!/usr/bin/env bash
# Builds the Debian package of stashfix and checks it:
#   1. a release build of the programs alone (the "package" preset) with
#      Debian's hardening flags, and `cpack -G DEB` on it;
#   2. `dpkg-deb --info` and `lintian` (no error allowed);
#   3. the package installed into a throw-away root with dpkg, where the
#      installed stashfix runs a batch check of the sample drive, the
#      installed stashfix-dos lists it, both say their version, their
#      completion loads, and `man -l` shows the installed manual pages
#      without a warning.
# Prints the package's path last; fails when any step fails.
#
#   tools/package.sh
set -euo pipefail
top=$(cd "$(dirname "$0")/.." && pwd)
build=$top/build/package

flags() { DEB_BUILD_MAINT_OPTIONS=hardening=+all dpkg-buildflags --get "$1" 2>/dev/null || true; }
# dpkg-buildflags comes with dpkg-dev, which setup.sh installs; the first
# run of setup.sh installs it before these flags are asked for.
bash "$top/tools/setup.sh" package >/dev/null
cxxflags="$(flags CPPFLAGS) $(flags CXXFLAGS)"
ldflags=$(flags LDFLAGS)
bash "$top/tools/setup.sh" package "-DCMAKE_CXX_FLAGS=$cxxflags" \
  "-DCMAKE_EXE_LINKER_FLAGS=$ldflags" >/dev/null
rm -f "$build"/stashfix_*.deb
(cd "$build" && cpack -G DEB >/dev/null)
deb=$(ls "$build"/stashfix_*.deb)

echo "== dpkg-deb --info $(basename "$deb")"
dpkg-deb --info "$deb"
echo "== lintian $(basename "$deb")"
status=0
tags=$(lintian --fail-on error --display-info "$deb" 2>&1) || status=$?
tags=$(grep -v '^running with root privileges' <<<"$tags" || true)
echo "${tags:-(no tags)}"
[ "$status" -eq 0 ] || { echo "lintian found an error"; exit 1; }

# A root of its own: dpkg's database in it, nothing of the build tree.
root=$(mktemp -d)
trap 'rm -rf "$root"' EXIT
mkdir -p "$root/var/lib/dpkg/info" "$root/var/lib/dpkg/updates"
: >"$root/var/lib/dpkg/status"
dpkg --root="$root" --force-depends --force-not-root --force-script-chrootless \
  --log=/dev/null -i "$deb" >/dev/null 2>&1
echo "== installed into a throw-away root"
(cd "$root" && find . -path ./var -prune -o -type f -print | sort)

installed=$root/usr/bin/stashfix
installed_dos=$root/usr/bin/stashfix-dos
project_version=$(sed -n 's/^project(stashfix VERSION \([0-9.]*\).*/\1/p' "$top/CMakeLists.txt")
for program in "$installed" "$installed_dos"; do
  version=$("$program" --version | head -n 1)
  [ "$version" = "$(basename "$program") $project_version" ] ||
    { echo "the installed $(basename "$program") says '$version'"; exit 1; }
  echo "$version"
done
for page in "$root"/usr/share/man/man1/*.1.gz; do
  warnings=$(MANWIDTH=80 man --warnings -l "$page" 2>&1 >/dev/null)
  [ -z "$warnings" ] || { echo "man -l $page: $warnings"; exit 1; }
  MANWIDTH=80 man -l "$page" 2>/dev/null | head -n 4
done
# man finds the pages by name in the root's manual folder.
for program in stashfix stashfix-dos; do
  [ "$(MANPATH=$root/usr/share/man man -w $program)" = "$root/usr/share/man/man1/$program.1.gz" ] ||
    { echo "man does not find $program(1) in the root"; exit 1; }
done

# The completion of both programs: bash-completion's loader finds it in the
# root's data folder, and it completes the installed stashfix's options.
for program in stashfix stashfix-dos; do
  loaded=$(PATH=$root/usr/bin:$PATH XDG_DATA_DIRS=$root/usr/share bash --norc --noprofile -c \
    "source /usr/share/bash-completion/bash_completion; __load_completion $program &&
     complete -p $program" 2>&1) || true
  [ "$loaded" = "complete -F _stashfix_complete $program" ] ||
    { echo "the installed completion of $program does not load: $loaded"; exit 1; }
done
completed=$(PATH=$root/usr/bin:$PATH bash --norc --noprofile -c \
  "source '$root/usr/share/bash-completion/completions/stashfix'
   COMP_LINE='stashfix --dri'; COMP_POINT=\${#COMP_LINE}; _stashfix_complete stashfix '' ''
   echo \"\${COMPREPLY[*]}\"")
[ "$completed" = "--drive" ] || { echo "the installed completion gives '$completed' for --dri"; exit 1; }
echo "the installed completion loads and completes --dri to $completed"

# A batch check of the sample drive: nineteen directories require backup.
MTOOLS_SKIP_CHECK=1 bash "$top/samples/make_sample_drive.sh" "$root/sample.img"
status=0
report=$(cd "$root" && "$installed" --drive C=sample.img --headless --sound off \
  --keys '\e\eq' --report - --fail-if-changed) || status=$?
[ "$status" -eq 3 ] || { echo "the batch check ended with $status, not 3"; exit 1; }
grep -q '"directories_requiring_backup": 19,' <<<"$report" ||
  { echo "unexpected report: $report"; exit 1; }
echo "batch check of the sample drive: status 3, 19 directories require backup"
# The installed stashfix-dos lists the same drive.
listing=$(cd "$root" && env -u STASHFIX_DRIVES "$installed_dos" --drive C=sample.img /C 'DIR C:\ /W')
grep -q '^ Volume in drive C is SAMPLE$' <<<"$listing" ||
  { echo "the installed stashfix-dos did not list the sample drive: $listing"; exit 1; }
echo "stashfix-dos lists the sample drive: $(grep 'file(s)' <<<"$listing" | tr -s ' ')"
echo "$deb"
