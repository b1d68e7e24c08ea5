#!/bin/sh
# Remakes docs/tiles.png: one photo in SCREEN 2 and SCREEN 4, each as
# sc7convert's STEM.PNG shows it (what the MSX shows), beside the photo as
# sc7convert fills the screen with it; pixels doubled (512 x 384), no filtering.
# usage: scripts/tiles-docs.sh [BUILD_DIR] [PHOTO]  (default: ../shared/photos/astronaut.png)
set -e
root=$(cd "$(dirname "$0")/.." && pwd)
build=$(cd "${1:-$root/build}" && pwd)
photo=${2:-"$root/../shared/photos/astronaut.png"}
work=$(mktemp -d)
trap 'rm -rf "$work"' EXIT
# The area --fill takes: the screen's shape with its 8 : 7 pixels, 585 : 384; squeezed
# to 512 x 384 as the screens' pixels are shown square here.
convert "$photo" -resize '585x384^' -gravity center -extent 585x384 -resize '512x384!' "$work/photo.png"
tiles="-label photo $work/photo.png"
for screen in 2 4; do
    "$build/sc7convert/sc7convert" --screen $screen --fill -o "$work/s$screen" "$photo" >/dev/null
    view=$(ls "$work/s$screen"/*.PNG | grep -v '\.PRV\.PNG$')
    convert "$view" -filter point -resize '512x384!' "$work/s$screen/tile.png"
    tiles="$tiles -label \"SCREEN $screen\" $work/s$screen/tile.png"
done
eval montage $tiles -tile 3x1 -geometry +4+4 -pointsize 18 "$root/docs/tiles.png"
echo "docs/tiles.png"
