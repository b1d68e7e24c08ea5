#!/bin/sh
# Remakes the README's close-ups of the quality converter in docs/: a face and a
# sky from the photos, each as the photo (resized to 512 x 424 by rescale), the
# field dither alone (--no-refine, the default before the refinement) and the
# default, side by side at twice the size, pixels as squares. ImageMagick only
# crops, scales and joins the pictures.
# usage: scripts/quality-docs.sh [BUILD_DIR]   (photos: $PHOTOS, default ../shared/photos)
set -e
root=$(cd "$(dirname "$0")/.." && pwd)
build=$(cd "${1:-$root/build}" && pwd)
photos=${PHOTOS:-"$root/../shared/photos"}
work=$(mktemp -d)
trap 'rm -rf "$work"' EXIT
# name, photo, crop (width x height + left + top on the 512 x 424 picture)
for shot in "face astronaut.png 160x120+150+30" "sky rocket.jpg 160x120+20+20"; do
    set -- $shot
    dir="$work/$1"
    mkdir -p "$dir/dither" "$dir/default"
    convert "$photos/$2" BMP3:"$dir/photo.bmp"
    (cd "$dir" && printf 'photo.bmp\nin.bmp\n3\n424\n512\n' | "$build/rescale/rescale" >/dev/null)
    "$build/quality/sc7quality" "$dir/in.bmp" -o "$dir/dither" --no-refine
    "$build/quality/sc7quality" "$dir/in.bmp" -o "$dir/default"
    for route in dither default; do
        "$build/tools/msxdecode" "$dir/$route" --full -o "$dir/$route.bmp" >/dev/null
    done
    for picture in in dither default; do
        convert "$dir/$picture.bmp" -crop "$3" +repage -filter point -resize 200% "$dir/$picture-2x.png"
    done
    convert "$dir/in-2x.png" "$dir/dither-2x.png" "$dir/default-2x.png" -bordercolor white -border 4 +append \
        "$root/docs/quality-$1.png"
    echo "docs/quality-$1.png"
done
