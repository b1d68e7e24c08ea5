#!/bin/sh
# Remakes the README's pictures of sc7convert in docs/: the test photo that
# makepicture draws, and sc7convert's preview and MSX view of it. ImageMagick
# only turns the photo's BMP into a PNG (no change to its pixels).
# usage: scripts/front-docs.sh [BUILD_DIR]
set -e
root=$(cd "$(dirname "$0")/.." && pwd)
build=$(cd "${1:-$root/build}" && pwd)
work=$(mktemp -d)
trap 'rm -rf "$work"' EXIT
"$build/tools/makepicture" "$work/photo.bmp" 640 480 photo
"$build/sc7convert/sc7convert" "$work/photo.bmp" -o "$work" >/dev/null
convert "$work/photo.bmp" "$root/docs/front-photo.png"
cp "$work/PHOTO.PRV.PNG" "$root/docs/front-preview.png"
cp "$work/PHOTO.PNG" "$root/docs/front-msxview.png"
echo "docs/front-photo.png, docs/front-preview.png, docs/front-msxview.png"
