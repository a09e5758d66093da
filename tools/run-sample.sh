#!/usr/bin/env bash
# Sets up, builds, and runs stashfix on the bundled sample drive as C:.
# Extra arguments go to stashfix (for example --sound off, or /D).
set -euo pipefail
top=$(cd "$(dirname "$0")/.." && pwd)
bash "$top/tools/setup.sh" release
mkdir -p "$top/build/sample"
image=$top/build/sample/sample-drive.img
if [ ! -e "$image" ] || [ "$top/samples/make_sample_drive.sh" -nt "$image" ]; then
  bash "$top/samples/make_sample_drive.sh" "$image"
fi
cd "$top/build/sample"
exec "$top/build/release/stashfix" --drive "C=$image" "$@"
