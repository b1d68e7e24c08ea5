#!/bin/sh
# The slideshow on real photos: each photo converted by sc7convert (SCREEN 7
# interlaced, the default; then SCREEN 5 and SCREEN 8 of one page), all of a
# screen packed by sc7rom into one slideshow cartridge, and bench/slides.py
# prints each picture's bytes unpacked and packed, pictures per 1 MB cartridge
# and per 720 KB and 360 KB disk before and after packing, and, from a run of
# the cartridge in openMSX (C-BIOS_MSX2, a 3.58 MHz MSX2) stepped through by
# the space bar, the emulated seconds from each key to the next picture; and,
# for the unpacked pages, the one-picture cartridge's seconds from its start
# to the picture (the same copy into VRAM that a key would wait for).
# usage: bench/slides.sh [BUILD_DIR]   (photos: $PHOTOS, default ../shared/photos)
set -e
here=$(cd "$(dirname "$0")" && pwd)
if [ -n "$1" ]; then
    build=$(cd "$1" && pwd)
else
    build="$here/../build-bench-slides"
    cmake -S "$here/.." -B "$build" -DCMAKE_BUILD_TYPE=Release -DMSX_TESTS=OFF >/dev/null
    cmake --build "$build" -j2 --target sc7convert sc7rom >/dev/null
    build=$(cd "$build" && pwd)
fi
photos=${PHOTOS:-"$here/../../shared/photos"}
work=$(mktemp -d)
trap 'rm -rf "$work"' EXIT
frame=$(sed -n 's/^constexpr uint32_t frame = 0x\([0-9A-F]*\);/\1/p' "$build/generated/msx/viewer_image.h" | head -n 1)
for mode in "7 --interlace" "5 --no-interlace" "8 --no-interlace"; do
    set -- $mode
    dir="$work/screen$1"
    mkdir -p "$dir"
    "$build/sc7convert/sc7convert" --screen "$1" "$2" -o "$dir" "$photos"/*.png "$photos"/*.jpg >/dev/null
    pages=$(ls "$dir"/*.SC"$1")
    count=$(echo "$pages" | wc -l)
    "$build/sc7rom/sc7rom" $pages -o "$dir/show.rom"
    keys=""
    k=0
    while [ "$k" -lt "$count" ]; do keys="$keys {8 1}"; k=$((k + 1)); done
    cat >"$dir/run.tcl" <<TCL
set throttle off
after time 300 { exit 3 }
set ::keys {$keys}
set ::step 0
set ::armed 1
set ::pressed -1
set ::times [open $dir/times.txt w]
proc arrived {} {
  set ::armed 0
  if {\$::pressed >= 0} { puts \$::times [expr {[machine_info time] - \$::pressed}] }
  if {\$::step >= [llength \$::keys]} { close \$::times; exit 0 }
  after time 0.05 {
    keymatrixdown 8 1
    set ::pressed [machine_info time]
    after time 0.06 { keymatrixup 8 1; incr ::step; set ::armed 1 }
  }
}
debug set_bp 0x$frame {\$::armed} { arrived; debug cont }
TCL
    HOME="$dir" SDL_VIDEODRIVER=dummy SDL_AUDIODRIVER=dummy openmsx -machine C-BIOS_MSX2 -cart "$dir/show.rom" \
        -romtype ASCII16 -script "$dir/run.tcl" >/dev/null 2>&1 || echo "openmsx did not finish the show"
    echo "SCREEN $1 ($2), $count photos, cartridge of $(wc -c <"$dir/show.rom") bytes:"
    python3 "$here/slides.py" "$dir/show.rom" "$build/generated/msx/viewer_image.h" "$count" "$dir/times.txt"
    # Before packing: the one-picture cartridge copies its pages into VRAM as
    # they are, from rom_start to the first field.
    first=$(echo "$pages" | head -n 1)
    "$build/sc7rom/sc7rom" "$first" -o "$dir/one.rom"
    start=$(sed -n 's/^constexpr uint32_t rom_start = 0x\([0-9A-F]*\);/\1/p' "$build/generated/msx/viewer_image.h" | head -n 1)
    cat >"$dir/one.tcl" <<TCL
set throttle off
after time 60 { exit 3 }
set ::started [debug set_bp 0x$start {} { debug remove_bp \$::started; set ::from [machine_info time]; debug cont }]
set ::shown [debug set_bp 0x$frame {} {
  debug remove_bp \$::shown
  set f [open $dir/one.txt w]; puts \$f [expr {[machine_info time] - \$::from}]; close \$f
  exit 0
}]
TCL
    HOME="$dir" SDL_VIDEODRIVER=dummy SDL_AUDIODRIVER=dummy openmsx -machine C-BIOS_MSX2 -cart "$dir/one.rom" \
        -romtype ASCII16 -script "$dir/one.tcl" >/dev/null 2>&1 || echo "openmsx did not show the picture"
    echo "unpacked, the one-picture cartridge from its start to the picture: $(cut -c1-4 "$dir/one.txt") s (emulated)"
    echo
done
