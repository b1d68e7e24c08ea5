#!/bin/sh
# The web page's speed in headless Chromium on this machine: a 512 x 424 photo
# converted in the default mode (the converter's own time, median and best of
# $RUNS: resize, conversion and the view; the PNGs, the ROM and the disk, which
# the page makes at the first click on one, timed apart), and a 12-megapixel JPEG
# from choosing it to seeing its MSX view
# (decode, resize, conversion, drawing). Prints the figures against the goals
# (under 150 ms and under 2 s) and saves a screenshot of the page.
# usage: bench/web.sh [BUILD_DIR]   (photos: $PHOTOS, default ../shared/photos; runs: $RUNS, default 7)
set -e
here=$(cd "$(dirname "$0")" && pwd)
build=$(cd "${1:-$here/../build}" && pwd)
photos=${PHOTOS:-"$here/../../shared/photos"}
page="$build/web/index.html"
if [ ! -e "$page" ]; then
    echo "bench/web.sh: $page: no page (build with emscripten: scripts/install-deps.sh test)" >&2
    exit 1
fi
work=$(mktemp -d)
trap 'rm -rf "$work"' EXIT
# The photos as the page gets them: one fitted to 512 x 424, one of 4000 x 3000 as a camera's JPEG.
convert "$photos/astronaut.png" -resize '512x424!' "$work/astronaut.png"
convert "$photos/rocket.jpg" -resize '4000x3000!' -quality 92 "$work/rocket12.jpg"
node "$here/web.mjs" "$page" "$work/astronaut.png" "$work/rocket12.jpg" "${RUNS:-7}" "$build/web-bench-page.png"
