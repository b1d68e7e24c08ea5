// openMSX driven by a Tcl script through a slideshow: fast forward between
// pictures, real speed for a tenth of a second at each (nothing is drawn while
// fast forwarding), a screenshot, a key; emulated times and the VDP's count of
// dropped VRAM accesses written to files.
#include "slides_emulator.h"

#include <chrono>
#include <cstdio>
#include <fstream>

#include "support/fixture.h"

namespace {

std::string hex(uint32_t value) {
    char text[16];
    std::snprintf(text, sizeof text, "0x%04X", static_cast<unsigned>(value));
    return text;
}

std::string slideshow_script(const std::string& dir, uint32_t loop_address, const std::vector<MatrixKey>& keys) {
    std::string list;
    for (const MatrixKey& key : keys) list += " {" + std::to_string(key.row) + " " + std::to_string(key.mask) + "}";
    return "set gamma 1.0\n"
           "set throttle off\n"
           "after time 120 { exit 3 }\n"
           "set ::too_fast 0\n"
           "proc count_too_fast {} { incr ::too_fast }\n"
           "set VDP.too_fast_vram_access_callback count_too_fast\n"
           "set ::keys {" + list + "}\n"
           "set ::step 0\n"
           "set ::armed 1\n"
           "set ::pressed -1\n"
           "set ::times [open " + dir + "/times.txt w]\n"
           "proc arrived {} {\n"
           "  set ::armed 0\n"
           "  if {$::pressed >= 0} { puts $::times [expr {[machine_info time] - $::pressed}] }\n"
           "  set ::throttle on\n"
           "  after time 0.12 {\n"
           "    screenshot -raw -doublesize " + dir + "/shot_$::step.png\n"
           "    set key [lindex $::keys $::step]\n"
           "    keymatrixdown [lindex $key 0] [lindex $key 1]\n"
           "    set ::pressed [machine_info time]\n"
           "    after time 0.06 {\n"
           "      set key [lindex $::keys $::step]\n"
           "      keymatrixup [lindex $key 0] [lindex $key 1]\n"
           "      incr ::step\n"
           "      if {$::step < [llength $::keys]} {\n"
           "        set throttle off\n"
           "        set ::armed 1\n"
           "      } else {\n"
           "        after time 0.3 {\n"
           "          close $::times\n"
           "          set f [open " + dir + "/after_key.txt w]\n"
           "          puts $f \"[vdpreg 9] [reg pc] $::too_fast\"\n"
           "          close $f\n"
           "          exit 0\n"
           "        }\n"
           "      }\n"
           "    }\n"
           "  }\n"
           "}\n"
           "debug set_bp " + hex(loop_address) + " {$::armed} { arrived; debug cont }\n";
}

}  // namespace

SlideshowRun run_slideshow(const std::string& dir, const std::string& machine, const std::string& rom,
                           uint32_t loop_address, const std::vector<MatrixKey>& keys) {
    SlideshowRun run;
    const std::string tcl = dir + "/slides.tcl";
    const std::string text = slideshow_script(dir, loop_address, keys);
    write_file(tcl, Bytes(text.begin(), text.end()));
    const auto start = std::chrono::steady_clock::now();
    const RunResult result = run_program("/usr/bin/env", {"HOME=" + dir, "SDL_VIDEODRIVER=dummy", "SDL_AUDIODRIVER=dummy",
                                                          "openmsx", "-machine", machine, "-cart", rom, "-romtype",
                                                          "ASCII16", "-script", tcl},
                                         dir);
    run.seconds = std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count();
    run.log = "openmsx status " + std::to_string(result.status) + ":\n" + result.output;
    for (size_t k = 0; k < keys.size(); ++k) {
        Screenshot shot;
        if (!read_png_file(dir + "/shot_" + std::to_string(k) + ".png", shot)) break;
        run.shots.push_back(std::move(shot));
    }
    std::ifstream times(dir + "/times.txt");
    for (double t = 0; times >> t;) run.key_to_picture.push_back(t);
    std::ifstream after(dir + "/after_key.txt");
    unsigned r9 = 0, pc = 0;
    long long too_fast = -1;
    if (result.status == 0 && after >> r9 >> pc >> too_fast) {
        run.returned = (r9 & 0x0C) == 0 && (pc < 0xA000 || pc >= 0xC000);
        run.too_fast_accesses = too_fast;
    }
    run.after_last_key = "R#9 " + std::to_string(r9) + ", PC " + hex(pc);
    return run;
}
