// The viewer on other machines than the plain C-BIOS MSX2 at 3.58 MHz: Z80s up
// to 21.48 MHz (every screen line exact, and the V9958's 2 us between the bytes
// of a register write and between palette writes), a turbo R in R800 mode (a
// C-BIOS MSX2+ with the turbo R's S1990 and a CHGCPU of its own), a line match
// looked for a line late, the SELECT key that swaps the fields' palettes, and
// the machines that cannot show a screen: an MSX1, an MSX2 with 64 KB of VRAM.
// Runs go in parallel threads, each its own openMSX.
#include <gtest/gtest.h>

#include <algorithm>
#include <filesystem>
#include <cstdio>
#include <fstream>
#include <functional>
#include <sstream>
#include <thread>

#include "common/msx_format.h"
#include "common/screen_mode.h"
#include "emulator.h"
#include "msx/viewer_image.h"
#include "pictures.h"
#include "sc7rom/sc7rom.h"
#include "support/fixture.h"
#include "support/results.h"

namespace {

namespace map = viewer_sym;

// A hand-made picture of `mode` packed as a cartridge, dir/picture.rom.
struct Cartridge {
    ScratchDir dir;
    HandMadePicture picture;
    const ScreenMode* mode = nullptr;
    Bytes rom;
};

void pack(Cartridge& cart, const ScreenMode& mode, int seed) {
    cart.mode = &mode;
    cart.picture = hand_made_picture(mode, seed);
    const std::string page = write_hand_made(cart.dir.path(), "PICTURE", mode, cart.picture);
    PictureNames names;
    const ScreenMode* found = nullptr;
    ASSERT_TRUE(succeeded(find_picture(cart.dir.file(page), names, found)));
    ASSERT_EQ(found, &mode) << mode.name;
    Picture files;
    ASSERT_TRUE(read_picture(mode, names, files).empty()) << mode.name;
    FirstPalettes palettes;
    if (mode.registers != 0) {
        ASSERT_TRUE(succeeded(first_line_palettes(files, palettes))) << mode.name;
    } else {
        palettes.fixed_border = cart.picture.fixed_border;
    }
    cart.rom = rom_image(mode, files.files, palettes);
    write_file(cart.dir.file("picture.rom"), cart.rom);
}

// A byte of the viewer as the cartridge holds it, changed.
void set_viewer_byte(Cartridge& cart, uint32_t label, uint8_t value) {
    cart.rom.at(map::ROM_RAM_IMAGE + label - map::RAM_IMAGE_START) = value;
    write_file(cart.dir.file("picture.rom"), cart.rom);
}

// Each job in its own thread, at most `width` at a time.
void in_parallel(size_t count, const std::function<void(size_t)>& job, size_t width = 6) {
    for (size_t first = 0; first < count; first += width) {
        std::vector<std::thread> threads;
        for (size_t k = first; k < std::min(count, first + width); ++k) threads.emplace_back(job, k);
        for (std::thread& thread : threads) thread.join();
    }
}

// Tcl: true while the CPU runs the viewer's own code.
std::string in_viewer() {
    return "[reg pc] >= " + std::to_string(map::VIEWER_START) + " && [reg pc] < " + std::to_string(map::RAM_IMAGE_END);
}

Comparison compare(const Cartridge& cart, const Screenshot& shot, bool v9958 = false) {
    return compare_with_picture(shot, cart.mode->width, cart.mode->height, cart.picture.shown, v9958);
}

// Tcl that watches the viewer's VDP accesses for two fields from its loop on
// (no longer: a slowed emulator skips the screenshot's frames): the shortest time (us)
// between the two bytes of a port 99h write and between two consecutive writes
// to the palette and indirect register ports, with how many of each it saw.
std::string access_watch() {
    return "set ::first -1; set ::pairs 0; set ::pair_gap 1e9; set ::last -1; set ::writes 0; set ::write_gap 1e9\n"
    "proc vdp_out {} {\n"
    "  set t [expr {[machine_info time] * 1e6}]\n"
    "  set port [expr {$::wp_last_address & 0xFF}]\n"
    "  if {$port == 0x99} {\n"
    "    if {$::first < 0} { set ::first $t } else {\n"
    "      set d [expr {$t - $::first}]; if {$d < $::pair_gap} { set ::pair_gap $d }; incr ::pairs; set ::first -1 }\n"
    "    set ::last -1\n"
    "  } elseif {$port == 0x9A || $port == 0x9B} {\n"
    "    if {$::last >= 0} { set d [expr {$t - $::last}]; if {$d < $::write_gap} { set ::write_gap $d }; incr ::writes }\n"
    "    set ::last $t\n"
    "  }\n"
    "}\n"
    "set ::in_viewer {" + in_viewer() + "}\n"
    "set ::watch_out [debug set_watchpoint write_io {0x98 0x9B} $::in_viewer vdp_out]\n"
    "set ::watch_in [debug set_watchpoint read_io 0x99 $::in_viewer { set ::first -1; set ::last -1 }]\n"
    "after time 0.05 { debug remove_watchpoint $::watch_out; debug remove_watchpoint $::watch_in }\n";
}
const char* const ACCESS_PROBE = "$::pairs $::pair_gap $::writes $::write_gap";

struct Gaps {
    long pairs = 0, writes = 0;
    double pair_us = 0, write_us = 0;
};

Gaps read_gaps(const std::string& probe) {
    Gaps gaps;
    std::istringstream in(probe);
    in >> gaps.pairs >> gaps.pair_us >> gaps.writes >> gaps.write_us;
    return gaps;
}

// Every screen line exact at every clock from 3.58 to 21.48 MHz, in the screens
// with the most work a line (SCREEN 7 interlaced), the fewest registers
// (SCREEN 6) and none (SCREEN 8, whose VRAM copy is paced too); the gaps the
// V9958 needs between VDP writes are kept at each clock.
TEST(FastZ80, EveryLineAtEveryClock) {
    const int clocks[] = {3579545, 7159090, 10738635, 14318180, 21477270};
    const ScreenMode* modes[] = {find_screen_mode(7, true), find_screen_mode(6, false), find_screen_mode(8, false)};
    struct Job {
        int hz;
        const ScreenMode* mode;
        Cartridge cart;
        EmulatorRun run;
    };
    std::vector<std::unique_ptr<Job>> jobs;
    for (int hz : clocks)
        for (const ScreenMode* mode : modes) {
            ASSERT_NE(mode, nullptr);
            jobs.push_back(std::make_unique<Job>());
            jobs.back()->hz = hz;
            jobs.back()->mode = mode;
            ASSERT_NO_FATAL_FAILURE(pack(jobs.back()->cart, *mode, 3));
        }
    in_parallel(jobs.size(), [&](size_t k) {
        Job& job = *jobs[k];
        RunOptions options;
        options.z80_hz = job.hz;
        options.at_loop = access_watch();
        options.probe = ACCESS_PROBE;
        job.run = run_cartridge(job.cart.dir.path(), "C-BIOS_MSX2", job.cart.dir.file("picture.rom"), map::frame, options);
    });
    for (const auto& job : jobs) {
        char name[80];
        std::snprintf(name, sizeof name, "%s at %.2f MHz", std::string(job->mode->name).c_str(), job->hz / 1e6);
        ASSERT_TRUE(job->run.shown) << name << ": no screenshot\n" << job->run.log;
        EXPECT_TRUE(job->run.returned) << name << ": " << job->run.after_key;
        const Comparison comparison = compare(job->cart, job->run.screenshot);
        const Gaps gaps = read_gaps(job->run.probe);
        std::printf("emulator: %-32s %lld mismatches, register bytes >= %.2f us (%ld), palette writes >= %.2f us (%ld), %.2f s\n",
                    name, static_cast<long long>(comparison.mismatches), gaps.pair_us, gaps.pairs, gaps.write_us,
                    gaps.writes, job->run.seconds);
        EXPECT_EQ(comparison.mismatches, 0) << name << ": first " << comparison.first;
        if (job->mode->registers == 0) continue;  // no VDP writes a field
        EXPECT_GT(gaps.pairs, 2) << name << ": " << job->run.probe;
        EXPECT_GE(gaps.pair_us, 2.0) << name;
        EXPECT_GT(gaps.writes, 1000) << name << ": a field's palette writes at least: " << job->run.probe;
        EXPECT_GE(gaps.write_us, 2.0) << name;
    }
}

// A turbo R made from the C-BIOS MSX2+, written into the run's own openMSX home:
// its main ROM says version 3 at 002Dh and has a CHGCPU and a GETCPU that set
// and read the S1990's CPU register (6: bit 5 Z80, bit 6 ROM). openMSX keeps
// each CPU's registers apart and a CPU stopped by the switch goes on where it
// stopped, so CHGCPU, as a turbo R's BIOS does, keeps the caller's registers
// and stack pointer in RAM (F0F0h) and both CPUs go on from right after the
// switch; the R800's first start from 0000h goes there too (marker A5h at F0F2h).

void make_turbo_r(const std::string& dir) {
    Bytes rom = read_file("/usr/share/openmsx/systemroms/cbios_main_msx2+.rom");
    ASSERT_EQ(rom.size(), 0x8000u);
    ASSERT_EQ(rom[0x2D], 2) << "C-BIOS MSX2+ says MSX2+";
    ASSERT_EQ(Bytes(rom.begin(), rom.begin() + 4), (Bytes{0xF3, 0xC3, 0x12, 0x0D})) << "di; jp 0D12h at 0000h";
    for (size_t at = 0x180; at < 0x200; ++at) ASSERT_EQ(rom[at], 0) << "free space at " << at;
    const uint8_t reset[] = {0xC3, 0xE0, 0x01};  // 0001: jp 01E0
    const uint8_t entries[] = {
        0xC3, 0x90, 0x01,  // 0180 CHGCPU: jp 0190
        0xC3, 0xC8, 0x01,  // 0183 GETCPU: jp 01C8
    };
    const uint8_t chgcpu[] = {
        0xF5, 0xC5, 0xD5, 0xE5, 0xDD, 0xE5, 0xFD, 0xE5,  // 0190 push af, bc, de, hl, ix, iy
        0xE6, 0x03,              // and 3
        0x06, 0x60,              // ld b, 60h: Z80
        0x28, 0x07,              // jr z, 01A5
        0x06, 0x40,              // ld b, 40h: R800, ROM
        0x3D,                    // dec a
        0x28, 0x02,              // jr z, 01A5
        0x06, 0x00,              // ld b, 0: R800, DRAM
        0x3E, 0xA5,              // 01A5 ld a, 0A5h
        0x32, 0xF2, 0xF0,        // ld (0F0F2h), a
        0xED, 0x73, 0xF0, 0xF0,  // ld (0F0F0h), sp
        0x3E, 0x06,              // ld a, 6
        0xD3, 0xE4,              // out (E4h), a
        0x78,                    // ld a, b
        0xD3, 0xE5,              // out (E5h), a: the switch
        0xED, 0x7B, 0xF0, 0xF0,  // 01B5 ld sp, (0F0F0h)
        0xFD, 0xE1, 0xDD, 0xE1, 0xE1, 0xD1, 0xC1, 0xF1,  // pop iy, ix, hl, de, bc, af
        0xC9,                    // ret
    };
    const uint8_t getcpu[] = {
        0x3E, 0x06,        // 01C8 ld a, 6
        0xD3, 0xE4,        // out (E4h), a
        0xDB, 0xE5,        // in a, (E5h)
        0x47,              // ld b, a
        0xAF,              // xor a
        0xCB, 0x68,        // bit 5, b
        0xC0,              // ret nz: Z80
        0x3C,              // inc a
        0xCB, 0x70,        // bit 6, b
        0xC0,              // ret nz: R800, ROM
        0x3C,              // inc a
        0xC9,              // ret: R800, DRAM
    };
    const uint8_t first_start[] = {
        0x3A, 0xF2, 0xF0,  // 01E0 ld a, (0F0F2h)
        0xFE, 0xA5,        // cp 0A5h
        0xCA, 0xB5, 0x01,  // jp z, 01B5: an R800 started by CHGCPU
        0xC3, 0x12, 0x0D,  // jp 0D12h: the BIOS's own start
    };
    static_assert(0x190 + sizeof chgcpu == 0x1C2 && 0x1C8 + sizeof getcpu <= 0x1E0);
    rom[0x2D] = 3;
    std::copy(std::begin(reset), std::end(reset), rom.begin() + 0x001);
    std::copy(std::begin(entries), std::end(entries), rom.begin() + 0x180);
    std::copy(std::begin(chgcpu), std::end(chgcpu), rom.begin() + 0x190);
    std::copy(std::begin(getcpu), std::end(getcpu), rom.begin() + 0x1C8);
    std::copy(std::begin(first_start), std::end(first_start), rom.begin() + 0x1E0);
    write_file(dir + "/turbor_main.rom", rom);
    const Bytes xml_bytes = read_file("/usr/share/openmsx/machines/C-BIOS_MSX2+.xml");
    std::string xml(xml_bytes.begin(), xml_bytes.end());
    const std::string main_rom = "<sha1>12ebcebc65de0e8927c75d7b9b38e53ade65ce7c</sha1>\n          <filename>cbios_main_msx2+.rom</filename>";
    const size_t at = xml.find(main_rom);
    ASSERT_NE(at, std::string::npos) << "the C-BIOS MSX2+'s main ROM in its machine file";
    xml.replace(at, main_rom.size(), "<filename>" + dir + "/turbor_main.rom</filename>");
    const size_t devices_end = xml.rfind("</devices>");
    ASSERT_NE(devices_end, std::string::npos);
    xml.insert(devices_end, "  <S1990 id=\"S1990\">\n      <io base=\"0xE4\" num=\"2\"/>\n    </S1990>\n\n  ");
    std::filesystem::create_directories(dir + "/.openMSX/share/machines");
    write_file(dir + "/.openMSX/share/machines/C-BIOS_turboR.xml", Bytes(xml.begin(), xml.end()));
}

// The turbo R starts in R800 mode, as its own BIOS leaves it; the viewer shows
// every line exact in Z80 mode and puts the R800 back afterwards.
TEST(TurboR, ShowsThePictureInZ80ModeAndReturnsToTheR800) {
    const ScreenMode* modes[] = {find_screen_mode(7, true), find_screen_mode(5, false)};
    Cartridge carts[2];
    EmulatorRun runs[2];
    for (size_t k = 0; k < 2; ++k) {
        ASSERT_NO_FATAL_FAILURE(pack(carts[k], *modes[k], 4));
        ASSERT_NO_FATAL_FAILURE(make_turbo_r(carts[k].dir.path()));
    }
    in_parallel(2, [&](size_t k) {
        RunOptions options;
        // The R800 from the cartridge's start on: there the Z80 calls CHGCPU(1) first, as
        // a turbo R's BIOS does before it starts cartridges.
        options.setup = "set ::boot [debug set_bp " + std::to_string(boot_sym::init) + " {} {\n"
                        "  debug remove_bp $::boot\n"
                        "  reg sp [expr {[reg sp] - 2}]\n"
                        "  debug write memory [reg sp] " + std::to_string(boot_sym::init & 0xFF) + "\n"
                        "  debug write memory [expr {[reg sp] + 1}] " + std::to_string(boot_sym::init >> 8) + "\n"
                        "  reg a 1\n"
                        "  reg pc 0x0180\n"
                        "}]\n"
                        "set ::cpu_at_start -1\n"
                        "set ::start [debug set_bp " + std::to_string(map::to_z80) +
                        " {} { set ::cpu_at_start [debug read {S1990 regs} 6]; debug remove_bp $::start }]\n";
        options.at_loop = "set ::cpu_in_loop [debug read {S1990 regs} 6]\n";
        options.probe = "[debug read {S1990 regs} 6] $::cpu_in_loop $::cpu_at_start";
        runs[k] = run_cartridge(carts[k].dir.path(), "C-BIOS_turboR", carts[k].dir.file("picture.rom"), map::frame, options);
    });
    for (size_t k = 0; k < 2; ++k) {
        const std::string name = std::string(modes[k]->name) + " on the turbo R";
        ASSERT_TRUE(runs[k].shown) << name << ": no screenshot\n" << runs[k].log;
        EXPECT_TRUE(runs[k].returned) << name << ": " << runs[k].after_key;
        const Comparison comparison = compare(carts[k], runs[k].screenshot, true);
        std::printf("emulator: %-32s %lld mismatches, S1990 CPU register after / during / before: %s, %.2f s\n", name.c_str(),
                    static_cast<long long>(comparison.mismatches), runs[k].probe.c_str(), runs[k].seconds);
        EXPECT_EQ(comparison.mismatches, 0) << name << ": first " << comparison.first;
        unsigned after = 0, during = 0, before = 0;
        std::istringstream(runs[k].probe) >> after >> during >> before;
        EXPECT_EQ(before, 0x40u) << name << ": the R800 when the viewer starts";
        EXPECT_EQ(during, 0x60u) << name << ": the Z80 while the picture shows";
        EXPECT_EQ(after, 0x40u) << name << ": the R800 again afterwards";
    }
}

// The line match is looked for only once the vertical blanking has ended, one
// line above the picture, instead of about 100 lines before (50 Hz) as the
// viewer does: the picture is still exact, since the viewer counts lines from
// the match, wherever it starts to look. (openMSX ends every blanking at the
// same tick, so a chip that ends it earlier or later cannot be shown here.)
TEST(LineSync, ALateLookStillFindsFieldLineZero) {
    const char* machines[] = {"C-BIOS_MSX2", "C-BIOS_MSX2_JP"};
    Cartridge carts[2];
    EmulatorRun runs[2];
    for (size_t k = 0; k < 2; ++k) {
        ASSERT_NO_FATAL_FAILURE(pack(carts[k], default_screen_mode(), 6));
        ASSERT_EQ(carts[k].rom.at(map::ROM_RAM_IMAGE + map::ms_late_look - map::RAM_IMAGE_START), 0);
        set_viewer_byte(carts[k], map::ms_late_look, 1);
    }
    in_parallel(2, [&](size_t k) {
        runs[k] = run_cartridge(carts[k].dir.path(), machines[k], carts[k].dir.file("picture.rom"), map::frame);
    });
    for (size_t k = 0; k < 2; ++k) {
        const std::string name = std::string("a late look on ") + machines[k];
        ASSERT_TRUE(runs[k].shown) << name << ": no screenshot\n" << runs[k].log;
        const Comparison comparison = compare(carts[k], runs[k].screenshot);
        std::printf("emulator: %-32s %lld mismatches\n", name.c_str(), static_cast<long long>(comparison.mismatches));
        EXPECT_EQ(comparison.mismatches, 0) << name << ": first " << comparison.first;
    }
}

// What the viewer shows with field k's page and field `palettes_of`'s palettes
// (the first-line palette from the cartridge, then the table's changes), as
// interlaced screen lines 2i + k.
std::vector<MsxColour> shown_with_palettes(const Cartridge& cart, const int palettes_of[2]) {
    const ScreenMode& mode = *cart.mode;
    std::vector<MsxColour> shown(static_cast<size_t>(mode.width) * static_cast<size_t>(mode.height));
    const auto bytes = static_cast<size_t>(line_bytes(mode));
    for (int field = 0; field < 2; ++field) {
        const int other = palettes_of[field];
        const Bytes& table = cart.picture.files.table[other];
        MsxPalette palette;
        const size_t first = map::ROM_RAM_IMAGE + map::FIRST_PALETTES - map::RAM_IMAGE_START + static_cast<size_t>(other) * 32;
        for (size_t r = 0; r < 16; ++r) palette[r] = palette_entry_colour(cart.rom.at(first + 2 * r), cart.rom.at(first + 2 * r + 1));
        for (int32_t i = 0; i < lines_in_page(mode); ++i) {
            if (i >= 2) {
                const size_t record = BLOAD_HEADER_SIZE + 32 + static_cast<size_t>(i - 2) * 6;
                for (size_t e = 0; e < 2; ++e)
                    palette[table.at(record + 3 * e) & 15u] = palette_entry_colour(table.at(record + 3 * e + 1), table.at(record + 3 * e + 2));
            }
            const std::span<const uint8_t> line(cart.picture.files.page[field].data() + BLOAD_HEADER_SIZE + static_cast<size_t>(i) * bytes, bytes);
            for (int32_t x = 0; x < mode.width; ++x)
                shown[static_cast<size_t>(2 * i + field) * static_cast<size_t>(mode.width) + static_cast<size_t>(x)] =
                    palette[pixel_value(mode, line, x)];
        }
    }
    return shown;
}

// SELECT swaps the fields' palettes: the screen then shows each page with the
// other field's palettes (mismatching the picture wherever those differ), and
// SELECT again brings the picture back; neither press ends the viewer.
TEST(FieldSwap, SelectSwapsTheFieldsPalettesAndBack) {
    Cartridge cart;
    ASSERT_NO_FATAL_FAILURE(pack(cart, default_screen_mode(), 8));
    const int own[2] = {0, 1}, swapped[2] = {1, 0};
    const std::vector<MsxColour> straight = shown_with_palettes(cart, own);
    ASSERT_EQ(straight.size(), cart.picture.shown.size());
    size_t differ = 0;
    while (differ < straight.size() && straight[differ] == cart.picture.shown[differ]) ++differ;
    ASSERT_EQ(differ, straight.size()) << "the model of the screen gives the picture; not at line "
                                       << differ / 512 << ", pixel " << differ % 512;
    const std::vector<MsxColour> crossed = shown_with_palettes(cart, swapped);
    RunOptions options;
    options.swaps = 2;
    const EmulatorRun run = run_cartridge(cart.dir.path(), "C-BIOS_MSX2", cart.dir.file("picture.rom"), map::frame, options);
    ASSERT_TRUE(run.shown) << run.log;
    ASSERT_EQ(run.more_shots.size(), 2u);
    EXPECT_TRUE(run.returned) << run.after_key;
    const ScreenMode& mode = *cart.mode;
    const Comparison before = compare(cart, run.screenshot);
    const Comparison after_one = compare_with_picture(run.more_shots[0], mode.width, mode.height, crossed);
    const Comparison against_picture = compare(cart, run.more_shots[0]);
    const Comparison after_two = compare(cart, run.more_shots[1]);
    std::printf("emulator: field swap: %lld mismatches before, %lld against the swapped model (%lld against the picture), %lld after the second\n",
                static_cast<long long>(before.mismatches), static_cast<long long>(after_one.mismatches),
                static_cast<long long>(against_picture.mismatches), static_cast<long long>(after_two.mismatches));
    EXPECT_EQ(before.mismatches, 0) << before.first;
    EXPECT_EQ(after_one.mismatches, 0) << after_one.first;
    EXPECT_GT(against_picture.mismatches, 10000) << "swapped palettes show";
    EXPECT_EQ(after_two.mismatches, 0) << after_two.first;
}

std::string printable(const std::string& text) {
    std::string out;
    for (char c : text) out += c >= 32 && c < 127 ? c : ' ';
    return out;
}

// Tcl counting the VDP writes made from the viewer's own code (the BIOS's are
// not counted): the message path makes none, so an MSX1's VDP is safe.
std::string viewer_writes() {
    return "set ::viewer_writes 0\n"
           "debug set_watchpoint write_io {0x98 0x9B} {" + in_viewer() + "} { incr ::viewer_writes }\n";
}

// A machine that cannot show the screen gets a message on its text screen and
// the viewer returns after a key, without a VDP write of its own: an MSX2 screen
// on an MSX1, SCREEN 7 on an MSX2 with 64 KB of VRAM. SCREEN 5 interlaced (two
// pages of 32 KB) shows on that MSX2; a screen for the MSX1 gets past the check.
TEST(MachineCheck, AMachineThatCannotShowTheScreenSaysSo) {
    struct MachineCase {
        const char* name;
        const char* machine;
        const ScreenMode* mode;
        int least_machine;  // -1: the screen's own
        bool shows;
        const char* message;
    };
    const MachineCase cases[] = {
        {"SCREEN 7 interlaced on an MSX1", "C-BIOS_MSX1", find_screen_mode(7, true), -1, false, "This picture needs an MSX2"},
        {"SCREEN 5 on an MSX1", "C-BIOS_MSX1_JP", find_screen_mode(5, false), -1, false, "This picture needs an MSX2"},
        {"an MSX2+ screen on an MSX2", "C-BIOS_MSX2", find_screen_mode(5, false), 2, false, "This picture needs an MSX2+"},
        {"SCREEN 7 on a 64 KB MSX2", "C-BIOS_MSX2_64K", find_screen_mode(7, false), -1, false, "with 128 KB of video RAM"},
        {"SCREEN 8 interlaced on a 64 KB MSX2", "C-BIOS_MSX2_64K", find_screen_mode(8, true), -1, false, "with 128 KB of video RAM"},
        {"SCREEN 5 interlaced on a 64 KB MSX2", "C-BIOS_MSX2_64K", find_screen_mode(5, true), -1, true, nullptr},
        {"an MSX1 screen on an MSX1", "C-BIOS_MSX1", find_screen_mode(5, false), 0, true, nullptr},
    };
    constexpr size_t COUNT = std::size(cases);
    Cartridge carts[COUNT];
    EmulatorRun runs[COUNT];
    for (size_t k = 0; k < COUNT; ++k) {
        ASSERT_NE(cases[k].mode, nullptr) << cases[k].name;
        ASSERT_NO_FATAL_FAILURE(pack(carts[k], *cases[k].mode, 9));
        if (cases[k].least_machine >= 0) set_viewer_byte(carts[k], map::ms_machine, static_cast<uint8_t>(cases[k].least_machine));
        if (std::string(cases[k].machine) == "C-BIOS_MSX2_64K") {
            const Bytes xml_bytes = read_file("/usr/share/openmsx/machines/C-BIOS_MSX2.xml");
            std::string xml(xml_bytes.begin(), xml_bytes.end());
            const size_t at = xml.find("<vram>128</vram>");
            ASSERT_NE(at, std::string::npos);
            xml.replace(at, 16, "<vram>64</vram>");
            std::filesystem::create_directories(carts[k].dir.file(".openMSX/share/machines"));
            write_file(carts[k].dir.file(".openMSX/share/machines/C-BIOS_MSX2_64K.xml"), Bytes(xml.begin(), xml.end()));
        }
    }
    in_parallel(COUNT, [&](size_t k) {
        RunOptions options;
        options.setup = viewer_writes();
        options.probe = "$::viewer_writes";
        // Showing: the first screenshot once the viewer is past its check; else at the message.
        const uint32_t at = !cases[k].shows ? map::message_shown : cases[k].least_machine == 0 ? map::to_z80 : map::frame;
        runs[k] = run_cartridge(carts[k].dir.path(), cases[k].machine, carts[k].dir.file("picture.rom"), at, options);
    });
    for (size_t k = 0; k < COUNT; ++k) {
        const MachineCase& c = cases[k];
        ASSERT_TRUE(runs[k].shown) << c.name << ": the viewer never got there\n" << runs[k].log;
        const std::string text = printable(runs[k].text_vram);
        std::printf("emulator: %-36s viewer's VDP writes %s\n", c.name, runs[k].probe.c_str());
        if (c.message != nullptr) {
            EXPECT_NE(text.find(c.message), std::string::npos) << c.name << ": the screen's text:\n" << text;
            EXPECT_NE(text.find("Press a key."), std::string::npos) << c.name << ":\n" << text;
            EXPECT_TRUE(runs[k].returned) << c.name << ": " << runs[k].after_key;
            EXPECT_EQ(runs[k].probe, " 0") << c.name << ": the viewer wrote to the VDP";
        } else {
            EXPECT_EQ(text.find("This picture needs"), std::string::npos) << c.name << ":\n" << text;
        }
        if (c.shows && c.least_machine < 0) {
            const Comparison comparison = compare(carts[k], runs[k].screenshot);
            EXPECT_EQ(comparison.mismatches, 0) << c.name << ": first " << comparison.first;
        }
    }
}

}  // namespace

