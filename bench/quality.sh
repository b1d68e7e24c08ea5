#!/bin/sh
# The quality converter against the three-program route on real photos: each
# photo resized to 512 x 424 with rescale, converted by reduc1 + reduc2 and by
# sc7quality in each dithering mode, the four files decoded with msxdecode (levels
# as the MSX2 shows them) and measured against the resized photo by sc7metrics.
# Prints per photo and as a mean: PSNR, blurred PSNR (sigma 1), SSIM, shimmer,
# median time per picture and peak memory. Routes: classic (reduc1 + reduc2),
# none, field, frame (sc7quality at each mode's default strength), field-1 and
# frame-1 (full strength).
# usage: bench/quality.sh [BUILD_DIR] [--strength S]   (photos: $PHOTOS, default ../shared/photos)
set -e
here=$(cd "$(dirname "$0")" && pwd)
if [ -n "$1" ] && [ "${1#--}" = "$1" ]; then
    build=$(cd "$1" && pwd)
    shift
else
    build="$here/../build-bench-quality"
    cmake -S "$here/.." -B "$build" -DCMAKE_BUILD_TYPE=Release -DMSX_TESTS=OFF >/dev/null
    cmake --build "$build" -j4 --target rescale reduc1 reduc2 msxdecode sc7quality sc7metrics >/dev/null
    build=$(cd "$build" && pwd)
fi
extra="$*"
photos=${PHOTOS:-"$here/../../shared/photos"}
runs=${RUNS:-5}
if ! [ -x /usr/bin/convert ]; then
    apt-get install -y -qq imagemagick >/dev/null 2>&1 || true
fi
work=$(mktemp -d)
trap 'rm -rf "$work"' EXIT
results="$work/results"
: >"$results"
for photo in "$photos"/*.png "$photos"/*.jpg; do
    [ -e "$photo" ] || continue
    name=$(basename "$photo")
    name=${name%.*}
    dir="$work/$name"
    mkdir -p "$dir"
    convert "$photo" BMP3:"$dir/photo.bmp"
    (cd "$dir" && printf 'photo.bmp\nin.bmp\n3\n424\n512\n' | "$build/rescale/rescale" >/dev/null)
    convert "$dir/in.bmp" ppm:"$dir/source.ppm"
    for route in classic none field frame field-1 frame-1; do
        out="$dir/$route"
        mkdir -p "$out"
        if [ "$route" = classic ]; then
            cp "$dir/in.bmp" "$out/in.bmp"
            command="$build/reduc1/reduc1 in.bmp && $build/reduc2/reduc2 out512.bmp"
        else
            mode=${route%%-*}
            strength=
            [ "$mode" = "$route" ] || strength="--strength ${route#*-}"
            command="$build/quality/sc7quality $dir/in.bmp -o $out --dither $mode $strength $extra"
        fi
        timing=$(python3 "$here/measure.py" --runs "$runs" --cwd "$out" --shell --plain -- "$command")
        "$build/tools/msxdecode" "$out" --full -o "$out/shown.bmp" >/dev/null
        convert "$out/shown.bmp" ppm:"$out/shown.ppm"
        figures=$("$build/tools/sc7metrics" "$dir/source.ppm" "$out/shown.ppm")
        echo "$name $route $figures $timing" >>"$results"
    done
    rm -rf "$dir"
done
python3 - "$results" <<'PY'
import sys
rows = []
for line in open(sys.argv[1]):
    name, route, psnr, blurred, ssim, shimmer, median, best, peak = line.split()
    value = lambda field: float(field.split("=")[1])
    rows.append((name, route, value(psnr), value(blurred), value(ssim), value(shimmer), float(median), int(peak)))
routes = ["classic", "none", "field", "frame", "field-1", "frame-1"]
title = f"{'photo':14} {'route':9} {'PSNR':>6} {'blurred':>7} {'SSIM':>6} {'shimmer':>7} {'ms':>6} {'peak MB':>7}"
print(title)
for row in rows:
    print(f"{row[0]:14} {row[1]:9} {row[2]:6.2f} {row[3]:7.2f} {row[4]:6.3f} {row[5]:7.2f} {row[6]:6.1f} {row[7] / 1024:7.1f}")
mean = {}
print()
for route in routes:
    picked = [row for row in rows if row[1] == route]
    if not picked:
        continue
    figures = [sum(row[k] for row in picked) / len(picked) for k in range(2, 7)] + [max(row[7] for row in picked)]
    mean[route] = figures
    print(f"{'mean':14} {route:9} {figures[0]:6.2f} {figures[1]:7.2f} {figures[2]:6.3f} {figures[3]:7.2f} {figures[4]:6.1f} {figures[5] / 1024:7.1f}")
if "classic" in mean:
    base = mean["classic"]
    print()
    for route in routes[1:]:
        if route in mean:
            m = mean[route]
            print(f"{route}: PSNR {m[0] - base[0]:+.2f} dB, blurred {m[1] - base[1]:+.2f} dB, SSIM {m[2] - base[2]:+.3f}, "
                  f"shimmer {m[3] - base[3]:+.2f} against the three-program route")
    def verdict(ok):
        return "met" if ok else "MISSED"
    quality_rows = [row for row in rows if row[1] != "classic"]
    slowest = max(row[6] for row in quality_rows)
    peak = max(row[7] for row in quality_rows) / 1024
    dithered = max(mean[route][1] for route in routes[2:] if route in mean) - base[1]
    default = mean.get("field")
    print(f"goal no dither PSNR >= +3.5 dB: {mean['none'][0] - base[0]:+.2f} {verdict(mean['none'][0] - base[0] >= 3.5)}")
    print(f"goal dithered blurred PSNR >= +12 dB: {dithered:+.2f} {verdict(dithered >= 12)}")
    if default:
        better = default[0] > base[0] and default[1] > base[1] and default[2] > base[2] and default[3] < base[3]
        print(f"goal default (field) better on all four: {verdict(better)}")
    print(f"goal under 120 ms a picture: slowest median {slowest:.1f} ms {verdict(slowest < 120)}")
    print(f"goal under 32 MB: peak {peak:.1f} MB {verdict(peak < 32)}")
PY
