#!/bin/sh
# Runs the whole pipeline on a picture the project makes itself, in ./demo.
set -e
build=$(cd "${1:-build}" && pwd)
mkdir -p demo
cd demo
"$build/tools/makepicture" photo.bmp 640 480 photo
if [ -x "$build/rescale/rescale" ]; then
    # The answers: input, output, mode 3 (height and width), 424, 512.
    printf 'photo.bmp\npicture.bmp\n3\n424\n512\n' | "$build/rescale/rescale" > rescale.log
    head -n 12 rescale.log
    echo "... (the whole console transcript is in demo/rescale.log)"
    tail -n 1 rescale.log
else
    "$build/tools/makepicture" picture.bmp 512 424 photo
fi
"$build/reduc1/reduc1" picture.bmp
if [ -x "$build/reduc2/reduc2" ]; then
    "$build/reduc2/reduc2" out512.bmp
fi
if [ -x "$build/tools/msxdecode" ]; then
    "$build/tools/msxdecode" . -o shown.bmp
fi
echo
echo "demo: files in $(pwd):"
ls -l
