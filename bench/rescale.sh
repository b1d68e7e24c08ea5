#!/usr/bin/env bash
# Benchmark of rescale against ImageMagick's area-averaging -scale (and Pillow's
# BOX resize where it can be had): whole processes on one core, a 640 x 480 and
# a 6000 x 4000 picture both resized to 512 x 424. Prints the times, their
# ratios, peak memory, and how far each peer's result lies from rescale's.
#
#   bench/rescale.sh [BUILD_DIR]      (default: build-bench beside this folder)
if [ -z "${BASH_VERSION:-}" ]; then exec bash "$0" "$@"; fi
set -euo pipefail

ROOT=$(cd "$(dirname "$0")/.." && pwd)
BUILD=${1:-$ROOT/build-bench}
RUNS=${RUNS:-5}
CORE=${CORE:-0}
HERE=$ROOT/bench

if [[ ! -x $BUILD/rescale/rescale || ! -x $BUILD/tools/makepicture ]]; then
    cmake -S "$ROOT" -B "$BUILD" -DCMAKE_BUILD_TYPE=Release -DMSX_TESTS=OFF >/dev/null
    cmake --build "$BUILD" -j4 --target rescale makepicture >/dev/null
fi
BUILD=$(cd "$BUILD" && pwd)

# A real ImageMagick convert: a stand-in earlier on the PATH does not count.
find_convert() {
    local candidate
    for candidate in $(type -ap convert) /usr/bin/convert; do
        if "$candidate" -version 2>/dev/null | grep -q ImageMagick; then
            echo "$candidate"
            return
        fi
    done
}
CONVERT=$(find_convert)
if [[ -z $CONVERT ]]; then
    echo "installing ImageMagick" >&2
    apt-get install -y -qq imagemagick >/dev/null 2>&1 || { apt-get update -qq >/dev/null && apt-get install -y -qq imagemagick >/dev/null; }
    CONVERT=$(find_convert)
fi
[[ -n $CONVERT ]] || { echo "no ImageMagick convert" >&2; exit 1; }

PYTHON=""
for candidate in /usr/bin/python3 python3; do
    if "$candidate" -c "import PIL" 2>/dev/null; then PYTHON=$candidate; break; fi
done
if [[ -z $PYTHON ]] && apt-get install -y -qq python3-pil >/dev/null 2>&1 && /usr/bin/python3 -c "import PIL" 2>/dev/null; then
    PYTHON=/usr/bin/python3
fi

WORK=$(mktemp -d)
trap 'rm -rf "$WORK"' EXIT
export MAGICK_THREAD_LIMIT=1 OMP_NUM_THREADS=1
ONE_CORE=(taskset -c "$CORE")
MEASURE=(python3 "$HERE/measure.py" --plain --runs "$RUNS")

printf 'in.bmp\nout.bmp\n3\n424\n512\n' > "$WORK/answers"
cat > "$WORK/box.py" <<'PY'
import sys
from PIL import Image
Image.open(sys.argv[1]).resize((512, 424), Image.BOX).save(sys.argv[2], "BMP")
PY

ratio() { python3 -c "import sys; print(f'{float(sys.argv[1]) / float(sys.argv[2]):.2f}')" "$1" "$2"; }

for size in 640x480 6000x4000; do
    dir=$WORK/$size
    mkdir -p "$dir"
    "$BUILD/tools/makepicture" "$dir/in.bmp" "${size%x*}" "${size#*x}" photo

    read -r r_med r_min r_mem < <("${MEASURE[@]}" --cwd "$dir" --stdin "$WORK/answers" -- "${ONE_CORE[@]}" "$BUILD/rescale/rescale")
    read -r c_med c_min c_mem < <("${MEASURE[@]}" --cwd "$dir" -- "${ONE_CORE[@]}" "$CONVERT" in.bmp -scale '512x424!' BMP3:scale.bmp)
    "$CONVERT" "$dir/in.bmp" -filter Box -resize '512x424!' "BMP3:$dir/box.bmp"

    echo "== $size to 512x424 (median of $RUNS runs, one core)"
    printf '  rescale                  %8.1f ms  peak %6.1f MB\n' "$r_med" "$(python3 -c "print($r_mem / 1024)")"
    printf '  convert -scale           %8.1f ms  peak %6.1f MB   rescale/convert %s\n' "$c_med" "$(python3 -c "print($c_mem / 1024)")" "$(ratio "$r_med" "$c_med")"
    if [[ -n $PYTHON ]]; then
        read -r p_med p_min p_mem < <("${MEASURE[@]}" --cwd "$dir" -- "${ONE_CORE[@]}" "$PYTHON" "$WORK/box.py" in.bmp pil.bmp)
        printf '  Pillow resize BOX        %8.1f ms  peak %6.1f MB   rescale/Pillow  %s\n' "$p_med" "$(python3 -c "print($p_mem / 1024)")" "$(ratio "$r_med" "$p_med")"
    fi
    echo "  distance from rescale's exact area means, per pixel byte:"
    printf '    convert -scale         %s\n' "$(python3 "$HERE/rescale_compare.py" "$dir/out.bmp" "$dir/scale.bmp")"
    printf '    convert -filter Box    %s\n' "$(python3 "$HERE/rescale_compare.py" "$dir/out.bmp" "$dir/box.bmp")"
    if [[ -n $PYTHON ]]; then
        printf '    Pillow BOX             %s\n' "$(python3 "$HERE/rescale_compare.py" "$dir/out.bmp" "$dir/pil.bmp")"
    fi
done
