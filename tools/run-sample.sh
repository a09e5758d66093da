#!/usr/bin/env bash
# Sets up, builds, and runs stashfix on the bundled sample drive as C:, with
# our DOS (stashfix-dos) as its command interpreter and two diskette boxes as
# A: and B:, so that automated backup (key A) really backs up.
# Extra arguments go to stashfix (for example --sound off, or /D).
# To start the sample over, remove build/sample; the next run makes it anew.
set -euo pipefail
top=$(cd "$(dirname "$0")/.." && pwd)
bash "$top/tools/setup.sh" release
sample=$top/build/sample
mkdir -p "$sample"
image=$sample/sample-drive.img
if [ ! -e "$image" ] || [ "$top/samples/make_sample_drive.sh" -nt "$image" ]; then
  bash "$top/samples/make_sample_drive.sh" "$image"
fi
cd "$sample"
export COMSPEC=$top/build/release/stashfix-dos
exec "$top/build/release/stashfix" --drive "C=$image" --diskettes "A=$sample/diskettes-a" \
  --diskettes "B=$sample/diskettes-b" "$@"