namespace {

// Back to BASIC as DEFUSR and USR call the viewer (the RAM image and the page
// loaded as the disk's BLOADs put them), ended with STOP: the viewer returns
// only once STOP is up again, with nothing in the keyboard buffer and no STOP
// left in INTFLG (set here beforehand) to pause BASIC; and, a disk ROM being
// there (its hook H.PHYD not a bare return), it first asked the main disk ROM
// (slot at F348h) to stop the drives' motors, through CALSLT at 4029h.
TEST(BackToBasic, StopEndsTheViewerOnceUpWithTheBufferEmptyAndTheMotorsOff) {
    Cartridge cart;
    ASSERT_NO_FATAL_FAILURE(pack(cart, *find_screen_mode(5, false), 10));
    const size_t image_at = map::ROM_RAM_IMAGE;
    write_file(cart.dir.file("image.body"), Bytes(cart.rom.begin() + static_cast<std::ptrdiff_t>(image_at),
                                                  cart.rom.begin() + static_cast<std::ptrdiff_t>(image_at + map::RAM_IMAGE_SIZE)));
    const Bytes& page = cart.picture.files.page[0];
    write_file(cart.dir.file("page.body"), Bytes(page.begin() + BLOAD_HEADER_SIZE, page.end()));
    const std::vector<BloadLoad> loads = {{cart.dir.file("image.body"), false, map::RAM_IMAGE_START},
                                          {cart.dir.file("page.body"), true, 0}};
    RunOptions options;
    options.setup =
        "set ::motors none\n"
        "set ::entry [debug set_bp " + std::to_string(map::show) + " {} {\n"
        "  debug remove_bp $::entry\n"
        "  debug write memory 0xFFA7 0xF7\n"
        "  debug write memory 0xF348 0x8B\n"
        "  set ::calslt [debug set_bp 0x001C {} {\n"
        "    debug remove_bp $::calslt\n"
        "    set ::motors [format {%04X %02X} [reg ix] [expr {[reg iy] >> 8}]]\n"
        "    debug write memory 0xFFA7 0xC9\n"
        "    reg pc [expr {[debug read memory [reg sp]] + 256 * [debug read memory [expr {[reg sp] + 1}]]}]\n"
        "    reg sp [expr {[reg sp] + 2}]\n"
        "  }]\n"
        "}]\n";
    options.at_loop = "debug write memory 0xFC9B 4\n";
    options.end_row = 7;
    options.end_mask = 0x10;  // STOP
    options.while_held = "set ::held [reg pc]\n";
    options.probe = "$::held [debug read memory 0xFC9B] [debug read memory 0xF3F8] [debug read memory 0xF3FA] $::motors";
    const EmulatorRun run = run_loaded(cart.dir.path(), "C-BIOS_MSX2", loads, map::VIEWER_START, 0xBFF0, map::frame, options);
    ASSERT_TRUE(run.shown) << run.log;
    const Comparison comparison = compare(cart, run.screenshot);
    EXPECT_EQ(comparison.mismatches, 0) << comparison.first;
    EXPECT_TRUE(run.returned) << run.after_key;
    unsigned held = 0, intflg = 9, put = 1, get = 2;
    std::string ix, slot;
    std::istringstream(run.probe) >> held >> intflg >> put >> get >> ix >> slot;
    std::printf("emulator: STOP: PC %04X while held, INTFLG %u, buffer put %u get %u, motors off: %s %s\n", held, intflg, put, get,
                ix.c_str(), slot.c_str());
    EXPECT_TRUE(held >= map::VIEWER_START && held < map::RAM_IMAGE_END) << "the viewer waits while STOP is down: PC " << held;
    EXPECT_EQ(intflg, 0u) << "BASIC would stay paused";
    EXPECT_EQ(put, get) << "a key landed in the keyboard buffer";
    EXPECT_EQ(ix, "4029") << "the disk ROM's motors-off entry";
    EXPECT_EQ(slot, "8B") << "in the main disk ROM's slot";
}

}  // namespace

