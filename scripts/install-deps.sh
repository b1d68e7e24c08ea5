#!/bin/sh
# Installs what the build needs beyond a fresh machine (only what is missing).
set -e
missing=""
command -v cmake >/dev/null 2>&1 || missing="$missing cmake"
command -v g++ >/dev/null 2>&1 || missing="$missing g++"
[ -e /usr/include/gtest/gtest.h ] || missing="$missing libgtest-dev"
[ -x /usr/bin/convert ] || missing="$missing imagemagick"  # bench/quality.sh reads the photos with it
[ -e /usr/include/png.h ] || missing="$missing libpng-dev"
[ -e /usr/include/jpeglib.h ] || missing="$missing libjpeg62-turbo-dev"
if [ -n "$missing" ]; then
    echo "installing:$missing"
    apt-get update -qq && apt-get install -y -qq $missing
fi
