#!/bin/sh
# Remakes docs/screen10.png: one photo with a caption and a coloured box on it,
# as SCREEN 12 and as SCREEN 10 show it (sc7convert's STEM.PNG, what the MSX2+
# shows), beside the picture itself, each pixel repeated to 512 x 424 (no
# filtering), and a close-up of the caption in each.
# usage: scripts/yae-docs.sh [BUILD_DIR] [PHOTO]  (default: makepicture's photo)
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
convert "$photo" -resize '256x212!' -fill '#ffff00' -pointsize 16 -draw "text 10,30 'Caption: 2026'" \
    -fill '#ff2020' -draw 'rectangle 200,150 240,200' -depth 8 -strip "$work/picture.png"
tiles="-label picture $work/picture.png"
for screen in 12 10; do
    "$build/sc7convert/sc7convert" --screen $screen --stretch -o "$work/s$screen" "$work/picture.png" >/dev/null
    tiles="$tiles -label \"SCREEN $screen\" $work/s$screen/PICTURE.PNG"
done
for tile in $work/picture.png $work/s12/PICTURE.PNG $work/s10/PICTURE.PNG; do
    convert "$tile" -filter point -resize '512x424!' "$tile.big.png"
    convert "$tile" -crop 128x40+0+8 -filter point -resize '512x160!' "$tile.close.png"
done
montage -label picture "$work/picture.png.big.png" -label "SCREEN 12" "$work/s12/PICTURE.PNG.big.png" \
    -label "SCREEN 10" "$work/s10/PICTURE.PNG.big.png" -label "" "$work/picture.png.close.png" \
    -label "" "$work/s12/PICTURE.PNG.close.png" -label "" "$work/s10/PICTURE.PNG.close.png" \
    -tile 3x2 -geometry +4+4 -pointsize 18 "$root/docs/screen10.png"
echo "docs/screen10.png"
