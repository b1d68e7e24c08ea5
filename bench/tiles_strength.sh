#!/bin/sh
# How far the tile converter's dither trades plain error for blurred error on a
# tile screen (SCREEN 2 unless $SCREEN; on SCREEN 2 the strength also sets the
# plain error's weight in the row refinement after the dither, (1 - S) / S x 2/3,
# quality/tile_refine.cpp): each photo fitted to 256 x 192 with
# ImageMagick (-resize 256x192!), converted by sc7quality at each strength of
# $STRENGTHS (0 being --dither none), what the files show measured against the
# fitted photo by sc7metrics, beside the simplest conversion (each row's two most
# frequent nearest colours, bench/modes.py simplest-tiles). Prints per strength
# the mean PSNR and blurred PSNR and whether the screen's two goals (PSNR not
# below the simplest's, blurred PSNR 2 dB above it) are met.
# usage: bench/tiles_strength.sh BUILD_DIR   (photos: $PHOTOS, default ../shared/photos;
#        strengths: $STRENGTHS, default "0 0.05 0.1 0.15 0.2 0.3 0.7 1")
set -e
here=$(cd "$(dirname "$0")" && pwd)
if [ -z "$1" ]; then
    echo "usage: $0 BUILD_DIR" >&2
    exit 2
fi
build=$(cd "$1" && pwd)
photos=${PHOTOS:-"$here/../../shared/photos"}
screen=${SCREEN:-2}
strengths=${STRENGTHS:-"0 0.05 0.1 0.15 0.2 0.3 0.7 1"}
work=$(mktemp -d)
trap 'rm -rf "$work"' EXIT
shown=shown
if [ "$screen" = 2 ]; then shown=shown-rgb; fi  # SCREEN 2's preview holds its fixed colours as shown
for photo in "$photos"/*.png "$photos"/*.jpg; do
    [ -e "$photo" ] || continue
    name=$(basename "$photo")
    name=${name%.*}
    convert "$photo" -resize "256x192!" -depth 8 -strip "$work/$name.png"
    convert "$work/$name.png" -strip ppm:"$work/$name.ppm"
    python3 "$here/modes.py" simplest-tiles "$work/$name.ppm" "$screen" "$work/$name.simplest.ppm"
    echo "simplest $name $("$build/tools/sc7metrics" "$work/$name.ppm" "$work/$name.simplest.ppm")" >>"$work/results"
    for strength in $strengths; do
        dither="--strength $strength"
        if [ "$strength" = 0 ]; then dither="--dither none"; fi
        "$build/quality/sc7quality" "$work/$name.png" --screen "$screen" $dither -o "$work/out" --name P >/dev/null
        python3 "$here/modes.py" "$shown" "$work/out/P.BMP" "$work/$name.out.ppm"
        echo "$strength $name $("$build/tools/sc7metrics" "$work/$name.ppm" "$work/$name.out.ppm")" >>"$work/results"
    done
done
python3 - "$work/results" "$screen" <<'PY'
import sys
rows = {}
for line in open(sys.argv[1]):
    f = line.split()
    named = dict(field.split("=") for field in f[2:])
    rows.setdefault(f[0], []).append((float(named["psnr"]), float(named["blurred"])))
mean = lambda picked, i: sum(r[i] for r in picked) / len(picked)
simple_psnr, simple_blurred = mean(rows["simplest"], 0), mean(rows["simplest"], 1)
print(f"SCREEN {sys.argv[2]}, {len(rows['simplest'])} photos; simplest: PSNR {simple_psnr:.2f}, blurred {simple_blurred:.2f}")
print(f"{'strength':>8} {'PSNR':>6} {'blurred':>7}  goals")
for strength, picked in rows.items():
    if strength == "simplest":
        continue
    psnr, blurred = mean(picked, 0), mean(picked, 1)
    verdict = lambda ok: "met" if ok else "MISSED"
    print(f"{strength:>8} {psnr:6.2f} {blurred:7.2f}  PSNR {psnr - simple_psnr:+.2f} {verdict(psnr >= simple_psnr)}, "
          f"blurred {blurred - simple_blurred:+.2f} {verdict(blurred - simple_blurred >= 2)}")
PY
