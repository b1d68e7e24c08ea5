#!/bin/sh
# The quality converter on every bitmap screen, against the simplest conversion
# of the same screen, on real photos. Each photo is fitted to the screen's size
# with ImageMagick (-resize WxH!), converted by sc7quality at its defaults
# (dither field, one page or two), and what the files show (the converter's
# preview, which the tests hold equal to an independent reading of the files)
# is measured against the fitted photo by sc7metrics. The simplest conversion:
# one palette for the whole picture, the 16 (SCREEN 6: 4) most frequent nearest
# colours; SCREEN 8 the nearest fixed colour, no dither (sc7quality --dither none);
# SCREEN 12 (the MSX2+'s YJK) each run of four pixels with J and K from its mean
# colour and each pixel its own Y, no dither (modes.py simplest-yjk).
# the tile screens SCREEN 2 and 4 (256 x 192): each 8-pixel row's two most
# frequent nearest colours (SCREEN 2's 15 fixed ones; SCREEN 4's from one palette
# of the 16 most frequent nearest colours), each pixel the nearer of the two.
# SCREEN 10 plain YJK, each run's J, K from its mean colour, no palette pixel, no
# dither (sc7quality --simplest --dither none). SCREEN 11's files are SCREEN 10's
# (the VDP shows both alike), so it has no row of its own; bench/yae.sh sets
# SCREEN 10 beside SCREEN 12 on photos and on sharp-edged pictures.
# Prints per screen the mean PSNR and blurred PSNR of both, the default's
# shimmer (interlaced only), its median time a picture on one core and its peak
# memory, then the goals and whether each is met.
# usage: bench/modes.sh [BUILD_DIR]   (photos: $PHOTOS, default ../shared/photos; runs: $RUNS, default 5;
#        screens: $SCREENS, e.g. "2 4 8 12", default every one)
set -e
here=$(cd "$(dirname "$0")" && pwd)
if [ -n "$1" ]; then
    build=$(cd "$1" && pwd)
else
    build="$here/../build-bench-quality"
    cmake -S "$here/.." -B "$build" -DCMAKE_BUILD_TYPE=Release -DMSX_TESTS=OFF >/dev/null
    cmake --build "$build" -j2 --target sc7quality sc7metrics >/dev/null
    build=$(cd "$build" && pwd)
