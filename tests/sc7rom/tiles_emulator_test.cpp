// The tile screens on emulated machines: a photo through sc7quality, packed by
// sc7rom, starts as a cartridge; SCREEN 2 on openMSX's C-BIOS MSX1 machines
// (TMS9929A at 50 Hz, TMS99X8A at 60 Hz), SCREEN 4 with its per-line palettes
// on the MSX2 ones. Every one of the 192 lines must show what msxdecode reads
// from the files, pixel for pixel, and the border must be one colour. A spoiled
// table must show from its line on.
#include <gtest/gtest.h>

#include <algorithm>
#include <cstdio>
#include <cstdlib>
#include <set>
#include <sstream>

#include "common/screen_mode.h"
#include "common/tile_screen.h"
#include "emulator.h"
#include "msx/viewer_image.h"
#include "support/fixture.h"
#include "tools/msxdecode.h"
#include "tools/picture.h"

namespace {

struct TileCase {
    int screen;
    const char* machine;
};

std::string describe(const TileCase& c) { return "SCREEN " + std::to_string(c.screen) + " on " + c.machine; }
void PrintTo(const TileCase& c, std::ostream* out) { *out << describe(c); }

struct Converted {
    ScratchDir dir;
    MsxFiles files;
    std::string page;
};

// A photo of 256 x 192 as sc7quality converts it, with the border colour given.
void convert(Converted& converted, int screen, const std::string& background = "") {
    ASSERT_TRUE(write_picture_bmp(converted.dir.file("photo.bmp"), PictureKind::Photo, 8, 256, 192).ok());
    // Its top tile line: blocks of the 15 fixed colours, 16 pixels each, so that SCREEN 2 shows them all.
    Bytes bmp = read_file(converted.dir.file("photo.bmp"));
    ASSERT_EQ(bmp.size(), 54u + 3 * 256 * 192);
    for (size_t line = 0; line < 8; ++line)
        for (size_t x = 0; x < 256; ++x) {
            const ShownColour colour = tms_colour(static_cast<uint8_t>(std::min<size_t>(1 + x / 16, 15)));
            uint8_t* pixel = &bmp[54 + (191 - line) * 3 * 256 + 3 * x];  // bottom row first, blue first
            pixel[0] = colour[2], pixel[1] = colour[1], pixel[2] = colour[0];
        }
    write_file(converted.dir.file("photo.bmp"), bmp);
    const RunResult run = run_program(PROGRAM_sc7quality, {"photo.bmp", "--screen", std::to_string(screen), "--name", "PIC"},
                                      converted.dir.path());
    ASSERT_EQ(run.status, 0) << run.output;
    converted.page = "PIC.SC" + std::to_string(screen);
    converted.files.page[0] = read_file(converted.dir.file(converted.page));
    if (screen == 4) converted.files.table[0] = read_file(converted.dir.file("PIC.PL4"));
    std::vector<std::string> args = {converted.page, "-o", "pic.rom"};
    if (!background.empty()) args.insert(args.end(), {"--border", background});
    const RunResult packed = run_program(PROGRAM_sc7rom, args, converted.dir.path());
    ASSERT_EQ(packed.status, 0) << packed.output;
}

// What the files show, as 8-bit colours as openMSX shows them.
std::vector<uint8_t> shown_by_files(const ScreenMode& mode, const MsxFiles& files) {
    const MsxDecoding decoding = decode_msx_files(mode, files);
    EXPECT_TRUE(decoding.problems.empty()) << decoding.problems.front();
    return mode.tms_colours ? decoding.picture.shown : screen_levels(decoding.picture.pixels);
}

Comparison show(const Converted& converted, const TileCase& c, const std::vector<uint8_t>& expected, const uint8_t (&border)[3]) {
    const ScreenMode& mode = *find_screen_mode(c.screen, false);
    const std::string name = describe(c);
    const uint32_t loop = mode.tms_colours ? viewer_sym::tms_frame : viewer_sym::frame;
    const EmulatorRun run = run_cartridge(converted.dir.path(), c.machine, converted.dir.file("pic.rom"), loop);
    EXPECT_TRUE(run.shown) << name << ": no screenshot\n" << run.log;
    if (!run.shown) return {};
    EXPECT_TRUE(run.returned) << name << ": the key did not end the viewer: " << run.after_key;
    const Comparison comparison = compare_short_screen(run.screenshot, expected);
    const BorderCheck outside = check_short_screen_border(run.screenshot, border);
    std::printf("emulator: %-28s %3zu lines, %6lld pixels compared, %lld mismatches, border %lld colours, %.2f s\n",
                name.c_str(), comparison.line_mismatches.size(), static_cast<long long>(comparison.pixels),
                static_cast<long long>(comparison.mismatches), static_cast<long long>(outside.colours), run.seconds);
    EXPECT_EQ(run.screenshot.width, 640) << name;
    EXPECT_EQ(run.screenshot.height, 480) << name;
    EXPECT_EQ(outside.pixels, 640 * 480 - 512 * 384) << name;
    EXPECT_EQ(outside.colours, 1) << name;
    EXPECT_EQ(outside.mismatches, 0) << name << ": first " << outside.first;
    return comparison;
}

class TileScreenOnTheMachine : public testing::TestWithParam<TileCase> {};

TEST_P(TileScreenOnTheMachine, ShowsEveryLineWithOneBorder) {
    const TileCase& c = GetParam();
    const ScreenMode& mode = *find_screen_mode(c.screen, false);
    Converted converted;
    // SCREEN 2's border at the fixed colour nearest to dark blue (4); SCREEN 4's is register 0, black.
    ASSERT_NO_FATAL_FAILURE(convert(converted, c.screen, mode.tms_colours ? "3040C0" : ""));
    const ShownColour blue = tms_colour(4);
    const uint8_t border[3] = {mode.tms_colours ? blue[0] : uint8_t{0}, mode.tms_colours ? blue[1] : uint8_t{0},
                               mode.tms_colours ? blue[2] : uint8_t{0}};
    const std::vector<uint8_t> expected = shown_by_files(mode, converted.files);
    std::set<uint32_t> colours;
    for (size_t p = 0; p + 2 < expected.size(); p += 3)
        colours.insert(uint32_t{expected[p]} << 16 | uint32_t{expected[p + 1]} << 8 | expected[p + 2]);
    // SCREEN 2 shows every fixed colour but the transparent 0 (shown as 1, black, is),
    // so the screenshot holds them all against openMSX's.
    if (mode.tms_colours) {
        EXPECT_EQ(colours.size(), 15u) << describe(c);
    }
    const Comparison comparison = show(converted, c, expected, border);
    ASSERT_EQ(comparison.pixels, 512 * 384) << comparison.first;
    for (size_t line = 0; line < comparison.line_mismatches.size(); ++line)
        EXPECT_EQ(comparison.line_mismatches[line], 0) << describe(c) << ": line " << line;
    EXPECT_EQ(comparison.mismatches, 0) << describe(c) << ": first " << comparison.first;
}

INSTANTIATE_TEST_SUITE_P(Machines, TileScreenOnTheMachine,
                         testing::Values(TileCase{2, "C-BIOS_MSX1"}, TileCase{2, "C-BIOS_MSX1_JP"}, TileCase{4, "C-BIOS_MSX2"},
                                         TileCase{4, "C-BIOS_MSX2_JP"}),
                         [](const testing::TestParamInfo<TileCase>& param_info) {
                             return "Screen" + std::to_string(param_info.param.screen) +
                                    (std::string(param_info.param.machine).ends_with("JP") ? "_60Hz" : "_50Hz");
                         });

// The boot disk's files, read back with mtools and loaded where their BLOAD
// headers say (the page into VRAM, as BLOAD ,S does), the viewer called at its
// start: the same picture on every line. SCREEN 2 on the MSX1 too: the viewer
// sets every VDP register it needs itself.
class TileScreenFromTheDisk : public testing::TestWithParam<TileCase> {};

TEST_P(TileScreenFromTheDisk, ShowsEveryLine) {
    const TileCase& c = GetParam();
    const ScreenMode& mode = *find_screen_mode(c.screen, false);
    Converted converted;
    ASSERT_NO_FATAL_FAILURE(convert(converted, c.screen));
    const RunResult packed = run_program(PROGRAM_sc7rom, {converted.page, "--disk", "pic.dsk"}, converted.dir.path());
    ASSERT_EQ(packed.status, 0) << packed.output;
    std::vector<BloadLoad> loads;
    uint32_t entry = 0;
    std::vector<std::string> files = {converted.page, "VIEWER"};
    if (c.screen == 4) files.insert(files.end(), {"PIC.PL4", "FIRSTPAL"});
    for (const std::string& file : files) {
        const std::string back = converted.dir.file("disk_" + file);
        const RunResult copied = run_program("/usr/bin/env", {"MTOOLS_SKIP_CHECK=1", "mcopy", "-n", "-i", "pic.dsk", "::" + file, back},
                                             converted.dir.path());
        ASSERT_EQ(copied.status, 0) << file << ": " << copied.output;
        const Bytes bytes = read_file(back);
        ASSERT_GT(bytes.size(), 7u) << file;
        write_file(back + ".body", Bytes(bytes.begin() + 7, bytes.end()));
        const bool page = file == converted.page;
        loads.push_back({back + ".body", page, get_le(bytes, 1, 2)});
        if (file == "VIEWER") entry = get_le(bytes, 5, 2);
    }
    const uint32_t loop = mode.tms_colours ? viewer_sym::tms_frame : viewer_sym::frame;
    RunOptions options;  // R#0 to R#7 after the key, then the BIOS's copies of them (RG0SAV on)
    for (int r = 0; r < 8; ++r) options.probe += "[vdpreg " + std::to_string(r) + "] ";
    for (int r = 0; r < 8; ++r) options.probe += "[peek " + std::to_string(0xF3DF + r) + "] ";
    const EmulatorRun run = run_loaded(converted.dir.path(), c.machine, loads, entry, 0xBFF0, loop, options);
    ASSERT_TRUE(run.shown) << describe(c) << ": no screenshot\n" << run.log;
    EXPECT_TRUE(run.returned) << describe(c) << ": the key did not return from the viewer: " << run.after_key;
    // Back in BASIC the MSX1's VDP holds the BIOS's registers again (the MSX2's
    // way back is the bitmap screens', checked with them; its R#1 reads back
    // without the bit a V9938 does not keep).
    if (mode.tms_colours) {
        std::istringstream probe(run.probe);
        unsigned shown[8] = {}, saved[8] = {};
        for (unsigned& v : shown) probe >> v;
        for (unsigned& v : saved) probe >> v;
        ASSERT_FALSE(probe.fail()) << run.probe;
        for (int r = 0; r < 8; ++r) EXPECT_EQ(shown[r], saved[r]) << describe(c) << ": R#" << r << " after the key";
    }
    const Comparison comparison = compare_short_screen(run.screenshot, shown_by_files(mode, converted.files));
    std::printf("emulator: %-28s from its disk, %lld mismatches, %.2f s\n", describe(c).c_str(),
                static_cast<long long>(comparison.mismatches), run.seconds);
    EXPECT_EQ(comparison.pixels, 512 * 384) << comparison.first;
    EXPECT_EQ(comparison.mismatches, 0) << describe(c) << ": first " << comparison.first;
}

INSTANTIATE_TEST_SUITE_P(Machines, TileScreenFromTheDisk,
                         testing::Values(TileCase{2, "C-BIOS_MSX1"}, TileCase{4, "C-BIOS_MSX2_JP"}),
                         [](const testing::TestParamInfo<TileCase>& param_info) {
                             return "Screen" + std::to_string(param_info.param.screen);
                         });

// The disks' loaders: SCREEN 4's BLOADs its page into VRAM as MSX2 BASIC does
// (no SET PAGE, which SCREEN 4 has not); SCREEN 2's works in MSX1 BASIC, which
// has no BLOAD ,S: the page goes to RAM at 8800h, below the POKEd copier at
// C000h, and the copier's bytes are LD HL,8800h; LD DE,0; LD BC,3800h; JP LDIRVM.
TEST(TileScreenDisk, TheLoaderFitsTheMachine) {
    for (const int screen : {2, 4}) {
        Converted converted;
        ASSERT_NO_FATAL_FAILURE(convert(converted, screen));
        ASSERT_EQ(run_program(PROGRAM_sc7rom, {converted.page, "--disk", "pic.dsk"}, converted.dir.path()).status, 0);
        const RunResult copied = run_program("/usr/bin/env", {"MTOOLS_SKIP_CHECK=1", "mcopy", "-n", "-i", "pic.dsk", "::AUTOEXEC.BAS", "back.bas"},
                                             converted.dir.path());
        ASSERT_EQ(copied.status, 0) << copied.output;
        const Bytes bytes = read_file(converted.dir.file("back.bas"));
        const std::string text(bytes.begin(), bytes.end());
        EXPECT_EQ(text.find("SET PAGE"), std::string::npos) << text;
        if (screen == 4) {
            for (const char* line : {"30 SCREEN 4:", "40 BLOAD\"PIC.SC4\",S\r\n", "60 BLOAD\"PIC.PL4\"\r\n", "70 BLOAD\"FIRSTPAL\":BLOAD\"VIEWER\""})
                EXPECT_NE(text.find(line), std::string::npos) << line << " not in\n" << text;
            continue;
        }
        EXPECT_EQ(text.find(",S"), std::string::npos) << text;
        for (const char* line : {"20 CLEAR 200,&H87FF\r\n", "30 SCREEN 2:", "40 BLOAD\"PIC.SC2\",&H8800\r\n",
                                 "POKE &HC000+I,B:NEXT:DEFUSR1=&HC000:A=USR1(0)", "70 BLOAD\"VIEWER\"\r\n", "80 DEFUSR=&HB040:A=USR(0)"})
            EXPECT_NE(text.find(line), std::string::npos) << line << " not in\n" << text;
        const size_t data = text.find("60 DATA ");
        ASSERT_NE(data, std::string::npos) << text;
        std::vector<int> code;
        for (size_t at = data + 8; at < text.size() && text[at] != '\r';) {
            code.push_back(std::atoi(text.c_str() + at));
            at = text.find_first_of(",\r", at);
            if (at != std::string::npos && text[at] == ',') ++at;
        }
        EXPECT_EQ(code, (std::vector<int>{0x21, 0x00, 0x88, 0x11, 0x00, 0x00, 0x01, 0x00, 0x38, 0xC3, 0x5C, 0x00}));
        EXPECT_LE(0x8800 + static_cast<int>(converted.files.page[0].size()) - 7, 0xC000) << "the page runs into the copier";
    }
}

// SCREEN 4's table spoiled from the change before line 120 on (each colour's
// green moved), packed anyway: the screen, held against the unspoiled files,
// differs first on line 120, so each line's changes land before that line.
TEST(TileScreenOnTheMachineSpoiled, ATableShowsFromItsLineOn) {
    const ScreenMode& mode = *find_screen_mode(4, false);
    Converted converted;
    ASSERT_NO_FATAL_FAILURE(convert(converted, 4));
    const std::vector<uint8_t> expected = shown_by_files(mode, converted.files);
    MsxBytes rom = read_file(converted.dir.file("pic.rom"));
    const size_t table = viewer_sym::ROM_RAM_IMAGE + (viewer_sym::TABLE0 - viewer_sym::RAM_IMAGE_START);
    for (size_t at = table + 32 + (120 - 2) * 6; at < table + 32 + 190 * 6; at += 3) rom[at + 2] = static_cast<uint8_t>((rom[at + 2] + 3) & 7);
    write_file(converted.dir.file("pic.rom"), rom);
    const uint8_t black[3] = {0, 0, 0};
    const Comparison comparison = show(converted, {4, "C-BIOS_MSX2"}, expected, black);
    EXPECT_GT(comparison.mismatches, 0);
    int32_t first = -1;
    for (size_t line = 0; line < comparison.line_mismatches.size() && first < 0; ++line)
        if (comparison.line_mismatches[line] > 0) first = static_cast<int32_t>(line);
    EXPECT_EQ(first, 120);
}

}  // namespace
