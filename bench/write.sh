#!/usr/bin/env bash
# The whole-file writer's smaller files (WriteOptions::Optimize, through
# write_smaller) against gifsicle -O3 on the same animations: bytes written
# and wall time (median of hyperfine's runs) of each.
#   bench/write.sh BUILD_DIR      (a build with bin/write_smaller, bin/gifsample)
#
# The animations are made here by ImageMagick from its built-in pictures and
# by gifsample, the kinds real ones are: scrolling, a spinner, a crossfade, a
# counter and a clock, a sprite over a still background and on a clear one,
# a spinning sticker on a clear background, a screen recording's small
# changes, a pan over a photo, plasma; as full frames (ImageMagick's way
# unless asked) and as ImageMagick optimizes them (-layers Optimize). Both
# outputs of every file must show the input's frames (composed by
# ImageMagick), or the line is an error and the script stops.
# GIF87SUITE_BENCH_QUICK=1 (not 0) makes a quick run: four animations, each
# command once, which shows that the benchmark works (the tests run it so)
# and measures nothing.
set -euo pipefail
BUILD=${1:-build-bench}
OURS=$(realpath "$BUILD/bin/write_smaller")
SAMPLE=$(realpath "$BUILD/bin/gifsample")
WORK=$(mktemp -d)
trap 'rm -rf "$WORK"' EXIT
cd "$WORK"

QUICK=
if [[ -n "${GIF87SUITE_BENCH_QUICK:-}" && "$GIF87SUITE_BENCH_QUICK" != 0 ]]; then
  QUICK=1 WARMUP=0 RUNS=1
else
  WARMUP=1 RUNS=5
fi

# im NAME CONVERT_ARGUMENTS...: NAME.gif by ImageMagick.
im() {
  local name=$1
  shift
  convert "$@" "gif:$name.gif"
}

make_corpus() {
  local a=() i t w
  for i in $(seq 0 7 139); do a+=('(' -clone 0 -roll "+$i+0" ')'); done
  im rose_scroll rose: -resize '140x92!' -delay 6 -loop 0 "${a[@]}" -delete 0
  a=()
  for i in $(seq 0 24); do
    a+=('(' -clone 0 -pointsize 28 -fill white -annotate +8+30 "$(printf %04d "$i")" ')')
  done
  im counter -seed 3 plasma:fractal -resize '120x40!' -delay 50 -loop 0 "${a[@]}" -delete 0
  im layers_counter counter.gif -layers Optimize
  "$SAMPLE" -s 96x64 -b 6 -n 30 -p plasma plasma96x64x30.gif
  [[ -n "$QUICK" ]] && return
  a=()
  for i in $(seq 0 20 340); do a+=('(' -clone 0 -rotate "$i" -gravity center -extent 160x120 +repage ')'); done
  im logo_spinner logo: -resize '160x120!' -background white -delay 4 -loop 0 "${a[@]}" -delete 0
  im crossfade rose: '(' granite: -resize '70x46!' ')' '(' wizard: -resize '70x46!' ')' \
    -delay 8 -morph 5 -loop 0
  im layers_crossfade crossfade.gif -layers Optimize
  a=()
  for i in $(seq 0 29); do
    a+=('(' -clone 0 -pointsize 30 -fill yellow -annotate +12+36 "$(printf 12:04:%02d "$i")" ')')
  done
  im clock -size 160x48 xc:navy -delay 100 -loop 0 "${a[@]}" -delete 0
  a=()
  for i in $(seq 0 15); do
    a+=('(' -clone 0 '(' rose: -resize '40x26!' ')' -geometry "+$((i * 10))+$((20 + i % 5 * 20))"
      -composite ')')
  done
  im sprite_still granite: -resize '200x150!' -delay 5 -loop 0 "${a[@]}" -delete 0
  im layers_sprite sprite_still.gif -layers Optimize
  a=()
  for i in $(seq 0 15); do
    a+=('(' -size 120x80 xc:none -fill red -draw "circle $((10 + i * 6)),40 $((10 + i * 6)),52" ')')
  done
  im sprite_clear -dispose background -delay 6 -loop 0 "${a[@]}"
  a=()
  for i in $(seq 0 30 330); do
    a+=('(' -clone 0 -background none -rotate "$i" -gravity center -extent 120x120 +repage ')')
  done
  im sticker_spin '(' rose: -resize '80x52!' -alpha set -background none -gravity center \
    -extent 80x80 ')' -dispose background -delay 5 -loop 0 "${a[@]}" -delete 0
  a=() t='$'
  for w in ls -la cd src make all ./run --fast echo done git status; do
    t="$t $w"
    a+=('(' -clone 0 -pointsize 12 -fill black -annotate +4+14 "$t" ')')
  done
  im typing -size 240x160 xc:white -delay 20 -loop 0 "${a[@]}" -delete 0
  a=()
  for i in $(seq 0 11); do
    a+=('(' -clone 0 '(' wizard: -resize '64x80!' ')' -geometry "+$((i * 14))+90" -composite ')')
  done
  im wizard_walk -size 240x180 xc:lightblue -delay 8 -loop 0 "${a[@]}" -delete 0
  im layers_wizard wizard_walk.gif -layers Optimize
  "$SAMPLE" -s 160x120 -b 8 -n 20 -p plasma plasma160x120x20.gif
  a=()
  for i in $(seq 0 8 120); do a+=('(' -clone 0 -crop "220x160+0+$i" +repage ')'); done
  im photo_pan wizard: -resize '220x280!' -delay 7 -loop 0 "${a[@]}" -delete 0
}
make_corpus

