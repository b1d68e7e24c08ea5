#!/bin/sh
# Runs the whole pipeline on a picture the project makes itself, in ./demo: the
# three programs step by step (the dialogue shown with the answers where they
# were typed), then the one command, and names the pictures to look at.
set -e
build=$(cd "${1:-build}" && pwd)
mkdir -p demo
cd demo
echo "== the test photo: makepicture photo.bmp 640 480 photo"
"$build/tools/makepicture" photo.bmp 640 480 photo

echo
echo "== step by step"
echo "\$ rescale"
answers="photo.bmp picture.bmp 3 424 512"
printf '%s\n' $answers | "$build/rescale/rescale" > rescale.log
# The progress counters (one line per line and column) are left out here.
tr -d '\r' < rescale.log | awk -v answers="$answers" '
    BEGIN { split(answers, typed, " ") }
    /\? $/ { print $0 typed[++n]; next }
    /^line/ { next }
    { print }'
echo "\$ reduc1 picture.bmp"
"$build/reduc1/reduc1" picture.bmp
echo "\$ reduc2 out512.bmp"
"$build/reduc2/reduc2" out512.bmp
echo "\$ msxdecode . -o msxview.png --full"
"$build/tools/msxdecode" . -o msxview.png --full
rm -f cred cgreen cblue craw2 cred2 cgreen2 cblue2

echo
echo "== the one command"
echo "\$ sc7convert photo.bmp -o sc7"
"$build/sc7convert/sc7convert" photo.bmp -o sc7

echo
echo "Pictures to look at, in $(pwd):"
echo "  sc7/PHOTO.PNG      what the MSX2 shows of sc7convert's files (aspect ratio kept, black borders)"
echo "  sc7/PHOTO.PRV.PNG  sc7convert's preview: the colours the converter chose"
echo "  msxview.png        what the MSX2 shows of the step-by-step files (stretched to 512 x 424)"
echo "  photo.bmp          the test photo itself"
