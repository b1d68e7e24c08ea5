#!/bin/sh
# reduc1 on a 6000 x 4000 picture against copying the same file with cat, and the
# system calls of a 512 x 424 run. usage: bench/reduc1.sh [BUILD_DIR]
set -e
here=$(cd "$(dirname "$0")" && pwd)
build=$(cd "${1:-$here/../build}" && pwd)
work=$(mktemp -d)
trap 'rm -rf "$work"' EXIT
"$build/tools/makepicture" "$work/big.bmp" 6000 4000 photo
cd "$work"
"$build/reduc1/reduc1" big.bmp >/dev/null   # warms the cache
reduc=$(python3 "$here/measure.py" --runs 7 --cwd "$work" --label reduc1 -- "$build/reduc1/reduc1" big.bmp)
copy=$(python3 "$here/measure.py" --runs 7 --cwd "$work" --shell --label cat -- cat big.bmp '>' copy.bmp)
echo "6000x4000: $reduc"
echo "6000x4000: $copy"
python3 - "$reduc" "$copy" <<'PY'
import sys
def field(line, key):
    return float(line.split(key + "=")[1].split()[0])
r, c = field(sys.argv[1], "median_ms"), field(sys.argv[2], "median_ms")
print(f"reduc1/cat wall-time ratio: {r / c:.2f} (target <= 2.5)")
print(f"reduc1 peak memory: {field(sys.argv[1], 'peak_kb') / 1024:.1f} MB (target < 8 MB)")
PY
"$build/tools/makepicture" "$work/pic.bmp" 512 424 photo
if command -v strace >/dev/null 2>&1; then
    calls=$(strace -f -c -e trace=read,write,pread64,pwrite64,lseek,readv,writev \
        "$build/reduc1/reduc1" pic.bmp 2>&1 >/dev/null | awk '$NF=="total"{print $(NF-1)}')
    echo "512x424: read/write/seek system calls: $calls (target < 100)"
else
    echo "512x424: strace not installed, system calls not counted"
fi
