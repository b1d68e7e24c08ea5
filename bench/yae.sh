#!/bin/sh
# SCREEN 10 (and 11: the same files) beside SCREEN 12 and beside plain YJK, on
# the photos and on sharp-edged pictures: each photo fitted to 256 x 212 with
# ImageMagick (-resize 256x212!), and three pictures drawn with ImageMagick:
# coloured text and shapes on a flat ground, thin stripes of saturated colours,
# and a photo with a caption and a coloured box on it. Each is converted by
# sc7quality at its defaults (SCREEN 10, SCREEN 12) and by sc7quality --screen 10
# --simplest --dither none (each run's J, K from its mean colour, no palette
# pixel); what the preview shows is measured against the picture by sc7metrics.
# Prints the mean PSNR and blurred PSNR of each set, SCREEN 10's median time a
# picture on one core and its peak memory, then the goals and whether each is met.
# usage: bench/yae.sh [BUILD_DIR]   (photos: $PHOTOS, default ../shared/photos; runs: $RUNS, default 5)
set -e
here=$(cd "$(dirname "$0")" && pwd)
if [ -n "$1" ]; then
    build=$(cd "$1" && pwd)
else
    build="$here/../build-bench-quality"
    cmake -S "$here/.." -B "$build" -DCMAKE_BUILD_TYPE=Release -DMSX_TESTS=OFF >/dev/null
    cmake --build "$build" -j2 --target sc7quality sc7metrics >/dev/null
    build=$(cd "$build" && pwd)
fi
photos=${PHOTOS:-"$here/../../shared/photos"}
runs=${RUNS:-5}
one_core=
if command -v taskset >/dev/null; then one_core="taskset -c 0"; fi
work=$(mktemp -d)
trap 'rm -rf "$work"' EXIT
results="$work/results"
: >"$results"

# The sharp-edged pictures, 256 x 212.
mkdir -p "$work/sharp"
convert -size 256x212 xc:'#203050' -fill '#f0e040' -draw 'rectangle 10,10 120,60' \
    -fill '#e02020' -draw 'circle 180,50 210,70' -fill white -pointsize 18 -draw "text 12,100 'Hello MSX2+ 1234'" \
    -fill '#20c040' -pointsize 14 -draw "text 12,130 'Sharp edges: red/green/blue'" \
    -fill '#ff00ff' -draw 'line 0,150 255,200' -fill '#00ffff' -draw 'rectangle 130,140 250,205' \
    -fill black -pointsize 12 -draw "text 135,170 'text on cyan'" -depth 8 -strip "$work/sharp/text.png"
convert -size 256x212 xc:'#1e285a' \
    -fill '#faf01e' -draw 'rectangle 0,0 1,211' -draw 'rectangle 16,0 17,211' -draw 'rectangle 32,0 34,211' \
    -fill '#e61414' -draw 'rectangle 48,0 48,211' -draw 'rectangle 64,0 66,211' -draw 'rectangle 80,20 255,21' \
    -fill '#14dc3c' -draw 'rectangle 96,0 97,211' -draw 'rectangle 0,60 255,61' -draw 'rectangle 0,100 255,100' \
    -fill white -draw 'rectangle 128,0 128,211' -draw 'rectangle 0,150 255,152' -depth 8 -strip "$work/sharp/stripes.png"