namespace {

// R#25 as the screen's record says (here YJK and YAE, on SCREEN 5's picture:
// only the register is looked at) while the picture shows on an MSX2+, and the
// BIOS's copy of it afterwards; an MSX2 is not written R#25 at all.
TEST(MsxTwoPlus, R25IsTheScreensWhileItShowsAndTheBiossAfter) {
    const char* machines[] = {"C-BIOS_MSX2+", "C-BIOS_MSX2"};
    Cartridge carts[2];
    EmulatorRun runs[2];
    for (size_t k = 0; k < 2; ++k) {
        ASSERT_NO_FATAL_FAILURE(pack(carts[k], *find_screen_mode(5, false), 11));
        set_viewer_byte(carts[k], map::ms_r25, ScreenMode::YJK_BIT | ScreenMode::YAE_BIT);
    }
    in_parallel(2, [&](size_t k) {
        RunOptions options;
        options.setup = "set ::r25_writes 0\n"
                        "debug set_watchpoint write_io 0x99 {" + in_viewer() + " && $::wp_last_value == 0x99} "
                        "{ incr ::r25_writes }\n";
        options.at_loop = "set ::r25 [vdpreg 25]\n";
        options.probe = "$::r25 [vdpreg 25] [debug read memory 0xFFFA] $::r25_writes";
        runs[k] = run_cartridge(carts[k].dir.path(), machines[k], carts[k].dir.file("picture.rom"), map::frame, options);
    });
    for (size_t k = 0; k < 2; ++k) {
        ASSERT_TRUE(runs[k].shown) << machines[k] << runs[k].log;
        EXPECT_TRUE(runs[k].returned) << machines[k] << ": " << runs[k].after_key;
        unsigned during = 99, after = 99, bios = 98, writes = 99;
        std::istringstream(runs[k].probe) >> during >> after >> bios >> writes;
        std::printf("emulator: R#25 on %-14s %u while shown, %u after (BIOS copy %u), %u writes\n", machines[k], during, after, bios, writes);
        if (k == 0) {
            EXPECT_EQ(during, 0x18u) << machines[k];
            EXPECT_EQ(after, bios) << machines[k];
            EXPECT_EQ(writes, 2u) << machines[k];
        } else {
            EXPECT_EQ(writes, 0u) << machines[k] << ": R#25 written on a V9938";
        }
    }
}

}  // namespace
