#!/bin/sh
# The release checklist: the -Werror build and every test, the same under ASan and
# UBSan (make test), then the whole pipeline under valgrind's memcheck.
set -e
here=$(cd "$(dirname "$0")/.." && pwd)
cd "$here"
make test
command -v valgrind >/dev/null 2>&1 || { apt-get update -qq && apt-get install -y -qq valgrind; }
build=$here/build
work=$(mktemp -d)
trap 'rm -rf "$work"' EXIT
cd "$work"
"$build/tools/makepicture" photo.bmp 640 480 photo
# check INPUT PROGRAM ARGS...: the program under memcheck with INPUT as its standard input.
check() {
    input=$1
    shift
    echo "valgrind: $*"
    valgrind -q --error-exitcode=99 --leak-check=full "$@" < "$input" > /dev/null
}
printf 'photo.bmp\npicture.bmp\n3\n424\n512\n' > answers
check answers "$build/rescale/rescale"
check /dev/null "$build/reduc1/reduc1" picture.bmp
check /dev/null "$build/reduc2/reduc2" out512.bmp
check /dev/null "$build/tools/msxdecode" . -o shown.bmp
check /dev/null "$build/sc7convert/sc7convert" -j 1 photo.bmp -o sc7
check /dev/null "$build/quality/sc7quality" picture.bmp -o .
check /dev/null "$build/sc7rom/sc7rom" . -o picture.rom
echo "release check passed"