for photo in "$photos"/*.png "$photos"/*.jpg; do
    [ -e "$photo" ] || continue
    convert "$photo" -resize '256x212!' -fill '#ffff00' -pointsize 16 -draw "text 10,30 'Caption: 2026'" \
        -fill '#ff2020' -draw 'rectangle 200,150 240,200' -depth 8 -strip "$work/sharp/captioned.png"
    break
done

# set, picture file
measure() {
    set_name=$1 picture=$2
    name=$(basename "$picture")
    dir="$work/$set_name-${name%.*}"
    mkdir -p "$dir/ten" "$dir/twelve" "$dir/plain"
    convert "$picture" -resize '256x212!' -depth 8 -strip "$dir/in.png"
    convert "$dir/in.png" -strip ppm:"$dir/source.ppm"
    command="$one_core $build/quality/sc7quality $dir/in.png --screen 10 -o $dir/ten --name P"
    timing=$(python3 "$here/measure.py" --runs "$runs" --shell --plain -- "$command")
    "$build/quality/sc7quality" "$dir/in.png" --screen 12 -o "$dir/twelve" --name P
    "$build/quality/sc7quality" "$dir/in.png" --screen 10 --simplest --dither none -o "$dir/plain" --name P
    line="$set_name ${name%.*}"
    for kind in ten twelve plain; do
        python3 "$here/modes.py" shown-yjk "$dir/$kind/P.BMP" "$dir/$kind.ppm"
        line="$line $("$build/tools/sc7metrics" "$dir/source.ppm" "$dir/$kind.ppm")"
    done
    echo "$line $timing" >>"$results"
    rm -rf "$dir"
}
for photo in "$photos"/*.png "$photos"/*.jpg; do
    [ -e "$photo" ] || continue
    measure photos "$photo"
done
for picture in "$work"/sharp/*.png; do measure sharp "$picture"; done

python3 - "$results" <<'PY'
import sys
rows = {}
for line in open(sys.argv[1]):
    f = line.split()
    value = lambda field: float(field.split("=")[1])
    rows.setdefault(f[0], []).append({
        "name": f[1],
        "ten": value(f[2]), "ten_blurred": value(f[3]),
        "twelve": value(f[7]), "twelve_blurred": value(f[8]),
        "plain": value(f[12]), "plain_blurred": value(f[13]),
        "ms": float(f[17]), "kb": int(f[19])})
mean = lambda picked, key: sum(r[key] for r in picked) / len(picked)
print(f"{'set':8} {'pictures':>8} {'SCREEN 10':>16} {'SCREEN 12':>16} {'plain YJK':>16} {'ms':>6} {'peak MB':>7}")
print(f"{'':8} {'':8} {'PSNR':>7} {'blurred':>8} {'PSNR':>7} {'blurred':>8} {'PSNR':>7} {'blurred':>8}")
for label, picked in rows.items():
    m = {key: mean(picked, key) for key in picked[0] if key != "name"}
    print(f"{label:8} {len(picked):8} {m['ten']:7.2f} {m['ten_blurred']:8.2f} {m['twelve']:7.2f} {m['twelve_blurred']:8.2f} "
          f"{m['plain']:7.2f} {m['plain_blurred']:8.2f} {m['ms']:6.1f} {max(r['kb'] for r in picked) / 1024:7.1f}")
for r in rows.get("sharp", []):
    print(f"  {r['name']:14} SCREEN 10 {r['ten']:6.2f} / {r['ten_blurred']:6.2f}   SCREEN 12 {r['twelve']:6.2f} / {r['twelve_blurred']:6.2f}")
verdict = lambda ok: "met" if ok else "MISSED"
every = [r for picked in rows.values() for r in picked]
slowest = max(r["ms"] for r in every)
peak = max(r["kb"] for r in every) / 1024
print()
if "sharp" in rows:
    s = {key: mean(rows["sharp"], key) for key in ("ten", "twelve", "ten_blurred", "twelve_blurred")}
    print(f"sharp edges: PSNR {s['ten'] - s['twelve']:+.2f} dB, blurred {s['ten_blurred'] - s['twelve_blurred']:+.2f} dB "
          f"over SCREEN 12 (well above: >= +2) {verdict(s['ten'] - s['twelve'] >= 2 and s['ten_blurred'] - s['twelve_blurred'] >= 2)}")
if "photos" in rows:
    p = {key: mean(rows["photos"], key) for key in ("ten_blurred", "twelve_blurred")}
    print(f"photos: blurred PSNR {p['ten_blurred'] - p['twelve_blurred']:+.2f} dB against SCREEN 12's default (>= 0) "
          f"{verdict(p['ten_blurred'] >= p['twelve_blurred'])}")
print(f"slowest median {slowest:.1f} ms a picture (< 150) {verdict(slowest < 150)}; peak {peak:.1f} MB (< 32) {verdict(peak < 32)}")
PY
