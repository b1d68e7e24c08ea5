#!/bin/sh
# Runs the whole pipeline on a picture the project makes itself, in ./demo.
set -e
build=$(cd "${1:-build}" && pwd)
mkdir -p demo
cd demo
"$build/tools/makepicture" photo.bmp 640 480 photo
if [ -x "$build/rescale/rescale" ]; then
    printf 'photo.bmp\npicture.bmp\n3\n424\n512\n' | "$build/rescale/rescale"
else
    "$build/tools/makepicture" picture.bmp 512 424 photo
fi
"$build/reduc1/reduc1" picture.bmp
if [ -x "$build/reduc2/reduc2" ]; then
    "$build/reduc2/reduc2" out512.bmp
fi
if [ -x "$build/tools/msxdecode" ]; then
    "$build/tools/msxdecode" . shown.bmp
fi
echo
echo "demo: files in $(pwd):"
ls -l
