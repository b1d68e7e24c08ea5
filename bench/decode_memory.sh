#!/bin/sh
# Peak memory of sc7convert on one large picture of each kind the readers
# treat differently: a 6000 x 4000 baseline JPEG (read a row at a time), the
# same as progressive JPEGs at 4:2:0 and 4:4:4 (their coefficients held whole), an interlaced PNG
# (its rows held whole) and a sparse 2 GB bottom-up BMP (read a row at a time
# from the file). usage: bench/decode_memory.sh [BUILD_DIR]
set -e
here=$(cd "$(dirname "$0")" && pwd)
build=$(cd "${1:-$here/../build}" && pwd)
sc7=$build/sc7convert/sc7convert
work=$(mktemp -d)
trap 'rm -rf "$work"' EXIT
cd "$work"
photo=$(ls "$here"/../../shared/photos/*.jpg 2>/dev/null | head -n 1)
if [ -z "$photo" ]; then
    "$build/tools/makepicture" made.bmp 640 480 photo
    photo=made.bmp
fi
convert "$photo" -resize '6000x4000!' -quality 90 baseline.jpg
convert "$photo" -resize '6000x4000!' -quality 90 -interlace JPEG progressive.jpg
# Full colour resolution (4:4:4), as cameras at their best quality write it.
convert "$photo" -resize '6000x4000!' -quality 95 -sampling-factor 1x1 -interlace JPEG progressive444.jpg
convert "$photo" -resize '6000x4000!' -interlace PNG interlaced.png
# 24 bits, 30000 x 23860, bottom row first: 2.1 GB of zeros on no disk space.
python3 - <<'PY'
import struct
width, height = 30000, 23860
stride = (width * 3 + 3) // 4 * 4
size = 54 + stride * height
header = b"BM" + struct.pack("<IHHI", size, 0, 0, 54) + struct.pack("<IiiHHIIiiII", 40, width, height, 1, 24, 0, stride * height, 2835, 2835, 0, 0)
with open("sparse.bmp", "wb") as f:
    f.write(header)
    f.truncate(size)
PY
for picture in baseline.jpg progressive.jpg progressive444.jpg interlaced.png sparse.bmp; do
    /usr/bin/time -f "%M %e" -o peak "$sc7" -j 1 "$picture" -o out >/dev/null
    read -r kilobytes seconds <peak
    printf '%-18s %6s MB  %s peak resident, %s s\n' "$picture" "$(du -m --apparent-size "$picture" | cut -f1)" \
        "$((kilobytes / 1024)) MB" "$seconds"
done
