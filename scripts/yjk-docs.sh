#!/bin/sh
# Remakes docs/screen12.png: one photo in SCREEN 8 (the MSX2's 256 fixed colours)
# beside the MSX2+'s SCREEN 12 (YJK), one page and interlaced, each as
# sc7convert's STEM.PNG shows it, its pixels repeated to 512 x 424 as in
# docs/modes.png. ImageMagick only repeats pixels and lays the tiles out.
# usage: scripts/yjk-docs.sh [BUILD_DIR] [PHOTO]  (default: makepicture's photo)
set -e
root=$(cd "$(dirname "$0")/.." && pwd)
build=$(cd "${1:-$root/build}" && pwd)
work=$(mktemp -d)
trap 'rm -rf "$work"' EXIT
photo=${2:-}
if [ -z "$photo" ]; then
    photo="$work/photo.bmp"
    "$build/tools/makepicture" "$photo" 640 480 photo
fi
tiles=""
for mode in "8 --no-interlace" "12 --no-interlace" "12 --interlace"; do
    set -- $mode
    out="$work/s$1$2"
    "$build/sc7convert/sc7convert" --screen "$1" "$2" -o "$out" "$photo" >/dev/null
    view=$(ls "$out"/*.PNG | grep -v '\.PRV\.PNG$')
    label="SCREEN $1"
    [ "$2" = --interlace ] && label="$label interlaced"
    convert "$view" -filter point -resize '512x424!' "$out/tile.png"
    tiles="$tiles -label \"$label\" $out/tile.png"
done
eval montage $tiles -tile 3x1 -geometry +4+4 -pointsize 18 "$root/docs/screen12.png"
echo "docs/screen12.png"
