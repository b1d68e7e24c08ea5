// openMSX driven by a Tcl script through a slideshow: fast forward between
// pictures, real speed for a tenth of a second at each (nothing is drawn while
// fast forwarding), a screenshot, a key; emulated times written to files.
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

std::string slideshow_script(const std::string& dir, uint32_t loop_address, const std::vector<MatrixKey>& keys,
                             const std::string& setup, uint32_t report_address) {
    std::string list;
    for (const MatrixKey& key : keys) list += " {" + std::to_string(key.row) + " " + std::to_string(key.mask) + "}";
    return "set gamma 1.0\n"
           "set maxframeskip 0\n"  // every frame drawn, however loaded the machine
           "set throttle off\n"
           "after time 120 { exit 3 }\n"

           "set ::keys {" + list + "}\n"
           "set ::step 0\n"
           "set ::armed 1\n"
           "set ::pressed -1\n"
           "set ::times [open " + dir + "/times.txt w]\n"
           "set ::arrivals [open " + dir + "/arrivals.txt w]\n" + setup +
           "proc arrived {} {\n"
           "  set ::armed 0\n"
           "  if {$::pressed >= 0} { puts $::times [expr {[machine_info time] - $::pressed}] }\n"
           "  puts $::arrivals [machine_info time]\n"
           "  set ::throttle on\n"
           "  after time 0.12 {\n"
           "    screenshot -raw -doublesize " + dir + "/shot_$::step.png\n"
           "    set key [lindex $::keys $::step]\n"
           "    if {[lindex $key 0] >= 0} { keymatrixdown [lindex $key 0] [lindex $key 1] }\n"
           "    set ::pressed [machine_info time]\n"
           "    after time 0.06 {\n"
           "      set key [lindex $::keys $::step]\n"
           "      if {[lindex $key 0] >= 0} { keymatrixup [lindex $key 0] [lindex $key 1] }\n"
           "      incr ::step\n"
           "      if {$::step < [llength $::keys]} {\n"
           "        set throttle off\n"
           "        set ::armed 1\n"
           "      } else {\n"
           "        after time 0.3 {\n"
           "          close $::times\n"
           "          close $::arrivals\n"
           "          set f [open " + dir + "/after_key.txt w]\n"
           "          puts $f \"[vdpreg 9] [reg pc] [debug read memory " + hex(report_address) + "]\"\n"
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

namespace {

SlideshowRun run_show(const std::string& dir, const std::vector<std::string>& machine_args, uint32_t loop_address,
                      const std::vector<MatrixKey>& keys, const std::string& setup, uint32_t report_address = 0) {
    SlideshowRun run;
    const std::string tcl = dir + "/slides.tcl";
    const std::string text = slideshow_script(dir, loop_address, keys, setup, report_address);
    write_file(tcl, Bytes(text.begin(), text.end()));
    std::vector<std::string> command = {"HOME=" + dir, "SDL_VIDEODRIVER=dummy", "SDL_AUDIODRIVER=dummy", "openmsx"};
    command.insert(command.end(), machine_args.begin(), machine_args.end());
    command.insert(command.end(), {"-script", tcl});
    const auto start = std::chrono::steady_clock::now();
    const RunResult result = run_program("/usr/bin/env", command, dir);
    run.seconds = std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count();
    run.log = "openmsx status " + std::to_string(result.status) + ":\n" + result.output;
    for (size_t k = 0; k < keys.size(); ++k) {
        Screenshot shot;
        if (!read_png_file(dir + "/shot_" + std::to_string(k) + ".png", shot)) break;
        run.shots.push_back(std::move(shot));
    }
    std::ifstream times(dir + "/times.txt");
    for (double t = 0; times >> t;) run.key_to_picture.push_back(t);
    std::ifstream arrivals(dir + "/arrivals.txt");
    for (double t = 0; arrivals >> t;) run.arrivals.push_back(t);
    std::ifstream after(dir + "/after_key.txt");
    unsigned r9 = 0, pc = 0;
    unsigned reported = 0;
    if (result.status == 0 && after >> r9 >> pc >> reported) {
        run.returned = (r9 & 0x0C) == 0 && (pc < 0xA000 || pc >= 0xC000);
        run.reported = static_cast<int>(reported);
    }
    run.after_last_key = "R#9 " + std::to_string(r9) + ", PC " + hex(pc);
    return run;
}

}  // namespace

SlideshowRun run_slideshow(const std::string& dir, const std::string& machine, const std::string& rom,
                           uint32_t loop_address, const std::vector<MatrixKey>& keys) {
    return run_show(dir, {"-machine", machine, "-cart", rom, "-romtype", "ASCII16"}, loop_address, keys, "");
}

// The BDOS as the show uses it, on the files of `files_dir` (NAME.EXT as the
// FCB names them), as MSX-DOS 1 answers: open (0Fh; the record size set to
// 128), close (10h), set the DTA (1Ah), random block read (27h: HL records of
// the FCB's record size from its random record on, which moves on past them),
// console output (02h) and a string to $ (09h) into the console file.
std::string bdos_script(const std::string& files_dir, const std::string& console, uint32_t bdos_address) {
    return "set ::bdos_calls 0\n"
           "set ::bdos_console [open " + console + " w]\n"
           "proc bdos {} {\n"
           "  incr ::bdos_calls\n"
           "  set function [expr {[reg bc] & 0xFF}]\n"
           "  set fcb [reg de]\n"
           "  switch $function {\n"
           "    15 {\n"
           "      set name [string trim [debug read_block memory [expr {$fcb + 1}] 8]]\n"
           "      set ext [string trim [debug read_block memory [expr {$fcb + 9}] 3]]\n"
           "      set path " + files_dir + "/$name.$ext\n"
           "      if {[file exists $path]} {\n"
           "        set ::file [open $path rb]\n"
           "        debug write memory [expr {$fcb + 14}] 128\n"
           "        debug write memory [expr {$fcb + 15}] 0\n"
           "        reg a 0\n"
           "      } else { reg a 0xFF }\n"
           "    }\n"
           "    16 { catch { close $::file }; reg a 0 }\n"
           "    26 { set ::dta $fcb }\n"
           "    39 {\n"
           "      set count [reg hl]\n"
           "      set size [expr {[debug read memory [expr {$fcb + 14}]] + 256 * [debug read memory [expr {$fcb + 15}]]}]\n"
           "      set record 0\n"
           "      for {set k 3} {$k >= 0} {incr k -1} {\n"
           "        set record [expr {$record * 256 + [debug read memory [expr {$fcb + 33 + $k}]]}]\n"
           "      }\n"
           "      seek $::file [expr {$record * $size}]\n"
           "      set data [read $::file [expr {$count * $size}]]\n"
           "      set got [expr {([string length $data] + $size - 1) / $size}]\n"
           "      debug write_block memory $::dta $data\n"
           "      set record [expr {$record + $got}]\n"
           "      for {set k 0} {$k < 4} {incr k} {\n"
           "        debug write memory [expr {$fcb + 33 + $k}] [expr {($record >> (8 * $k)) & 0xFF}]\n"
           "      }\n"
           "      reg hl $got\n"
           "      reg a [expr {$got < $count ? 1 : 0}]\n"
           "    }\n"
           "    2 { puts -nonewline $::bdos_console [format %c [expr {[reg de] & 0xFF}]]; flush $::bdos_console }\n"
           "    9 {\n"
           "      for {set at $fcb} {[debug read memory $at] != 36} {incr at} {\n"
           "        puts -nonewline $::bdos_console [format %c [debug read memory $at]]\n"
           "      }\n"
           "      flush $::bdos_console\n"
           "    }\n"
           "    default { reg a 0xFF }\n"
           "  }\n"
           "}\n"
           "debug set_bp " + hex(bdos_address) + " {} { bdos; debug cont }\n";
}

SlideshowRun run_disk_slideshow(const std::string& dir, const std::string& machine, const std::string& files_dir,
                                const std::vector<BloadLoad>& loads, uint32_t entry, uint32_t bdos_address,
                                uint32_t return_address, uint32_t loop_address, const std::vector<MatrixKey>& keys,
                                uint32_t report_address) {
    std::string setup = bdos_script(files_dir, dir + "/console.txt", bdos_address) +
                        "proc load {space address path} {\n"
                        "  set f [open $path rb]; set data [read $f]; close $f\n"
                        "  debug write_block $space $address $data\n"
                        "}\n"
                        "after time 4 {\n"
                        "  set ::start [debug set_bp 0x0038 {} {\n"
                        "    debug remove_bp $::start\n";
    for (const BloadLoad& load : loads)
        setup += "    load " + std::string(load.vram ? "VRAM " : "memory ") + hex(load.address) + " " + load.body_path + "\n";
    setup += "    debug write memory " + hex(bdos_address) + " 0xC9\n"
             "    debug write memory " + hex(return_address) + " 0x18\n"
             "    debug write memory " + hex(return_address + 1) + " 0xFE\n"
             "    reg sp [expr {[reg sp] - 2}]\n"
             "    debug write memory [reg sp] " + hex(return_address & 0xFF) + "\n"
             "    debug write memory [expr {[reg sp] + 1}] " + hex(return_address >> 8) + "\n"
             "    reg pc " + hex(entry) + "\n"
             "    debug cont\n"
             "  }]\n"
             "}\n";
    return run_show(dir, {"-machine", machine}, loop_address, keys, setup, report_address);
}

// MSX-DOS as VIEW.COM needs it, on C-BIOS: a stub puts RAM (slot 3-2) into
// page 0; there the .COM at 0100h, the command line's name in the FCB at
// 005Ch, the BDOS at 0005h (a RET under the script's breakpoint, the top of
// the TPA at D000h), an interrupt handler at 0038h that reads status register
// 0, CALSLT at 001Ch (a RET whose calls are written to dos.txt as IX and IY) and
// RDSLT at 000Ch (played by the script: the byte read from the slot named).
SlideshowRun run_dos_slideshow(const std::string& dir, const std::string& machine, const std::string& files_dir,
                               const std::string& com_path, const std::string& argument, uint32_t return_address,
                               uint32_t loop_address, const std::vector<MatrixKey>& keys) {
    std::string name = argument;
    name.resize(8, ' ');
    std::string fcb_bytes;
    for (char c : name) {
        char number[8];
        std::snprintf(number, sizeof number, " %u", static_cast<unsigned>(static_cast<unsigned char>(c)));
        fcb_bytes.append(number);
    }
    std::string setup = bdos_script(files_dir, dir + "/console.txt", 0x0005) +
                        "set ::calslt_file [open " + dir + "/dos.txt w]\n"
                        "debug set_bp 0x001C {} { puts $::calslt_file \"[reg ix] [reg iy]\"; flush $::calslt_file; debug cont }\n"
                        // RDSLT (000Ch): A = the byte at HL in slot A, read from the slot itself, then the RET at 0000h.
                        "debug set_bp 0x000C {[pc_in_slot 3 2]} {\n"
                        "  set slot [reg a]\n"
                        "  reg a [debug read {slotted memory} [expr {((($slot & 3) * 4 + (($slot >> 2) & 3)) << 16) + [reg hl]}]]\n"
                        "  reg pc 0x0000\n"
                        "  debug cont\n"
                        "}\n"
                        "after time 4 {\n"
                        "  set ::start [debug set_bp 0x0038 {} {\n"
                        "    debug remove_bp $::start\n"
                        "    set stub {0xDB 0xA8 0xF6 0x03 0xD3 0xA8 0x3A 0xFF 0xFF 0x2F 0xE6 0xFC 0xF6 0x02 0x32 0xFF 0xFF 0x18 0xFE}\n"
                        "    set at 0x8E00\n"
                        "    foreach byte $stub { debug write memory $at $byte; incr at }\n"
                        "    set ::in_ram [debug set_bp 0x8E11 {} {\n"
                        "      debug remove_bp $::in_ram\n"
                        "      set f [open " + com_path + " rb]; set data [read $f]; close $f\n"
                        "      debug write_block memory 0x0100 $data\n"
                        "      set at 0x0000\n"
                        "      foreach byte {0xC9 0 0 0 0 0xC9 0x00 0xD0} { debug write memory $at $byte; incr at }\n"
                        "      debug write memory 0x001C 0xC9\n"
                        "      set at 0x0038\n"
                        "      foreach byte {0xF5 0xDB 0x99 0xF1 0xFB 0xC9} { debug write memory $at $byte; incr at }\n"
                        "      debug write memory 0x005C 0\n"
                        "      set at 0x005D\n"
                        "      foreach byte {" + fcb_bytes + " 32 32 32} { debug write memory $at $byte; incr at }\n"
                        "      debug write memory " + hex(return_address) + " 0x18\n"
                        "      debug write memory " + hex(return_address + 1) + " 0xFE\n"
                        "      reg sp 0xCF00\n"
                        "      debug write memory 0xCF00 " + hex(return_address & 0xFF) + "\n"
                        "      debug write memory 0xCF01 " + hex(return_address >> 8) + "\n"
                        "      reg pc 0x0100\n"
                        "      debug cont\n"
                        "    }]\n"
                        "    reg pc 0x8E00\n"
                        "    debug cont\n"
                        "  }]\n"
                        "}\n";
    return run_show(dir, {"-machine", machine}, loop_address, keys, setup);
}
