#!/bin/bash
# Fuzzes the picture readers (decode/) with libFuzzer, ASan and UBSan for the
# given seconds (default 120), from seeds that ImageMagick makes, with inputs of
# up to $MAX_LEN bytes (default 4 MB: RLE runs and deltas make small pictures
# large files). Findings go to
# $OUT (default /tmp/decode-fuzz); keep one as a regression input with
#   cp /tmp/decode-fuzz/crash-* tests/decode/inputs/
# where the decode tests read every file each run.
set -euo pipefail
here=$(cd "$(dirname "$0")" && pwd)
root=$here/..
seconds=${1:-120}
out=${OUT:-/tmp/decode-fuzz}
mkdir -p "$out/corpus" "$out/seeds"
max_len=${MAX_LEN:-4000000}
# Debian's clang 14 with its libFuzzer runtime; its libstdc++ <source_location>
# needs the stand-in in shim/ (see README.md).
command -v clang++ >/dev/null && [ -n "$(ls /usr/lib/llvm-*/lib/clang/*/lib/linux/libclang_rt.fuzzer-x86_64.a 2>/dev/null)" ] ||
    apt-get install -y -qq clang libclang-rt-14-dev
clang++ -std=c++20 -O1 -g -fsanitize=fuzzer,address,undefined -isystem "$here/shim" -I"$root" \
    "$root"/decode/*.cpp "$root"/common/platform/output_files.cpp "$root"/common/platform/break_cleanup.cpp "$root"/common/platform/tool_start.cpp "$here/decode_fuzz.cpp" \
    -lpng -ljpeg -llcms2 -o "$out/decode_fuzz"
if [ -z "$(ls -A "$out/seeds")" ]; then
    cd "$out/seeds"
    convert -size 13x7 gradient:red-blue a.png
    convert a.png -type palette p8.bmp
    convert a.png -type palette -compress RLE rle8.bmp
    convert a.png -colors 16 -compress RLE rle4.bmp
    convert a.png -colors 2 -type bilevel mono.bmp
    convert a.png -define bmp:format=bmp2 os2.bmp
    convert a.png -define bmp:subtype=RGB565 rgb565.bmp
    convert a.png -alpha set -channel A -evaluate set 50% +channel rgba.bmp
    convert a.png -alpha set -channel A -evaluate set 50% +channel rgba.png
    convert a.png -colorspace gray -depth 16 grey16.png
    convert a.png -type palette palette.png
    convert a.png -interlace PNG interlaced.png
    convert a.png -quality 80 colour.jpg
    convert a.png -colorspace gray grey.jpg
    convert a.png -interlace JPEG progressive.jpg
    cp "$root"/tests/decode/inputs/* . 2>/dev/null || true
fi
cd "$out"
./decode_fuzz -max_total_time="$seconds" -max_len="$max_len" -rss_limit_mb=1024 -timeout=20 corpus seeds || true
ls "$out" | grep -E '^(crash|leak|timeout|oom)-' || echo "no findings"
