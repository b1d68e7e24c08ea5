#!/bin/sh
# The quality converter against the three-program route on real photos: each
# photo resized to 512 x 424 with rescale, converted by reduc1 + reduc2 and by
# sc7quality in several settings, the four files decoded with msxdecode (levels
# as the MSX2 shows them) and measured against the resized photo by sc7metrics
# and butteraugli. Prints per photo, as means and the worst photo of each
# figure: PSNR, blurred PSNR (sigma 1), SSIM, shimmer, streak, butteraugli,
# median time per picture and peak memory. Routes: classic (reduc1 + reduc2),
# plain (--dither none --no-refine) and none (--dither none), dither (the field
# dither alone, --no-refine: the default before the refinement was), default
# (no options: the field dither refined), frame (--dither frame) and sharp
# (--dither frame --strength 1 --shimmer 0.15 --thorough). ROUTES picks some
# of them (the goals are judged only when all run).
# usage: bench/quality.sh [BUILD_DIR] [SC7QUALITY OPTIONS]   (photos: $PHOTOS, default ../shared/photos)
set -e
here=$(cd "$(dirname "$0")" && pwd)
if [ -n "$1" ] && [ "${1#--}" = "$1" ]; then
    build=$(cd "$1" && pwd)
    shift
else
    build="$here/../build-bench-quality"
    cmake -S "$here/.." -B "$build" -DCMAKE_BUILD_TYPE=Release -DMSX_TESTS=OFF >/dev/null
    cmake --build "$build" -j3 --target rescale reduc1 reduc2 msxdecode sc7quality sc7metrics >/dev/null
    build=$(cd "$build" && pwd)
fi
extra="$*"
photos=${PHOTOS:-"$here/../../shared/photos"}
runs=${RUNS:-5}
if ! [ -x /usr/bin/convert ] || ! [ -x /usr/bin/butteraugli ]; then
    sh "$here/../scripts/install-deps.sh" test >/dev/null || true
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
    convert "$dir/in.bmp" "$dir/source.png"
    for route in ${ROUTES:-classic plain none dither default frame sharp}; do
        out="$dir/$route"
        mkdir -p "$out"
        if [ "$route" = classic ]; then
            cp "$dir/in.bmp" "$out/in.bmp"
            command="$build/reduc1/reduc1 in.bmp && $build/reduc2/reduc2 out512.bmp"
        else
            case $route in
                plain) options="--dither none --no-refine" ;;
                none) options="--dither none" ;;
                dither) options="--no-refine" ;;
                default) options="" ;;
                frame) options="--dither frame" ;;
                sharp) options="--dither frame --strength 1 --shimmer 0.15 --thorough" ;;
            esac
            command="$build/quality/sc7quality $dir/in.bmp -o $out $options $extra"
        fi
        timing=$(python3 "$here/measure.py" --runs "$runs" --cwd "$out" --shell --plain -- "$command")
        "$build/tools/msxdecode" "$out" --full -o "$out/shown.bmp" >/dev/null
        convert "$out/shown.bmp" ppm:"$out/shown.ppm"
        convert "$out/shown.bmp" "$out/shown.png"
        figures=$("$build/tools/sc7metrics" "$dir/source.ppm" "$out/shown.ppm")
        butteraugli=$(butteraugli "$dir/source.png" "$out/shown.png")
        echo "$name $route $figures butteraugli=$butteraugli $timing" >>"$results"
    done
    rm -rf "$dir"
done
python3 - "$results" <<'PY'
import sys
names = ["PSNR", "blurred", "SSIM", "shimmer", "streak", "butter", "ms", "peak MB"]
higher_is_better = [True, True, True, False, False, False, False, False]
rows = []
for line in open(sys.argv[1]):
    name, route, *fields = line.split()
    figures = [float(field.split("=")[1]) for field in fields[:6]]
    median, _, peak = fields[6:9]
    rows.append((name, route, figures + [float(median), int(peak) / 1024]))
