#!/bin/sh
# Installs what the build needs beyond a fresh machine (only what is missing).
set -e
missing=""
command -v cmake >/dev/null 2>&1 || missing="$missing cmake"
command -v g++ >/dev/null 2>&1 || missing="$missing g++"
[ -e /usr/include/gtest/gtest.h ] || missing="$missing libgtest-dev"
# The MSX side: the Z80 assembler, the disk image tools, the emulator and its free BIOS.
command -v pasmo >/dev/null 2>&1 || missing="$missing pasmo"
command -v mformat >/dev/null 2>&1 || missing="$missing mtools"
command -v openmsx >/dev/null 2>&1 || missing="$missing openmsx"
[ -e /usr/share/cbios/cbios_main_msx2.rom ] || missing="$missing cbios"
[ -x /usr/bin/convert ] || missing="$missing imagemagick"  # the benchmarks read the photos with it
# Picture files in and out.
[ -e /usr/include/png.h ] || missing="$missing libpng-dev"
[ -e /usr/include/jpeglib.h ] || missing="$missing libjpeg62-turbo-dev"
[ -e /usr/include/lcms2.h ] || missing="$missing liblcms2-dev"  # embedded colour profiles
if [ -n "$missing" ]; then
    echo "installing:$missing"
    export DEBIAN_FRONTEND=noninteractive
    apt-get update -qq && apt-get install -y -qq $missing
fi
