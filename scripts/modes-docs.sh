#!/bin/sh
# Remakes docs/modes.png: one photo in every screen mode side by side, each as
# sc7convert's STEM.PNG shows it (what the MSX2 shows), its pixels repeated to
# the 512 x 424 grid of SCREEN 7 interlaced so that all tiles have one shape.
# ImageMagick only repeats pixels and lays the tiles out (no filtering).
# usage: scripts/modes-docs.sh [BUILD_DIR] [PHOTO]  (default: makepicture's photo)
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
for interlace in --no-interlace --interlace; do
    for screen in 5 6 7 8; do
        out="$work/s$screen$interlace"
        "$build/sc7convert/sc7convert" --screen $screen $interlace -o "$out" "$photo" >/dev/null
        view=$(ls "$out"/*.PNG | grep -v '\.PRV\.PNG$')
        label="SCREEN $screen"
        [ "$interlace" = --interlace ] && label="$label interlaced"
        convert "$view" -filter point -resize '512x424!' "$out/tile.png"
        tiles="$tiles -label \"$label\" $out/tile.png"
    done
done
eval montage $tiles -tile 4x2 -geometry +4+4 -pointsize 18 "$root/docs/modes.png"
echo "docs/modes.png"