routes = ["classic", "plain", "none", "dither", "default", "frame", "sharp"]
formats = ["6.2f", "7.2f", "6.3f", "7.2f", "6.2f", "6.2f", "6.1f", "7.1f"]
def line(name, route, figures):
    return f"{name:14} {route:8} " + " ".join(f"{value:{form}}" for value, form in zip(figures, formats))
print(f"{'photo':14} {'route':8} " + " ".join(f"{n:>{int(f.split('.')[0])}}" for n, f in zip(names, formats)))
for name, route, figures in rows:
    print(line(name, route, figures))
mean, per_photo = {}, {}
print()
for route in routes:
    picked = [row for row in rows if row[1] == route]
    if not picked:
        continue
    per_photo[route] = {row[0]: row[2] for row in picked}
    mean[route] = [sum(row[2][k] for row in picked) / len(picked) for k in range(7)] + [max(row[2][7] for row in picked)]
    print(line("mean", route, mean[route]))
print()
print("worst photo of each figure:")
for route in per_photo:
    worst = []
    for k in range(6):
        pick = (min if higher_is_better[k] else max)(per_photo[route].items(), key=lambda item: item[1][k])
        worst.append(f"{names[k]} {pick[1][k]:.2f} ({pick[0]})")
    print(f"  {route:8} " + ", ".join(worst))
def verdict(ok):
    return "met" if ok else "MISSED"
if all(route in mean for route in routes):
    d, t, c, s = mean["default"], mean["dither"], per_photo["classic"], per_photo["sharp"]
    print()
    print(f"default against the dither alone: PSNR {d[0] - t[0]:+.2f} dB, blurred {d[1] - t[1]:+.2f} dB, "
          f"SSIM {d[2] - t[2]:+.3f}, shimmer {d[3] - t[3]:+.2f}, streak {d[4] - t[4]:+.2f}, butteraugli {d[5] - t[5]:+.2f}")
    print(f"goal default blurred >= +2 dB over the dither alone: {d[1] - t[1]:+.2f} {verdict(d[1] - t[1] >= 2)}")
    print(f"goal default PSNR, butteraugli and shimmer no worse than the dither alone: "
          f"{verdict(d[0] >= t[0] and d[5] <= t[5] and d[3] <= t[3])}")
    beaten = [name for name in c if not (per_photo["default"][name][0] > c[name][0] and per_photo["default"][name][1] > c[name][1]
                                         and per_photo["default"][name][5] < c[name][5] and per_photo["default"][name][3] < c[name][3])]
    print(f"goal default better than reduc1 + reduc2 on PSNR, blurred, butteraugli and shimmer on every photo: "
          f"{verdict(not beaten)} {' '.join(beaten)}")
    flickering = [name for name in c if s[name][3] > c[name][3]]
    print(f"goal sharp blurred >= 43 dB: {mean['sharp'][1]:.2f} {verdict(mean['sharp'][1] >= 43)}; shimmer no higher than "
          f"reduc1 + reduc2 on every photo: {verdict(not flickering)} {' '.join(flickering)}")
    print(f"goal none PSNR >= +0.1 dB over plain: {mean['none'][0] - mean['plain'][0]:+.2f} "
          f"{verdict(mean['none'][0] - mean['plain'][0] >= 0.1)}")
    slowest_default = max(row[2][6] for row in rows if row[1] == "default")
    slowest_sharp = max(row[2][6] for row in rows if row[1] == "sharp")
    peak = max(row[2][7] for row in rows if row[1] != "classic")
    print(f"goal default under 80 ms a picture: slowest median {slowest_default:.1f} ms {verdict(slowest_default < 80)}")
    print(f"goal sharp under 1 s a picture: slowest median {slowest_sharp:.1f} ms {verdict(slowest_sharp < 1000)}")
    print(f"goal under 32 MB: peak {peak:.1f} MB {verdict(peak < 32)}")
PY
