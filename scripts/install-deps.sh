#!/bin/sh
# Installs what is missing from Debian's packages. `build` (the default) is what
# the programs and `make demo` need; `test` adds what only the tests and the
# benchmarks use: the emulator and its free BIOS, mtools, ImageMagick, butteraugli,
# emscripten for the web page, Chromium and node to check it.
# Not root: through sudo when there is one; otherwise the command to run is shown.
set -e
what=${1:-build}
missing=""
command -v cmake >/dev/null 2>&1 || missing="$missing cmake"
command -v g++ >/dev/null 2>&1 || missing="$missing g++"
[ -e /usr/include/gtest/gtest.h ] || missing="$missing libgtest-dev"
command -v pasmo >/dev/null 2>&1 || missing="$missing pasmo"  # the Z80 assembler of the viewer
[ -e /usr/include/png.h ] || missing="$missing libpng-dev"
[ -e /usr/include/jpeglib.h ] || missing="$missing libjpeg62-turbo-dev"
[ -e /usr/include/lcms2.h ] || missing="$missing liblcms2-dev"  # embedded colour profiles
if [ "$what" = test ]; then
    command -v mdir >/dev/null 2>&1 || missing="$missing mtools"  # reads the boot disks back
    command -v openmsx >/dev/null 2>&1 || missing="$missing openmsx"
    [ -e /usr/share/cbios/cbios_main_msx2.rom ] || missing="$missing cbios"
    [ -x /usr/bin/convert ] || missing="$missing imagemagick"  # the benchmarks read the photos with it
    [ -e /usr/share/color/icc/ghostscript/srgb.icc ] || missing="$missing libgs-common"  # an sRGB profile as shipped
    command -v butteraugli >/dev/null 2>&1 || missing="$missing butteraugli"  # the quality benchmark's figure of the eye
    command -v emcc >/dev/null 2>&1 || missing="$missing emscripten"  # builds the web page
    command -v chromium >/dev/null 2>&1 || missing="$missing chromium"  # the web page's test and benchmark
    command -v node >/dev/null 2>&1 || missing="$missing nodejs"  # drives the browser
fi
[ -n "$missing" ] || exit 0
if [ "$(id -u)" = 0 ]; then
    as_root=""
elif command -v sudo >/dev/null 2>&1; then
    as_root="sudo"
else
    echo "install-deps: not root and no sudo; as root, run:" >&2
    echo "  apt-get install$missing" >&2
    exit 1
fi
echo "installing:$missing"
$as_root apt-get update -qq
$as_root env DEBIAN_FRONTEND=noninteractive apt-get install -y -qq $missing
