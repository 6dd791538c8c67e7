#!/usr/bin/env bash
# Reading from Python: every frame of a file as RGBA numpy arrays, by the
# gif87suite module (python/) and by Pillow, on the same files.
#   bench/python_read.sh BUILD_DIR   (a Release build with bin/gifsample and the module's library)
# GIF87SUITE_BENCH_QUICK=1 (not 0): each side timed once, measuring nothing.
set -euo pipefail
BUILD=$(realpath "${1:-build-bench}")
SOURCE=$(realpath "$(dirname "$0")/..")
LIBRARY=$BUILD/python/libgif87suite_python.so
[[ -f "$LIBRARY" ]] || LIBRARY=$(ls "$BUILD"/gif/libtolve.so.* | head -1)
WORK=$(mktemp -d)
trap 'rm -rf "$WORK"' EXIT

"$BUILD/bin/gifsample" -s 1024x480 -b 8 "$WORK/photo1024x480.gif"
"$BUILD/bin/gifsample" -s 640x480 -b 8 -n 40 -p plasma "$WORK/anim640x480x40.gif"
PYTHONPATH=$SOURCE/python GIF87SUITE_LIBRARY=$LIBRARY PYTHONDONTWRITEBYTECODE=1 \
  /usr/bin/python3 "$SOURCE/bench/python_read.py" "$WORK/photo1024x480.gif" "$WORK/anim640x480x40.gif"