# shows_frames INPUT OUTPUT...: every output shows the input's frames, as
# ImageMagick composes them (-coalesce), a transparent pixel as any other.
# (Pillow 9 puts back the wrong canvas after some runs of frames with
# disposal 3, which browsers and ImageMagick compose alike.)
shows_frames() {
  local f
  for f in "$@"; do convert "$f" -coalesce rgba:"$f.rgba"; done
  /usr/bin/python3 - "$@" <<'PY'
import sys
def frames(path):
    data = bytearray(open(path + ".rgba", "rb").read())
    for i in range(3, len(data), 4):
        if data[i] == 0:
            data[i - 3:i] = b"\0\0\0"
    return bytes(data)
want = frames(sys.argv[1])
for out in sys.argv[2:]:
    if frames(out) != want:
        sys.exit(f"write: {out} does not show the frames of {sys.argv[1]}")
PY
}

total_in=0 total_ours=0 total_gifsicle=0
for gif in *.gif; do
  name=${gif%.gif}
  [[ "$name" == *.ours || "$name" == *.gifsicle ]] && continue
  ours="$OURS $gif $name.ours.gif"
  gsc="gifsicle --no-warnings -O3 $gif -o $name.gifsicle.gif"
  hyperfine -N --style none --warmup "$WARMUP" --runs "$RUNS" --export-json "$name.json" "$ours" "$gsc" \
    >/dev/null
  shows_frames "$gif" "$name.ours.gif" "$name.gifsicle.gif"
  in=$(stat -c %s "$gif") o=$(stat -c %s "$name.ours.gif") g=$(stat -c %s "$name.gifsicle.gif")
  total_in=$((total_in + in)) total_ours=$((total_ours + o)) total_gifsicle=$((total_gifsicle + g))
  /usr/bin/python3 - "$name" "$name.json" "$in" "$o" "$g" <<'PY'
import json, statistics, sys
name, path, given, ours, gifsicle = sys.argv[1], sys.argv[2], *map(int, sys.argv[3:])
o, g = (statistics.median(r["times"]) for r in json.load(open(path))["results"])
print(f"write {name} ours={ours} gifsicle_O3={gifsicle} ratio={ours / gifsicle:.3f} "
      f"ours_time={o:.4f} s gifsicle_time={g:.4f} s (given {given})")
PY
done
echo "write total ours=$total_ours gifsicle_O3=$total_gifsicle" \
  "ratio=$(/usr/bin/python3 -c "print(f'{$total_ours / $total_gifsicle:.3f}')") (given $total_in)"