fi
photos=${PHOTOS:-"$here/../../shared/photos"}
runs=${RUNS:-5}
one_core=
if command -v taskset >/dev/null; then one_core="taskset -c 0"; fi
work=$(mktemp -d)
trap 'rm -rf "$work"' EXIT
results="$work/results"
: >"$results"
# screen, interlace option, width, height, registers (yjk: SCREEN 12's runs)
for mode in "5 --no-interlace 256 212 16" "5 --interlace 256 424 16" "6 --no-interlace 512 212 4" \
            "6 --interlace 512 424 4" "7 --no-interlace 512 212 16" "7 --interlace 512 424 16" \
            "8 --no-interlace 256 212 0" "8 --interlace 256 424 0" \
            "12 --no-interlace 256 212 yjk" "12 --interlace 256 424 yjk" \
            "2 --no-interlace 256 192 tiles" "4 --no-interlace 256 192 tiles" \
            "10 --no-interlace 256 212 yae" "10 --interlace 256 424 yae"; do
    set -- $mode
    screen=$1 interlace=$2 width=$3 height=$4 registers=$5
    case " ${SCREENS:-$screen} " in *" $screen "*) ;; *) continue ;; esac
    label="$screen${interlace#--}"
    for photo in "$photos"/*.png "$photos"/*.jpg; do
        [ -e "$photo" ] || continue
        name=$(basename "$photo")
        name=${name%.*}
        dir="$work/$label-$name"
        mkdir -p "$dir/default" "$dir/simplest"
        convert "$photo" -resize "${width}x${height}!" -depth 8 -strip "$dir/in.png"
        convert "$dir/in.png" -strip ppm:"$dir/source.ppm"
        command="$one_core $build/quality/sc7quality $dir/in.png --screen $screen $interlace -o $dir/default --name P"
        timing=$(python3 "$here/measure.py" --runs "$runs" --shell --plain -- "$command")
        if [ "$registers" = yjk ]; then
            python3 "$here/modes.py" shown-yjk "$dir/default/P.BMP" "$dir/default.ppm"
            python3 "$here/modes.py" simplest-yjk "$dir/source.ppm" "$dir/simplest.ppm"
        elif [ "$registers" = tiles ]; then
            if [ "$screen" = 2 ]; then  # SCREEN 2's preview holds its fixed colours as shown
                python3 "$here/modes.py" shown-rgb "$dir/default/P.BMP" "$dir/default.ppm"
            else
                python3 "$here/modes.py" shown "$dir/default/P.BMP" "$dir/default.ppm"
            fi
            python3 "$here/modes.py" simplest-tiles "$dir/source.ppm" "$screen" "$dir/simplest.ppm"
        elif [ "$registers" = yae ]; then  # the preview holds the colours shown
            python3 "$here/modes.py" shown-yjk "$dir/default/P.BMP" "$dir/default.ppm"
            "$build/quality/sc7quality" "$dir/in.png" --screen "$screen" $interlace --simplest --dither none -o "$dir/simplest" --name P
            python3 "$here/modes.py" shown-yjk "$dir/simplest/P.BMP" "$dir/simplest.ppm"
        elif [ "$registers" = 0 ]; then
            python3 "$here/modes.py" shown "$dir/default/P.BMP" "$dir/default.ppm"
            "$build/quality/sc7quality" "$dir/in.png" --screen 8 $interlace --dither none -o "$dir/simplest" --name P
            python3 "$here/modes.py" shown "$dir/simplest/P.BMP" "$dir/simplest.ppm"
        else
            python3 "$here/modes.py" shown "$dir/default/P.BMP" "$dir/default.ppm"
            python3 "$here/modes.py" simplest "$dir/source.ppm" "$registers" "$dir/simplest.ppm"
        fi
        default=$("$build/tools/sc7metrics" "$dir/source.ppm" "$dir/default.ppm")
        simple=$("$build/tools/sc7metrics" "$dir/source.ppm" "$dir/simplest.ppm")
        echo "$label $name $default $simple $timing" >>"$results"
        rm -rf "$dir"
    done
done
python3 - "$results" <<'PY'
import sys
rows = {}
for line in open(sys.argv[1]):
    # label, photo, sc7metrics' name=value fields of the default, then of the
    # simplest (as many), then measure.py's milliseconds, a second figure and peak KB.
    f = line.split()
    # sc7metrics' figures by name (default's, then the simplest's), then the timing
    named = [field.split("=") for field in f[2:] if "=" in field]
    timing = [field for field in f[2:] if "=" not in field]
    default, simple = dict(named[:len(named) // 2]), dict(named[len(named) // 2:])
    rows.setdefault(f[0], []).append({
        "psnr": float(default["psnr"]), "blurred": float(default["blurred"]), "shimmer": float(default["shimmer"]),
        "simple_psnr": float(simple["psnr"]), "simple_blurred": float(simple["blurred"]),
        "simple_shimmer": float(simple["shimmer"]), "ms": float(timing[0]), "kb": int(timing[2])})
mean = lambda picked, key: sum(r[key] for r in picked) / len(picked)
print(f"{'screen':16} {'photos':>6} {'PSNR':>6} {'simple':>6} {'blurred':>7} {'simple':>6} {'shimmer':>7} {'simple':>6} {'ms':>6} {'peak MB':>7}")
goals = []
def verdict(ok):
    return "met" if ok else "MISSED"
for label, picked in rows.items():
    interlaced = not label.endswith("no-interlace")
    screen = label.rstrip("-abcdefghijklmnopqrstuvwxyz")
    name = "SCREEN " + screen + (" interlaced" if interlaced else "")
    m = {key: mean(picked, key) for key in picked[0]}
    slowest = max(r["ms"] for r in picked)
    peak = max(r["kb"] for r in picked) / 1024
    shimmer = f"{m['shimmer']:7.2f} {m['simple_shimmer']:6.2f}" if interlaced else f"{'-':>7} {'-':>6}"
    print(f"{name:16} {len(picked):6} {m['psnr']:6.2f} {m['simple_psnr']:6.2f} {m['blurred']:7.2f} {m['simple_blurred']:6.2f} "
          f"{shimmer} {m['ms']:6.1f} {peak:7.1f}")
    gain = m["blurred"] - m["simple_blurred"]
    # SCREEN 12's and the tile screens' goals: +2 dB blurred over the simplest conversion, 100 ms a picture of one page;
    # SCREEN 10's (and 11's, the same files): 150 ms a 256 x 212 picture.
    want_gain, want_ms = (2, 100 * (2 if interlaced else 1)) if screen in ("12", "2", "4") else \
        (3, 150 * (2 if interlaced else 1)) if screen == "10" else (3, 60)
    goals.append(f"{name}: blurred PSNR {gain:+.2f} dB over the simplest (>= +{want_gain}) {verdict(gain >= want_gain)}; "
                 f"PSNR {m['psnr'] - m['simple_psnr']:+.2f} dB (>= 0) {verdict(m['psnr'] >= m['simple_psnr'])}; "
                 f"slowest median {slowest:.1f} ms (< {want_ms}) {verdict(slowest < want_ms)}; peak {peak:.1f} MB (< 32) {verdict(peak < 32)}")
    if label == "5no-interlace":
        goals.append(f"SCREEN 5: blurred PSNR {m['blurred']:.2f} dB (> 33.3) {verdict(m['blurred'] > 33.3)}")
    if label.startswith("8") and m["psnr"] < m["simple_psnr"]:
        goals.append(f"{name}: its simplest conversion takes each pixel's nearest colour, the least squared error "
                     "any conversion has, so no dithered conversion reaches its PSNR")
    if label == "8no-interlace":
        goals.append(f"SCREEN 8: blurred PSNR {m['blurred']:.2f} dB (> 36.4) {verdict(m['blurred'] > 36.4)}")
print()
print("\n".join(goals))
PY
