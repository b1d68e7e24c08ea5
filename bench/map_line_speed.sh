#!/bin/sh
# The field dither alone (map_line) of two versions of the tree against each
# other: each built with bench/map_line_speed.cpp natively (as the release
# build: -O3, -ffp-contract=off, the AVX-512/AVX2 copies) and, when em++ is
# there, for WebAssembly SIMD as the page; runs alternate old, new on one core.
# usage: bench/map_line_speed.sh OLD_REVISION PICTURE.bmp [CPU]   (new: the work tree)
set -e
here=$(cd "$(dirname "$0")" && pwd)
tree=$(cd "$here/.." && pwd)
old=$1 picture=$(cd "$(dirname "$2")" && pwd)/$(basename "$2") cpu=${3:-0}
work=$(mktemp -d)
trap 'rm -rf "$work"' EXIT
mkdir "$work/old"
git -C "$tree" archive "$old" quality common | tar -x -C "$work/old"
for side in old new; do
    src=$tree
    [ $side = old ] && src=$work/old
    g++ -std=c++20 -O3 -DNDEBUG -ffp-contract=off -I"$src" "$here/map_line_speed.cpp" "$src/quality/map_line.cpp" -o "$work/$side-native"
    if command -v em++ >/dev/null; then
        NODE_PATH=/usr/share/nodejs em++ -std=c++20 -O3 -DNDEBUG -msimd128 -I"$src" "$here/map_line_speed.cpp" \
            "$src/quality/map_line.cpp" -sNODERAWFS=1 -sSINGLE_FILE=1 -sALLOW_MEMORY_GROWTH=1 -o "$work/$side-wasm.js"
    fi
done
for round in 1 2 3 4 5; do
    for side in old new; do
        echo "native $side: $(taskset -c "$cpu" "$work/$side-native" "$picture")"
        [ -e "$work/$side-wasm.js" ] && echo "wasm   $side: $(taskset -c "$cpu" node "$work/$side-wasm.js" "$picture")"
    done
done
