#!/usr/bin/env bash
# The converter against gifsicle --interlace on the same files: wall time
# (median of hyperfine's runs), CPU time and peak memory of each.
#   bench/convert.sh BUILD_DIR      (a Release build with bin/wevlin, bin/gifsample)
#
# Both outputs of every file must show the input's frames (read by Pillow),
# or the times mean nothing. GIF87SUITE_BENCH_QUICK=1 (not 0) makes a quick
# run: each command once, no warm-up, one peak, which shows that the
# benchmark works (the tests run it so) and measures nothing.
#
# Wevlin's screen copy holds at most 1024 x 480 pixels, so the large single
# picture is the largest screen it takes. The small picture is mostly process
# start; the small animation is many small frames, each asked about and
# re-encoded (and once more with -i, nothing asked: anim96x64x40_i); the
# large one is 40 frames of 640 x 480, converted with -i (nothing asked).
# (The tone at the end of every file is not held when standard output is not
# a terminal, so it adds nothing to the times.)
set -euo pipefail
BUILD=${1:-build-bench}
WEVLIN=$(realpath "$BUILD/bin/wevlin")
SAMPLE=$(realpath "$BUILD/bin/gifsample")
WORK=$(mktemp -d)
trap 'rm -rf "$WORK"' EXIT
cd "$WORK"

if [[ -n "${GIF87SUITE_BENCH_QUICK:-}" && "$GIF87SUITE_BENCH_QUICK" != 0 ]]; then
  WARMUP=0 RUNS=1 PEAKS=1
else
  WARMUP=2 RUNS=15 PEAKS=5
fi

"$SAMPLE" -s 1024x480 -b 8 photo1024x480.gif
"$SAMPLE" -s 640x480 -b 8 -n 8 -l eight640x480.gif
"$SAMPLE" -s 64x48 -b 4 -p plasma small64x48.gif
"$SAMPLE" -s 96x64 -b 6 -n 40 -p plasma anim96x64x40.gif
"$SAMPLE" -s 640x480 -b 8 -n 40 -p plasma anim640x480x40.gif

# Median of the peak resident set sizes of PEAKS runs, in KiB.
peak() {
  local i
  for ((i = 0; i < PEAKS; ++i)); do
    /usr/bin/time -f %M sh -c "$1" 2>&1 >/dev/null | tail -n 1
  done | sort -n | sed -n "$(((PEAKS + 1) / 2))p"
}

# decodes_back INPUT OUTPUT...: every output shows the input's frames.
decodes_back() {
  /usr/bin/python3 - "$@" <<'PY'
import sys
from PIL import Image, ImageSequence
def frames(path):
    with Image.open(path) as im:
        return [f.convert("RGB").tobytes() for f in ImageSequence.Iterator(im)]
want = frames(sys.argv[1])
for out in sys.argv[2:]:
    if frames(out) != want:
        sys.exit(f"convert: {out} does not show the frames of {sys.argv[1]}")
PY
}

# bench_file NAME KEYS [WEVLIN_OPTIONS]
bench_file() {
  local name=$1 keys=$2 options=${3:-}
  printf '%s' "$keys" >"$name.keys"
  local wev="PC_DISPLAY=none '$WEVLIN' $options $name.gif $name.wevlin.gif <$name.keys >/dev/null"
  local gsi="gifsicle --no-warnings --interlace $name.gif -o $name.gifsicle.gif"
  hyperfine --style none --warmup "$WARMUP" --runs "$RUNS" --export-json "$name.json" "$wev" "$gsi" \
    >/dev/null
  decodes_back "$name.gif" "$name.wevlin.gif" "$name.gifsicle.gif"
  /usr/bin/python3 - "$name" "$name.json" <<'PY'
import json, statistics, sys
name, path = sys.argv[1], sys.argv[2]
w, g = json.load(open(path))["results"]
wm, gm = statistics.median(w["times"]), statistics.median(g["times"])
print(f"convert {name} wevlin={wm:.4f} s gifsicle={gm:.4f} s ratio={wm / gm:.2f}")
wc, gc = w["user"] + w["system"], g["user"] + g["system"]
print(f"convert {name} wevlin_cpu={wc:.4f} s gifsicle_cpu={gc:.4f} s ratio={wc / gc:.2f}")
PY
  echo "convert $name wevlin_peak=$(peak "$wev") KiB gifsicle_peak=$(peak "$gsi") KiB"
}

bench_file photo1024x480 y
bench_file eight640x480 yyyyyyyy
bench_file small64x48 y
bench_file anim96x64x40 "$(printf 'y%.0s' {1..40})"
# The same small animation converted with -i, nothing asked.
cp anim96x64x40.gif anim96x64x40_i.gif
bench_file anim96x64x40_i "" -i
bench_file anim640x480x40 "" -i
