#!/bin/sh
# sc7convert: a 6000 x 4000 JPEG to all its outputs against ImageMagick's resize
# alone (convert -scale 512x424! to a BMP), and 40 pictures on all cores against
# one after another: 40 alike, and 40 mixed (a quarter of them 12-megapixel
# progressive JPEGs, last on the command line, among 4-megapixel baseline ones).
# usage: bench/sc7convert.sh [BUILD_DIR]
set -e
here=$(cd "$(dirname "$0")" && pwd)
build=$(cd "${1:-$here/../build}" && pwd)
sc7=$build/sc7convert/sc7convert
work=$(mktemp -d)
trap 'rm -rf "$work"' EXIT
cd "$work"
photos=$here/../../shared/photos
if [ -d "$photos" ]; then
    set -- "$photos"/*.jpg "$photos"/*.png
else
    "$build/tools/makepicture" made.bmp 640 480 photo
    set -- made.bmp
fi
# A camera-sized photo: a real one enlarged, with grain so that it compresses
# like one (about 10 MB).
convert "$1" -resize '6000x4000!' -attenuate 0.4 +noise Gaussian -quality 90 big.jpg
ours=$(python3 "$here/measure.py" --runs 5 --cwd "$work" --label sc7convert -- "$sc7" big.jpg -o out)
theirs=$(python3 "$here/measure.py" --runs 5 --cwd "$work" --label convert -- convert big.jpg -scale '512x424!' BMP3:out.bmp)
echo "6000x4000 JPEG ($(du -k big.jpg | cut -f1) KB): $ours"
echo "6000x4000 JPEG: $theirs"

# Picture i (0 to 39) from the photos in turn, each with its own grain:
# batch_picture I PREFIX SIZE INTERLACE (None, or Plane for progressive).
batch_picture() {
    i=$1 shift_by=$(($1 % (($# - 4)))) n=0 prefix=$2 size=$3 interlace=$4
    shift 4
    for photo in "$@"; do
        if [ $n -eq $shift_by ]; then
            convert "$photo" -resize "$size!" -seed $i -attenuate 0.3 +noise Gaussian -interlace $interlace \
                -quality 90 "$prefix$(printf %02d $i).jpg"
        fi
        n=$((n + 1))
    done
}
# 40 pictures of 2000 x 1500; 40 mixed: 30 of 2448 x 1632 baseline, then 10 of
# 4000 x 3000 progressive.
mkdir many mixed
i=0
while [ $i -lt 40 ]; do
    batch_picture $i many/p 2000x1500 None "$@"
    if [ $i -lt 30 ]; then batch_picture $i mixed/m 2448x1632 None "$@"; else batch_picture $i mixed/m 4000x3000 Plane "$@"; fi
    i=$((i + 1))
done
cores=$(nproc)
# Other work on the machine takes cores from the run on all of them, hardly any
# from the run on one: the load average says how much there was.
echo "load average before the 40-picture runs: $(cut -d' ' -f1-3 /proc/loadavg)"
all=$(python3 "$here/measure.py" --runs 3 --cwd "$work/many" --shell --label all_cores -- "$sc7" 'p*.jpg' -o out_all)
one=$(python3 "$here/measure.py" --runs 3 --cwd "$work/many" --shell --label one_core -- "$sc7" -j 1 'p*.jpg' -o out_one)
echo "40 x 2000x1500 JPEG, $cores cores: $all"
echo "40 x 2000x1500 JPEG, 1 worker: $one"
echo "load average before the mixed runs: $(cut -d' ' -f1-3 /proc/loadavg)"
mixed_all=$(python3 "$here/measure.py" --runs 3 --cwd "$work/mixed" --shell --label mixed_all_cores -- "$sc7" 'm*.jpg' -o out_all)
mixed_one=$(python3 "$here/measure.py" --runs 3 --cwd "$work/mixed" --shell --label mixed_one_core -- "$sc7" -j 1 'm*.jpg' -o out_one)
echo "40 mixed JPEG (10 x 12 MP progressive last), $cores cores: $mixed_all"
echo "40 mixed JPEG, 1 worker: $mixed_one"
python3 - "$ours" "$theirs" "$all" "$one" "$cores" "$mixed_all" "$mixed_one" <<'PY'
import sys
def field(line, key):
    return float(line.split(key + "=")[1].split()[0])
ours, theirs, all_cores, one, cores, mixed_all, mixed_one = sys.argv[1:8]
cores = int(cores)
print(f"sc7convert / convert wall time: {field(ours, 'median_ms') / field(theirs, 'median_ms'):.2f} (target < 1)")
print(f"sc7convert peak memory: {field(ours, 'peak_kb') / 1024:.1f} MB (target < 64 MB)")
speedup = field(one, 'median_ms') / field(all_cores, 'median_ms')
print(f"40 pictures, all cores vs one: {speedup:.1f} x on {cores} cores = {speedup / cores:.2f} x cores (target >= 0.7)")
mixed = field(mixed_one, 'median_ms') / field(mixed_all, 'median_ms')
print(f"40 mixed pictures, all cores vs one: {mixed:.1f} x on {cores} cores = {mixed / cores:.2f} x cores (target >= 0.7)")
PY
