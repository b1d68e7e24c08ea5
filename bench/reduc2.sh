#!/bin/sh
# reduc2 on a photo-like 512 x 424 picture: median wall time and peak memory
# against reading the same file with cat, and its read/write/seek system calls.
# usage: bench/reduc2.sh [BUILD_DIR]   (without one, builds into build-bench-r2)
set -e
here=$(cd "$(dirname "$0")" && pwd)
if [ -n "$1" ]; then
    build=$(cd "$1" && pwd)
else
    build="$here/../build-bench-r2"
    cmake -S "$here/.." -B "$build" -DCMAKE_BUILD_TYPE=Release -DMSX_TESTS=OFF >/dev/null
    cmake --build "$build" -j4 --target reduc2 makepicture >/dev/null
    build=$(cd "$build" && pwd)
fi
work=$(mktemp -d)
trap 'rm -rf "$work"' EXIT
"$build/tools/makepicture" "$work/out512.bmp" 512 424 photo
cd "$work"
"$build/reduc2/reduc2" out512.bmp >/dev/null   # warm the cache
conv=$(python3 "$here/measure.py" --runs 11 --cwd "$work" --label reduc2 -- "$build/reduc2/reduc2" out512.bmp)
copy=$(python3 "$here/measure.py" --runs 11 --cwd "$work" --shell --label cat -- cat out512.bmp '>' /dev/null)
echo "512x424: $conv"
echo "512x424: $copy"
python3 - "$conv" <<'PY'
import sys
fields = dict(item.split("=") for item in sys.argv[1].split()[1:])
print(f"reduc2 wall time: {float(fields['median_ms']):.2f} ms (target < 15 ms)")
print(f"reduc2 peak memory: {int(fields['peak_kb']) / 1024:.1f} MB (target < 8 MB)")
PY
if ! command -v strace >/dev/null 2>&1; then
    apt-get install -y -qq strace >/dev/null 2>&1 || true
fi
if command -v strace >/dev/null 2>&1; then
    calls=$(strace -f -c -e trace=read,write,pread64,pwrite64,lseek,readv,writev,preadv,pwritev \
        "$build/reduc2/reduc2" out512.bmp 2>&1 >/dev/null | awk '$NF=="total"{print $(NF-1)}')
    echo "512x424: read/write/seek system calls: $calls (target < 200)"
else
    echo "512x424: strace not installed, system calls not counted"
fi
