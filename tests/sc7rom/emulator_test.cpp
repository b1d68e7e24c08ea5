// The picture on an emulated MSX2: each test picture (and the test card as
// sc7quality converts it), packed by sc7rom, starts
// as a cartridge on the 50 Hz and the 60 Hz C-BIOS machines of openMSX, and the
// screen must equal the preview on all 424 lines, pixel for pixel, with the
// border around it one colour on every line. A spoiled page, table or viewer
// must show.
#include <gtest/gtest.h>

#include <cstdio>

#include "emulator.h"
#include "msx/viewer_image.h"
#include "pictures.h"
#include "sc7rom/sc7rom.h"
#include "support/fixture.h"
#include "common/msx_format.h"
#include "common/screen_mode.h"
#include "tools/picture.h"
#include "support/results.h"

namespace {

struct Case {
    const char* name;
    TestPicture picture;
    const char* machine;
};

std::string describe(const Case& c) { return std::string(c.name) + " on " + c.machine; }
void PrintTo(const Case& c, std::ostream* out) { *out << describe(c); }

struct Packed {
    ScratchDir dir;
    Bytes preview;
};

// The picture converted and packed into dir/picture.rom. `spoil` changes reduc2's
// files after the first-line palettes are taken; sc7rom refuses such files, so
// they are packed through its library, as they would be by a packer that did not check.
void pack(Packed& packed, TestPicture picture, void (*spoil)(const ScratchDir&) = nullptr) {
    std::string why;
    ASSERT_TRUE(convert_picture(packed.dir.path(), picture, &why)) << why;
    packed.preview = read_file(packed.dir.file("out522.bmp"));
    if (spoil == nullptr) {
        const RunResult run = run_program(PROGRAM_sc7rom, {".", "-o", "picture.rom"}, packed.dir.path());
        ASSERT_EQ(run.status, 0) << run.output;
        return;
    }
    PictureNames names;
    Picture files;
    FirstPalettes palettes;
    ASSERT_TRUE(succeeded(find_picture(packed.dir.path(), names)));
    ASSERT_TRUE(read_picture(names, files).empty());
    ASSERT_TRUE(succeeded(first_line_palettes(files, palettes)));
    spoil(packed.dir);
    for (int field = 0; field < 2; ++field) {
        files.files.page[field] = read_file(names.page[field]);
        files.files.table[field] = read_file(names.table[field]);
    }
    write_file(packed.dir.file("picture.rom"), rom_image(files.files, palettes));
}

// The figures of a run, for the record of what was checked.
void print_figures(const std::string& name, const Comparison& comparison, const EmulatorRun& run) {
    std::printf("emulator: %-24s %3zu lines, %6lld pixels compared, %lld mismatches, %.2f s\n", name.c_str(),
                comparison.line_mismatches.size(), static_cast<long long>(comparison.pixels),
                static_cast<long long>(comparison.mismatches), run.seconds);
}

// The border of the whole screenshot (640 x 480) is one colour, given as levels
// (`yjk`: as the V9958 shows them, around SCREEN 12's picture).
void expect_one_border(const Screenshot& shot, const std::string& name, MsxColour colour = {}, bool yjk = false) {
    ASSERT_EQ(shot.width, 640) << name;
    ASSERT_EQ(shot.height, 480) << name;
    const uint8_t v9958[3] = {v9958_palette_shown(colour.red), v9958_palette_shown(colour.green), v9958_palette_shown(colour.blue)};
    const BorderCheck border =
        yjk ? check_border_shown(shot, v9958, YJK_SHOT_SHIFT) : check_border(shot, colour.red, colour.green, colour.blue);
    std::printf("emulator: %-24s border: %lld pixels, %lld colours, %lld mismatches\n", name.c_str(),
                static_cast<long long>(border.pixels), static_cast<long long>(border.colours),
                static_cast<long long>(border.mismatches));
    EXPECT_EQ(border.pixels, 640 * 480 - 512 * 424) << name;
    EXPECT_EQ(border.colours, 1) << name;
    EXPECT_EQ(border.mismatches, 0) << name << ": first " << border.first;
}

Comparison show(const Packed& packed, const char* machine, const std::string& name, MsxColour border = {}) {
    const EmulatorRun run = run_cartridge(packed.dir.path(), machine, packed.dir.file("picture.rom"), viewer_sym::show_lines);
    EXPECT_TRUE(run.shown) << name << ": no screenshot\n" << run.log;
    if (!run.shown) return {};
    EXPECT_TRUE(run.returned) << name << ": the key did not end the viewer: " << run.after_key;
    Comparison comparison = compare_with_preview(run.screenshot, packed.preview);
    print_figures(name, comparison, run);
    expect_one_border(run.screenshot, name, border);
    return comparison;
}

class OnTheMachine : public testing::TestWithParam<Case> {};

TEST_P(OnTheMachine, ShowsThePreviewOnEveryLine) {
    const Case& c = GetParam();
    Packed packed;
    ASSERT_NO_FATAL_FAILURE(pack(packed, c.picture));
    const Comparison comparison = show(packed, c.machine, describe(c));
    ASSERT_EQ(comparison.pixels, 512 * 424);
    for (size_t line = 0; line < comparison.line_mismatches.size(); ++line)
        EXPECT_EQ(comparison.line_mismatches[line], 0) << describe(c) << ": line " << line;
    EXPECT_EQ(comparison.mismatches, 0) << describe(c) << ": first " << comparison.first;
}

INSTANTIATE_TEST_SUITE_P(Pictures, OnTheMachine,
                         testing::Values(Case{"photo", TestPicture::Photo, "C-BIOS_MSX2"},
                                         Case{"photo", TestPicture::Photo, "C-BIOS_MSX2_JP"},
                                         Case{"busy", TestPicture::Busy, "C-BIOS_MSX2"},
                                         Case{"busy", TestPicture::Busy, "C-BIOS_MSX2_JP"},
                                         Case{"dark", TestPicture::Dark, "C-BIOS_MSX2"},
                                         Case{"dark", TestPicture::Dark, "C-BIOS_MSX2_JP"},
                                         Case{"quality", TestPicture::PhotoByQuality, "C-BIOS_MSX2"},
                                         Case{"quality", TestPicture::PhotoByQuality, "C-BIOS_MSX2_JP"}),
                         [](const testing::TestParamInfo<Case>& param_info) {
                             return std::string(param_info.param.name) + (std::string(param_info.param.machine).ends_with("JP") ? "_60Hz" : "_50Hz");
                         });

// Every screen, one page or interlaced, from files made by hand and found by
// sc7rom through the screen's extensions (SCREEN 8 packed through its library,
// to give the border a colour byte of its own): every screen line shows the
// picture, a 256-wide pixel as two screenshot pixels and a line of 212 as two
// screenshot lines, and the border is the backdrop's one colour.
struct ScreenCase {
    size_t mode;  // index into screen_modes()
    const char* machine;
};

std::string screen_case_name(const testing::TestParamInfo<ScreenCase>& info) {
    const ScreenMode& mode = screen_modes()[info.param.mode];
    return "Screen" + std::to_string(mode.screen) + (mode.interlaced ? "Interlaced" : "") +
           (std::string(info.param.machine).ends_with("JP") ? "_60Hz" : "_50Hz");
}

void PrintTo(const ScreenCase& c, std::ostream* out) { *out << screen_modes()[c.mode].name << " on " << c.machine; }

class EveryScreen : public testing::TestWithParam<ScreenCase> {};

// The hand-made picture against the screenshot: levels, or SCREEN 12's shown values.
Comparison shown_comparison(const Screenshot& shot, const ScreenMode& mode, const HandMadePicture& picture) {
    if (yjk_screen(mode)) return compare_with_rgb(shot, mode.width, mode.height, picture.shown_rgb);
    return compare_with_picture(shot, mode.width, mode.height, picture.shown);
}

TEST_P(EveryScreen, ShowsEveryLineWithOneBorder) {
    const ScreenMode& mode = screen_modes()[GetParam().mode];
    const std::string name = std::string(mode.name) + " on " + GetParam().machine;
    ScratchDir dir;
    const HandMadePicture picture = hand_made_picture(mode, static_cast<int>(GetParam().mode));
    const std::string page = write_hand_made(dir.path(), "PICTURE", mode, picture);
    if (mode.registers != 0) {
        const RunResult run = run_program(PROGRAM_sc7rom, {page, "-o", "picture.rom"}, dir.path());
        ASSERT_EQ(run.status, 0) << name << ": " << run.output;
    } else {
        PictureNames names;
        const ScreenMode* found = nullptr;
        ASSERT_TRUE(succeeded(find_picture(dir.file(page), names, found)));
        ASSERT_EQ(found, &mode) << name;
        Picture files;
        ASSERT_TRUE(read_picture(mode, names, files).empty()) << name;
        FirstPalettes palettes;
        palettes.fixed_border = picture.fixed_border;
        if (yjk_screen(mode)) set_yjk_border(palettes, picture.border);
        write_file(dir.file("picture.rom"), rom_image(mode, files.files, palettes));
    }
    const EmulatorRun run = run_cartridge(dir.path(), GetParam().machine, dir.file("picture.rom"), viewer_sym::frame);
    ASSERT_TRUE(run.shown) << name << ": no screenshot\n" << run.log;
    EXPECT_TRUE(run.returned) << name << ": the key did not end the viewer: " << run.after_key;
    EXPECT_EQ(run.r25_after_key, run.r25_saved) << name << ": R#25 is not the BIOS's copy after the key";
    const Comparison comparison = shown_comparison(run.screenshot, mode, picture);
    print_figures(name, comparison, run);
    ASSERT_EQ(comparison.pixels, 512 * 424) << name << ": " << comparison.first;
    for (size_t line = 0; line < comparison.line_mismatches.size(); ++line)
        EXPECT_EQ(comparison.line_mismatches[line], 0) << name << ": line " << line;
    EXPECT_EQ(comparison.mismatches, 0) << name << ": first " << comparison.first;
    expect_one_border(run.screenshot, name, picture.border, yjk_screen(mode));
}

// A 50 Hz and a 60 Hz machine of the least kind that shows the screen.
std::vector<ScreenCase> every_screen_on_both_machines() {
    std::vector<ScreenCase> cases;
    for (size_t mode = 0; mode < screen_modes().size(); ++mode) {
        if (tile_screen(screen_modes()[mode])) continue;  // tiles: tiles_emulator_test
        const bool plus = screen_modes()[mode].machine >= ScreenMode::MSX2_PLUS;
        for (const char* machine : {plus ? "C-BIOS_MSX2+" : "C-BIOS_MSX2", plus ? "C-BIOS_MSX2+_JP" : "C-BIOS_MSX2_JP"})
            cases.push_back({mode, machine});
    }
    return cases;
}

INSTANTIATE_TEST_SUITE_P(Screens, EveryScreen, testing::ValuesIn(every_screen_on_both_machines()), screen_case_name);

// The pictures are what they claim to be: the busy one uses every register and
// changes two of them on nearly every line; the dark one leaves its second line
// a single free register (15) for two new colours.
TEST(TestPictures, ReachWhatTheyAreFor) {
    Packed busy, dark;
    ASSERT_NO_FATAL_FAILURE(pack(busy, TestPicture::Busy));
    ASSERT_NO_FATAL_FAILURE(pack(dark, TestPicture::Dark));
    for (int field = 0; field < 2; ++field) {
        const Bytes page = read_file(busy.dir.file(field == 0 ? "out514.sc7" : "out514.s17"));
        const Bytes table = read_file(busy.dir.file(field == 0 ? "paldump0" : "paldump1"));
        bool used[16] = {};
        for (int line = 0; line < 212; ++line)
            for (int x = 0; x < 512; ++x) used[page_register(page, line, x)] = true;
        for (int r = 0; r < 16; ++r) EXPECT_TRUE(used[r]) << "busy field " << field << " leaves register " << r;
        int real = 0;  // entries that are not the filler 77 07
        for (size_t at = 7 + 32; at + 2 < table.size(); at += 3) real += !(table[at + 1] == 0x77 && table[at + 2] == 7);
        EXPECT_GT(real, 400) << "busy field " << field << ": change entries of 420";
    }
    // Black keeps register 0 while its pixels merge away; 14 colours take 1 to 14.
    const Bytes page = read_file(dark.dir.file("out514.sc7"));
    bool used[16] = {};
    for (int x = 0; x < 512; ++x) used[page_register(page, 0, x)] = true;
    for (int r = 1; r < 15; ++r) EXPECT_TRUE(used[r]) << "dark: the first line leaves register " << r;
    EXPECT_FALSE(used[15]) << "dark: the first line uses register 15";
}

// The hand-made pictures are what they are for: every register of the screen
// shown, and from the third line of a page on, changes that give registers new
// colours before nearly every line; SCREEN 8 shows every blue of every green
// and red.
TEST(TestPictures, HandMadeOnesReachWhatTheyAreFor) {
    for (const ScreenMode& mode : screen_modes()) {
        if (tile_screen(mode)) continue;  // bitmap pages only
        const HandMadePicture picture = hand_made_picture(mode, 1);
        const auto bytes = static_cast<size_t>(line_bytes(mode));
        for (int page = 0; page < mode.pages; ++page) {
            std::vector<bool> used(256, false);
            for (int32_t i = 0; i < lines_in_page(mode); ++i) {
                const std::span<const uint8_t> line(picture.files.page[page].data() + 7 + static_cast<size_t>(i) * bytes, bytes);
                for (int32_t x = 0; x < mode.width; ++x) {
                    const uint8_t value = pixel_value(mode, line, x);
                    if (!yae_screen(mode)) used[value] = true;
                    else if (value & 8) used[value >> 4] = true;  // a palette pixel's register
                }
            }
            const int values = mode.registers == 0 ? 256 : mode.registers;
            for (int v = 0; v < values; ++v) EXPECT_TRUE(used[static_cast<size_t>(v)]) << mode.name << " page " << page << " leaves " << v;
            if (mode.registers == 0) continue;
            const Bytes& table = picture.files.table[page];
            ASSERT_EQ(table.size(), 7u + 32 + 210 * 6) << mode.name;
            MsxPalette registers;
            for (size_t r = 0; r < 16; ++r) registers[r] = palette_entry_colour(table[7 + 2 * r], table[8 + 2 * r]);
            int new_colours = 0;
            for (size_t at = 7 + 32; at + 2 < table.size(); at += 3) {
                const size_t reg = table[at] & 15u;
                const MsxColour colour = palette_entry_colour(table[at + 1], table[at + 2]);
                EXPECT_LT(reg, static_cast<size_t>(mode.registers)) << mode.name;
                EXPECT_NE(reg, 0u) << mode.name << ": the border's register changes";
                new_colours += !(colour == registers[reg]);
                registers[reg] = colour;
            }
            EXPECT_GT(new_colours, 200) << mode.name << " page " << page << ": new colours of 420 change entries";
        }
    }
}

void spoil_page(const ScratchDir& dir) {  // field 0, field line 100: other registers
    Bytes page = read_file(dir.file("out514.sc7"));
    for (size_t x = 0; x < 256; ++x) page[7 + 100 * 256 + x] ^= 0x55;
    write_file(dir.file("out514.sc7"), page);
}

void spoil_table(const ScratchDir& dir) {  // field 1: the colour of every change entry from field line 100 on
    Bytes table = read_file(dir.file("paldump1"));
    for (size_t at = 7 + 32 + 98 * 6; at + 2 < table.size(); at += 3) table[at + 2] = static_cast<uint8_t>((table[at + 2] + 3) & 7);
    write_file(dir.file("paldump1"), table);
}

// The line match one line late: every change comes a line late.
void spoil_viewer(const ScratchDir& dir) {
    Bytes rom = read_file(dir.file("picture.rom"));
    const size_t operand = viewer_sym::ROM_RAM_IMAGE + (viewer_sym::line_match - viewer_sym::RAM_IMAGE_START);
    ASSERT_EQ(rom.at(operand), 0) << "R#19 = 0 at line_match";
    rom[operand] = 1;
    write_file(dir.file("picture.rom"), rom);
}

TEST(OnTheMachineSpoiled, APageATableOrTheViewerShows) {
    struct Spoil {
        const char* name;
        void (*files)(const ScratchDir&);
        void (*rom)(const ScratchDir&);
        int first_line;  // the first picture line that must differ
    };
    const Spoil spoils[] = {{"page", spoil_page, nullptr, 200}, {"table", spoil_table, nullptr, 201}, {"viewer", nullptr, spoil_viewer, 4}};
    for (const Spoil& spoil : spoils) {
        Packed packed;
        ASSERT_NO_FATAL_FAILURE(pack(packed, TestPicture::Photo, spoil.files));
        if (spoil.rom != nullptr) {
            ASSERT_NO_FATAL_FAILURE(spoil.rom(packed.dir));
        }
        const Comparison comparison = show(packed, "C-BIOS_MSX2", std::string("spoiled ") + spoil.name);
        EXPECT_GT(comparison.mismatches, 0) << spoil.name;
        int32_t first = -1;
        for (size_t line = 0; line < comparison.line_mismatches.size() && first < 0; ++line)
            if (comparison.line_mismatches[line] > 0) first = static_cast<int32_t>(line);
        EXPECT_EQ(first, spoil.first_line) << spoil.name << ": the first line that differs";
    }
}

// The boot disk without Disk BASIC (C-BIOS has none): its files, read back with
// mtools, loaded where their BLOAD headers say, as the loader's BLOADs do, and
// the viewer called at its start address as the loader's USR does.
class FromTheDisk : public testing::TestWithParam<const char*> {};

TEST_P(FromTheDisk, ShowsThePreviewOnEveryLine) {
    Packed packed;
    std::string why;
    ASSERT_TRUE(convert_picture(packed.dir.path(), TestPicture::Photo, &why)) << why;
    packed.preview = read_file(packed.dir.file("out522.bmp"));
    ASSERT_EQ(run_program(PROGRAM_sc7rom, {".", "--disk", "picture.dsk"}, packed.dir.path()).status, 0);
    // SCREEN 7 keeps VRAM interleaved: logical address A is physical (A & 1) x 10000h + A / 2.
    Bytes vram(0x20000, 0);
    std::vector<BloadLoad> loads;
    uint32_t entry = 0;
    const struct {
        const char* name;
        int page;  // -1: RAM
    } files[] = {{"OUT514.SC7", 0}, {"OUT514.S17", 1}, {"PALDUMP0", -1}, {"PALDUMP1", -1}, {"FIRSTPAL", -1}, {"VIEWER", -1}};
    for (const auto& file : files) {
        const std::string back = packed.dir.file(std::string("disk_") + file.name);
        const RunResult copied = run_program("/usr/bin/env", {"MTOOLS_SKIP_CHECK=1", "mcopy", "-n", "-i", "picture.dsk",
                                                              std::string("::") + file.name, back}, packed.dir.path());
        ASSERT_EQ(copied.status, 0) << copied.output;
        const Bytes bytes = read_file(back);
        ASSERT_GT(bytes.size(), 7u);
        ASSERT_EQ(bytes[0], 0xFE) << file.name;
        const uint32_t start = get_le(bytes, 1, 2);
        if (file.page >= 0) {
            for (size_t i = 7; i < bytes.size(); ++i) {
                const uint32_t logical = static_cast<uint32_t>(file.page) * 0x10000 + start + static_cast<uint32_t>(i - 7);
                vram.at((logical & 1) << 16 | logical >> 1) = bytes[i];
            }
            continue;
        }
        write_file(back + ".body", Bytes(bytes.begin() + 7, bytes.end()));
        loads.push_back({back + ".body", false, start});
        if (std::string(file.name) == "VIEWER") entry = get_le(bytes, 5, 2);
    }
    write_file(packed.dir.file("vram.body"), vram);
    loads.push_back({packed.dir.file("vram.body"), true, 0});
    const std::string name = std::string("disk files on ") + GetParam();
    const EmulatorRun run = run_loaded(packed.dir.path(), GetParam(), loads, entry, 0xBFF0, viewer_sym::show_lines);
    ASSERT_TRUE(run.shown) << name << ": no screenshot\n" << run.log;
    EXPECT_TRUE(run.returned) << name << ": the key did not return from the viewer: " << run.after_key;
    const Comparison comparison = compare_with_preview(run.screenshot, packed.preview);
    print_figures(name, comparison, run);
    EXPECT_EQ(comparison.mismatches, 0) << name << ": first " << comparison.first;
    expect_one_border(run.screenshot, name);
}

INSTANTIATE_TEST_SUITE_P(Machines, FromTheDisk, testing::Values("C-BIOS_MSX2", "C-BIOS_MSX2_JP"),
                         [](const testing::TestParamInfo<const char*>& param_info) {
                             return std::string(param_info.param).ends_with("JP") ? std::string("60Hz") : std::string("50Hz");
                         });

// Every screen from its boot disk, as FromTheDisk does for today's files: each
// file read back with mtools and loaded where its BLOAD header says (a page into
// VRAM of its page, as BLOAD ...,S in SET PAGE k does), the viewer called at its
// start; the screen shows every line and one border colour (SCREEN 8's from
// sc7rom --border).
class FromTheDiskEveryScreen : public testing::TestWithParam<ScreenCase> {};

TEST_P(FromTheDiskEveryScreen, ShowsEveryLineWithOneBorder) {
    const ScreenMode& mode = screen_modes()[GetParam().mode];
    const std::string name = std::string(mode.name) + " from its disk on " + GetParam().machine;
    ScratchDir dir;
    const HandMadePicture picture = hand_made_picture(mode, 5 + static_cast<int>(GetParam().mode));
    const std::string page = write_hand_made(dir.path(), "PIC", mode, picture);
    std::vector<std::string> args = {page, "--disk", "pic.dsk"};
    if (mode.registers == 0) args.insert(args.end(), {"--border", "6D6D92"});  // levels 3, 3, 4: the picture's border byte
    const RunResult packed = run_program(PROGRAM_sc7rom, args, dir.path());
    ASSERT_EQ(packed.status, 0) << name << ": " << packed.output;
    std::vector<std::string> ram_files = {"FIRSTPAL", "VIEWER"};
    for (int k = 0; mode.registers != 0 && k < mode.pages; ++k) ram_files.push_back("PIC." + std::string(mode.table_extension[k]));
    if (fixed_colour_screen(mode)) ram_files.erase(ram_files.begin());  // SCREEN 12's FIRSTPAL holds its border
    auto copied = [&](const std::string& file) {
        const std::string back = dir.file("disk_" + file);
        const RunResult run = run_program("/usr/bin/env", {"MTOOLS_SKIP_CHECK=1", "mcopy", "-n", "-i", "pic.dsk", "::" + file, back}, dir.path());
        EXPECT_EQ(run.status, 0) << file << ": " << run.output;
        return read_file(back);
    };
    // SCREEN 7 and 8 keep VRAM interleaved: logical address A is physical (A & 1) x 10000h + A / 2.
    const bool interleaved = mode.page_vram_step == 0x10000;
    Bytes vram(0x20000, 0);
    for (int k = 0; k < mode.pages; ++k) {
        const Bytes bytes = copied("PIC." + std::string(mode.page_extension[k]));
        ASSERT_GT(bytes.size(), 7u) << name;
        for (size_t i = 7; i < bytes.size(); ++i) {
            const uint32_t logical = static_cast<uint32_t>(k) * mode.page_vram_step + get_le(bytes, 1, 2) + static_cast<uint32_t>(i - 7);
            vram.at(interleaved ? (logical & 1) << 16 | logical >> 1 : logical) = bytes[i];
        }
    }
    std::vector<BloadLoad> loads;
    uint32_t entry = 0;
    for (const std::string& file : ram_files) {
        const Bytes bytes = copied(file);
        ASSERT_GT(bytes.size(), 7u) << file;
        ASSERT_EQ(bytes[0], 0xFE) << file;
        write_file(dir.file(file + ".body"), Bytes(bytes.begin() + 7, bytes.end()));
        loads.push_back({dir.file(file + ".body"), false, get_le(bytes, 1, 2)});
        if (file == "VIEWER") entry = get_le(bytes, 5, 2);
    }
    write_file(dir.file("vram.body"), vram);
    loads.push_back({dir.file("vram.body"), true, 0});
    const EmulatorRun run = run_loaded(dir.path(), GetParam().machine, loads, entry, 0xBFF0, viewer_sym::frame);
    ASSERT_TRUE(run.shown) << name << ": no screenshot\n" << run.log;
    EXPECT_TRUE(run.returned) << name << ": the key did not return from the viewer: " << run.after_key;
    const Comparison comparison = shown_comparison(run.screenshot, mode, picture);
    print_figures(name, comparison, run);
    EXPECT_EQ(comparison.mismatches, 0) << name << ": first " << comparison.first;
    expect_one_border(run.screenshot, name, picture.border, yjk_screen(mode));
}

INSTANTIATE_TEST_SUITE_P(Screens, FromTheDiskEveryScreen, testing::ValuesIn(every_screen_on_both_machines()), screen_case_name);

#ifdef PROGRAM_sc7convert
// sc7convert --rom packs what it converts as sc7rom does: its cartridge shows
// the converter's preview (HOLIDAY.PRV.PNG, levels x 255 / 7) on every line;
// --disk puts the picture's own files on the disk.
TEST(FromSc7convert, TheCartridgeShowsThePreview) {
    ScratchDir dir;
    ASSERT_TRUE(write_picture_bmp(dir.file("holiday.bmp"), PictureKind::Photo, 3, 640, 480).ok());
    // The border takes the background's nearest levels: 33 66 CC is 1, 3, 6 (36, 109, 218).
    const RunResult run = run_program(PROGRAM_sc7convert, {"--rom", "--disk", "--background", "3366CC", "holiday.bmp", "-o", "out"}, dir.path());
    ASSERT_EQ(run.status, 0) << run.output;
    const RunResult listing = run_program("/usr/bin/env", {"MTOOLS_SKIP_CHECK=1", "mdir", "-b", "-i", "out/HOLIDAY.DSK", "::"}, dir.path());
    ASSERT_EQ(listing.status, 0) << listing.output;
    for (const char* name : {"HOLIDAY.SC7", "HOLIDAY.S17", "HOLIDAY.PL0", "HOLIDAY.PL1", "FIRSTPAL", "VIEWER", "AUTOEXEC.BAS"})
        EXPECT_NE(listing.output.find(std::string("::/") + name), std::string::npos) << name << " not on the disk:\n" << listing.output;
    Screenshot shown_preview;
    ASSERT_TRUE(read_png_file(dir.file("out/HOLIDAY.PRV.PNG"), shown_preview));
    ASSERT_EQ(shown_preview.rgb.size(), 3u * 512 * 424);
    Bytes pixels;  // blue, green, red, as levels x 32
    for (size_t i = 0; i < shown_preview.rgb.size(); i += 3)
        for (size_t channel : {2, 1, 0}) {
            int level = 0;
            while (level < 7 && shown_level(static_cast<uint8_t>(level)) != shown_preview.rgb[i + channel]) ++level;
            pixels.push_back(static_cast<uint8_t>(level * 32));
        }
    Packed packed;
    packed.preview = make_bmp(512, 424, pixels);
    write_file(packed.dir.file("picture.rom"), read_file(dir.file("out/HOLIDAY.ROM")));
    const Comparison comparison = show(packed, "C-BIOS_MSX2", "sc7convert --rom", MsxColour{1, 3, 6});
    EXPECT_EQ(comparison.pixels, 512 * 424);
    EXPECT_EQ(comparison.mismatches, 0) << "first " << comparison.first;
}

// sc7convert --rom in the other screens: the cartridge shows the picture that
// sc7convert's STEM.PNG says the MSX shows, on every line, and the border is
// the background (SCREEN 8: its nearest fixed colour).
TEST(FromSc7convert, EveryScreensCartridgeShowsItsPicture) {
    struct ScreenChoice {
        int screen;
        bool interlaced;
    };
    for (const ScreenChoice c : {ScreenChoice{5, false}, ScreenChoice{6, true}, ScreenChoice{8, false}, ScreenChoice{12, true},
                                 ScreenChoice{10, false}, ScreenChoice{11, true}}) {
        const ScreenMode& mode = *find_screen_mode(c.screen, c.interlaced);
        const std::string name = std::string("sc7convert --rom ") + std::string(mode.name);
        ScratchDir dir;
        ASSERT_TRUE(write_picture_bmp(dir.file("holiday.bmp"), PictureKind::Photo, 5, 640, 480).ok());
        const RunResult run = run_program(PROGRAM_sc7convert,
                                          {"--screen", std::to_string(c.screen), c.interlaced ? "--interlace" : "--no-interlace",
                                           "--rom", "--background", "3366CC", "holiday.bmp", "-o", "out"},
                                          dir.path());
        ASSERT_EQ(run.status, 0) << name << ": " << run.output;
        Screenshot view;
        ASSERT_TRUE(read_png_file(dir.file("out/HOLIDAY.PNG"), view)) << name;
        ASSERT_EQ(view.width, mode.width) << name;
        ASSERT_EQ(view.height, mode.height) << name;
        std::vector<MsxColour> shown;
        for (size_t i = 0; i + 2 < view.rgb.size(); i += 3) {
            MsxColour levels;
            uint8_t* channels[3] = {&levels.red, &levels.green, &levels.blue};
            for (size_t k = 0; k < 3; ++k)
                while (*channels[k] < 7 && shown_level(*channels[k]) != view.rgb[i + k]) ++*channels[k];
            shown.push_back(levels);
        }
        const bool yjk = yjk_screen(mode);  // the PNG holds SCREEN 10, 11 and 12's shown values as they are
        const EmulatorRun shot = run_cartridge(dir.path(), yjk ? "C-BIOS_MSX2+" : "C-BIOS_MSX2", dir.file("out/HOLIDAY.ROM"), viewer_sym::frame);
        ASSERT_TRUE(shot.shown) << name << ": no screenshot\n" << shot.log;
        const Comparison comparison = yjk ? compare_with_rgb(shot.screenshot, mode.width, mode.height, view.rgb)
                                          : compare_with_picture(shot.screenshot, mode.width, mode.height, shown);
        print_figures(name, comparison, shot);
        EXPECT_EQ(comparison.pixels, 512 * 424) << name;
        EXPECT_EQ(comparison.mismatches, 0) << name << ": first " << comparison.first;
        const MsxColour background{1, 3, 6};  // 33 66 CC
        expect_one_border(shot.screenshot, name, fixed_colour_screen(mode) ? fixed_colour(fixed_colour_byte(background)) : background, yjk);
    }
}
#endif

}  // namespace
