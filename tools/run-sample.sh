#!/usr/bin/env bash
# Sets up, builds, and runs stashfix on the bundled sample drive as C:, with
# our DOS (stashfix-dos) as its command interpreter and two diskette boxes as
# A: and B:, so that automated backup (key A) really backs up.
# Extra arguments go to stashfix (for example --sound off, or /D).
# To start the sample over, remove build/sample; the next run makes it anew.
#
# It installs only what building and running the programs needs and builds
# the two programs alone (the preset "programs", in build/programs/): no test
# and no benchmark. tools/run-tests.sh builds and runs everything else.
set -euo pipefail
top=$(cd "$(dirname "$0")/.." && pwd)
bash "$top/tools/setup.sh" programs
sample=$top/build/sample
mkdir -p "$sample"
image=$sample/sample-drive.img
if [ ! -e "$image" ] || [ "$top/samples/make_sample_drive.sh" -nt "$image" ]; then
  bash "$top/samples/make_sample_drive.sh" "$image"
fi
cd "$sample"
export COMSPEC=$top/build/programs/stashfix-dos
exec "$top/build/programs/stashfix" --drive "C=$image" --diskettes "A=$sample/diskettes-a" \
  --diskettes "B=$sample/diskettes-b" "$@"
