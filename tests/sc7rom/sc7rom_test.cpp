// sc7rom as a user meets it: what it refuses and how it says so, input names in
// any case, the first-line palettes it takes from the preview, and the boot disk
// read back with mtools.
#include <dirent.h>
#include <gtest/gtest.h>
#include <sys/resource.h>
#include <unistd.h>

#include <algorithm>
#include <functional>
#include <string>
#include <vector>

#include "decode/png_writer.h"
#include "msx/viewer_image.h"
#include "common/yae_line.h"
#include "pictures.h"
#include "sc7rom/sc7rom.h"
#include "support/claimed_png.h"
#include "support/fixture.h"
#include "tools/picture.h"
#include "support/results.h"

namespace {

namespace map = viewer_sym;

RunResult sc7rom(const ScratchDir& dir, const std::vector<std::string>& args) {
    return run_program(PROGRAM_sc7rom, args, dir.path());
}

std::vector<std::string> entries(const std::string& folder) {
    std::vector<std::string> names;
    if (DIR* dir = opendir(folder.c_str())) {
        while (dirent* entry = readdir(dir))
            if (std::string(entry->d_name) != "." && std::string(entry->d_name) != "..") names.push_back(entry->d_name);
        closedir(dir);
    }
    std::sort(names.begin(), names.end());
    return names;
}

void converted(const ScratchDir& dir, TestPicture picture = TestPicture::Photo) {
    std::string why;
    ASSERT_TRUE(convert_picture(dir.path(), picture, &why)) << why;
}

TEST(Sc7romCommand, HelpAndUsageErrors) {
    ScratchDir dir;
    const RunResult help = sc7rom(dir, {"--help"});
    EXPECT_EQ(help.status, 0);
    EXPECT_NE(help.output.find("usage: sc7rom"), std::string::npos) << help.output;
    const RunResult version = sc7rom(dir, {"--version"});
    EXPECT_EQ(version.status, 0);
    EXPECT_EQ(version.output, "sc7rom 1.0\n");
    const struct {
        std::vector<std::string> args;
        const char* says;
    } wrong[] = {{{}, "nothing to write"}, {{"-o"}, "-o needs a file name"}, {{"--bogus", "-o", "x.rom"}, "unexpected argument '--bogus'"},
                 {{"--border", "12345", "-o", "x.rom"}, "--border: '12345' is not RRGGBB in hex"}, {{"--border"}, "--border needs a colour"}};
    for (const auto& w : wrong) {
        const RunResult run = sc7rom(dir, w.args);
        EXPECT_EQ(run.status, 1) << w.says;
        EXPECT_NE(run.output.find(w.says), std::string::npos) << run.output;
    }
}

// Each file that does not fit is named with what is wrong; nothing is written, an
// older output stays as it was, and no temporary file is left.
TEST(Sc7romCommand, RefusesFilesThatDoNotFit) {
    ScratchDir base;
    ASSERT_NO_FATAL_FAILURE(converted(base));
    const struct {
        const char* name;
        std::function<void(const ScratchDir&)> spoil;
        const char* says;
    } cases[] = {
        {"page header", [](const ScratchDir& d) { Bytes b = read_file(d.file("out514.s17")); b[0] = 0xFD; write_file(d.file("out514.s17"), b); },
         "out514.s17: BLOAD header FD"},
        {"page length", [](const ScratchDir& d) { Bytes b = read_file(d.file("out514.sc7")); b.resize(b.size() - 256); write_file(d.file("out514.sc7"), b); },
         "out514.sc7: 54023 bytes, 256 too few"},
        {"table header", [](const ScratchDir& d) { Bytes b = read_file(d.file("paldump0")); b[2] = 0xA8; write_file(d.file("paldump0"), b); },
         "paldump0: BLOAD header FE 00 A8"},
        {"table length", [](const ScratchDir& d) { Bytes b = read_file(d.file("paldump1")); b.resize(b.size() + 6); write_file(d.file("paldump1"), b); },
         "paldump1: 1305 bytes, 6 too many"},
        {"picture size", [](const ScratchDir& d) { Bytes b = read_file(d.file("out522.bmp")); put_le(b, 22, 212, 4); write_file(d.file("out522.bmp"), b); },
         "out522.bmp: 512 x 212, a preview is 512 x 424"},
        {"preview of another picture",
         [](const ScratchDir& d) { Bytes b = read_file(d.file("out522.bmp")); const size_t top = 54 + 423 * 1536; b[top] ^= 0x20; b[top + 3] ^= 0x40; write_file(d.file("out522.bmp"), b); },
         "out522.bmp: does not belong to out514.sc7"},
        {"missing table", [](const ScratchDir& d) { std::remove(d.file("paldump1").c_str()); }, "paldump1: no such file"},
    };
    for (const auto& c : cases) {
        ScratchDir dir;
        for (const char* name : {"out514.sc7", "out514.s17", "paldump0", "paldump1", "out522.bmp"})
            write_file(dir.file(name), read_file(base.file(name)));
        write_file(dir.file("old.rom"), Bytes{1, 2, 3});
        c.spoil(dir);
        const std::vector<std::string> before = entries(dir.path());
        const RunResult run = sc7rom(dir, {".", "-o", "old.rom", "--disk", "new.dsk"});
        EXPECT_EQ(run.status, 1) << c.name;
        EXPECT_NE(run.output.find(c.says), std::string::npos) << c.name << ":\n" << run.output;
        EXPECT_EQ(read_file(dir.file("old.rom")), (Bytes{1, 2, 3})) << c.name;
        EXPECT_EQ(entries(dir.path()), before) << c.name << ": files written";
    }
}

// The page that a preview pixel's register names, in the ROM's first-line palette,
// gives the preview's colour on the field's first line; without a preview the
// table's own palette is packed, and that line then differs.
TEST(Sc7romFirstLine, TakesTheFirstLineColoursFromThePreview) {
    ScratchDir dir;
    ASSERT_NO_FATAL_FAILURE(converted(dir));
    ASSERT_EQ(sc7rom(dir, {".", "-o", "with.rom"}).status, 0);
    const Bytes preview = read_file(dir.file("out522.bmp"));
    std::remove(dir.file("out522.bmp").c_str());
    const RunResult without = sc7rom(dir, {".", "-o", "without.rom"});
    ASSERT_EQ(without.status, 0);
    EXPECT_NE(without.output.find("no preview found"), std::string::npos) << without.output;
    const size_t first_palettes = map::ROM_RAM_IMAGE + map::FIRST_PALETTES - map::RAM_IMAGE_START;
    for (const char* rom_name : {"with.rom", "without.rom"}) {
        const Bytes rom = read_file(dir.file(rom_name));
        int wrong = 0;
        for (int field = 0; field < 2; ++field) {
            const Bytes page = read_file(dir.file(field == 0 ? "out514.sc7" : "out514.s17"));
            const Bytes table = read_file(dir.file(field == 0 ? "paldump0" : "paldump1"));
            for (int x = 0; x < 512; ++x) {
                const size_t reg = static_cast<size_t>(page_register(page, 0, x));
                const size_t at = first_palettes + 32 * static_cast<size_t>(field) + 2 * reg;
                const MsxColour packed = palette_entry_colour(rom.at(at), rom.at(at + 1));
                wrong += !(packed == *bmp_pixel_levels(preview, x, field));
                if (std::string(rom_name) == "without.rom") {
                    EXPECT_EQ(rom[at], table[7 + 2 * reg]) << "the table's palette, register " << reg;
                }
            }
        }
        if (std::string(rom_name) == "with.rom") {
            EXPECT_EQ(wrong, 0) << "first-line pixels off the preview";
        } else {
            EXPECT_GT(wrong, 0) << "the table's palette already fits the first lines: the test shows nothing";
        }
    }
}

// reduc2's files in upper case, or one picture's files named after it, give the same ROM.
TEST(Sc7romInputs, NamesInAnyLetterCase) {
    ScratchDir dir;
    ASSERT_NO_FATAL_FAILURE(converted(dir));
    ASSERT_EQ(sc7rom(dir, {".", "-o", "plain.rom"}).status, 0);
    const Bytes plain = read_file(dir.file("plain.rom"));
    ScratchDir upper, named;
    const std::pair<const char*, const char*> renames[] = {{"out514.sc7", "Holiday.SC7"}, {"out514.s17", "HOLIDAY.s17"},
                                                           {"paldump0", "holiday.PL0"}, {"paldump1", "HOLIDAY.PL1"},
                                                           {"out522.bmp", "holiday.bmp"}};
    for (const auto& [from, to] : renames) {
        std::string capital = from;
        for (char& c : capital) c = static_cast<char>(std::toupper(static_cast<unsigned char>(c)));
        write_file(upper.file(capital), read_file(dir.file(from)));
        write_file(named.file(to), read_file(dir.file(from)));
    }
    ASSERT_EQ(sc7rom(upper, {".", "-o", "x.rom"}).status, 0);
    EXPECT_EQ(read_file(upper.file("x.rom")), plain);
    const RunResult run = sc7rom(named, {"holiday.sc7", "-o", "x.rom"});
    ASSERT_EQ(run.status, 0) << run.output;
    EXPECT_EQ(run.output.find("no preview"), std::string::npos) << "HOLIDAY.BMP is the preview";
    EXPECT_EQ(read_file(named.file("x.rom")), plain);

    // sc7convert's preview is a PNG in the levels a screen shows; it is chosen over
    // NAME.BMP, which beside sc7convert's files is the user's own photo
    // (sc7convert holiday.bmp in its folder), not a preview.
    ASSERT_TRUE(write_picture_bmp(named.file("holiday.bmp"), PictureKind::Photo, 1, 64, 48).ok());
    const Bytes bmp = read_file(dir.file("out522.bmp"));
    RgbImage shown{512, 424, std::vector<uint8_t>(3 * 512 * 424)};
    for (int y = 0; y < 424; ++y)
        for (int x = 0; x < 512; ++x) {
            const MsxColour c = *bmp_pixel_levels(bmp, x, y);
            const size_t at = rgb_index(shown, x, y);
            shown.pixels[at] = shown_level(c.red), shown.pixels[at + 1] = shown_level(c.green);
            shown.pixels[at + 2] = shown_level(c.blue);
        }
    Bytes png;
    ASSERT_TRUE(took(encode_png(shown), png));
    write_file(named.file("HOLIDAY.PRV.PNG"), png);
    const RunResult from_png = sc7rom(named, {"holiday.sc7", "-o", "y.rom"});
    ASSERT_EQ(from_png.status, 0) << from_png.output;
    EXPECT_EQ(from_png.output.find("no preview"), std::string::npos) << "HOLIDAY.PRV.PNG is the preview";
    EXPECT_EQ(read_file(named.file("y.rom")), plain);
}

const char* const REDUC2_FILES[] = {"out514.sc7", "out514.s17", "paldump0", "paldump1", "out522.bmp"};

void copy_files(const ScratchDir& from, const ScratchDir& to) {
    for (const char* name : REDUC2_FILES) write_file(to.file(name), read_file(from.file(name)));
}

// No output may replace one of the picture's files, under any name: the run is
// refused before anything is written, and every input stays as it was.
TEST(Sc7romOutputs, NeverReplaceAnInput) {
    ScratchDir base;
    ASSERT_NO_FATAL_FAILURE(converted(base));
    const std::pair<const char*, const char*> named[] = {{"out514.sc7", "A.SC7"}, {"out514.s17", "A.S17"},
                                                         {"paldump0", "A.PL0"}, {"paldump1", "A.PL1"},
                                                         {"out522.bmp", "A.BMP"}};
    const struct {
        std::vector<std::string> args;
        const char* says;
    } cases[] = {
        {{".", "-o", "out514.sc7"}, "out514.sc7: would replace the input out514.sc7"},
        {{".", "--disk", "out522.bmp"}, "out522.bmp: would replace the input out522.bmp"},
        {{"A.SC7", "-o", "A.SC7"}, "A.SC7: would replace the input A.SC7"},
        {{"A.SC7", "--disk", "A.PL1"}, "A.PL1: would replace the input A.PL1"},
        {{"A.SC7", "-o", "ok.rom", "--disk", "link"}, "link: would replace the input A.PL0"},
        {{"A.SC7", "-o", "same", "--disk", "same"}, "same: named for both the ROM and the disk"},
    };
    for (const auto& c : cases) {
        ScratchDir dir;
        copy_files(base, dir);
        for (const auto& [from, to] : named) write_file(dir.file(to), read_file(base.file(from)));
        ASSERT_EQ(symlink("A.PL0", dir.file("link").c_str()), 0);
        const RunResult run = sc7rom(dir, c.args);
        EXPECT_EQ(run.status, 1) << c.says;
        EXPECT_NE(run.output.find(c.says), std::string::npos) << run.output;
        for (const auto& [from, to] : named) {
            EXPECT_EQ(read_file(dir.file(from)), read_file(base.file(from))) << c.says << ": " << from << " changed";
            EXPECT_EQ(read_file(dir.file(to)), read_file(base.file(from))) << c.says << ": " << to << " changed";
        }
        EXPECT_FALSE(file_exists(dir.file("ok.rom"))) << c.says;
        EXPECT_FALSE(file_exists(dir.file("same"))) << c.says;
    }
}

// A picture's files are taken under its own names only: reduc2's tables and
// preview of another picture beside A's pages are never used for A; reduc2's
// page named on its own stands for reduc2's files, as the folder does.
TEST(Sc7romInputs, TakeAPicturesFilesUnderItsOwnNamesOnly) {
    ScratchDir photo, busy;
    ASSERT_NO_FATAL_FAILURE(converted(photo));
    ASSERT_NO_FATAL_FAILURE(converted(busy, TestPicture::Busy));
    ScratchDir dir;
    copy_files(busy, dir);
    write_file(dir.file("A.SC7"), read_file(photo.file("out514.sc7")));
    write_file(dir.file("A.S17"), read_file(photo.file("out514.s17")));
    const RunResult mixed = sc7rom(dir, {"A.SC7", "-o", "a.rom"});
    EXPECT_EQ(mixed.status, 1);
    EXPECT_NE(mixed.output.find("A.PL0: no such file"), std::string::npos) << mixed.output;
    EXPECT_FALSE(file_exists(dir.file("a.rom")));

    // With its own tables and no preview of its own, A goes without one.
    write_file(dir.file("A.PL0"), read_file(photo.file("paldump0")));
    write_file(dir.file("A.PL1"), read_file(photo.file("paldump1")));
    const RunResult own = sc7rom(dir, {"A.SC7", "-o", "a.rom"});
    ASSERT_EQ(own.status, 0) << own.output;
    EXPECT_NE(own.output.find("no preview found"), std::string::npos) << own.output;

    ASSERT_EQ(sc7rom(dir, {".", "-o", "folder.rom"}).status, 0);
    const RunResult page = sc7rom(dir, {"OUT514.SC7", "-o", "page.rom"});
    ASSERT_EQ(page.status, 0) << page.output;
    EXPECT_EQ(page.output.find("no preview"), std::string::npos) << "out522.bmp goes with out514.sc7";
    EXPECT_EQ(read_file(dir.file("page.rom")), read_file(dir.file("folder.rom")));
}

// What every converter writes belongs together; pages, tables and previews of
// two pictures, or a preview off by one pixel on any line, do not.
TEST(Sc7romInputs, RefuseTablesAndPreviewsOfAnotherPicture) {
    const TestPicture own[] = {TestPicture::Photo, TestPicture::Busy, TestPicture::Dark, TestPicture::PhotoByQuality};
    for (TestPicture picture : own) {
        ScratchDir dir;
        ASSERT_NO_FATAL_FAILURE(converted(dir, picture));
        const RunResult run = sc7rom(dir, {".", "-o", "x.rom"});
        EXPECT_EQ(run.status, 0) << static_cast<int>(picture) << ": " << run.output;
    }
    ScratchDir photo, busy;
    ASSERT_NO_FATAL_FAILURE(converted(photo));
    ASSERT_NO_FATAL_FAILURE(converted(busy, TestPicture::Busy));
    auto flip_pixel = [](const ScratchDir& d, int x, int y) {
        Bytes b = read_file(d.file("out522.bmp"));
        b[54 + static_cast<size_t>(423 - y) * 1536 + 3 * static_cast<size_t>(x)] ^= 0x20;
        write_file(d.file("out522.bmp"), b);
    };
    const struct {
        const char* name;
        std::function<void(const ScratchDir&)> spoil;
        const char* says;
    } cases[] = {
        {"another picture's table", [&](const ScratchDir& d) { write_file(d.file("paldump1"), read_file(busy.file("paldump1"))); },
         "paldump1: not the table of out514.s17 (before line 5 it changes register"},
        {"another picture's preview", [&](const ScratchDir& d) { write_file(d.file("out522.bmp"), read_file(busy.file("out522.bmp"))); },
         "out522.bmp: "},
        {"a pixel off on line 300", [&](const ScratchDir& d) { flip_pixel(d, 7, 300); },
         "out522.bmp: not the preview of out514.sc7, out514.s17 and their tables (line 300 differs at pixel 7)"},
        {"a pixel off on line 2", [&](const ScratchDir& d) { flip_pixel(d, 0, 2); }, "(line 2 differs at pixel 0)"},
        // The whole of one register on line 0, where line 2 shows that register with the table's colour.
        {"a colour off on line 0", [&](const ScratchDir& d) {
             const Bytes page = read_file(d.file("out514.sc7"));
             int reg = -1;
             for (int x = 0; x < 512 && reg < 0; ++x)
                 for (int x2 = 0; x2 < 512 && reg < 0; ++x2)
                     if (page_register(page, 1, x2) == page_register(page, 0, x)) reg = page_register(page, 0, x);
             ASSERT_GE(reg, 0) << "lines 0 and 2 share no register: the case shows nothing";
             for (int x = 0; x < 512; ++x)
                 if (page_register(page, 0, x) == reg) flip_pixel(d, x, 0);
         },
         "shows another colour on line 0 than on line 2"},
    };
    for (const auto& c : cases) {
        ScratchDir dir;
        copy_files(photo, dir);
        c.spoil(dir);
        const RunResult run = sc7rom(dir, {".", "-o", "x.rom"});
        EXPECT_EQ(run.status, 1) << c.name;
        EXPECT_NE(run.output.find(c.says), std::string::npos) << c.name << ":\n" << run.output;
        EXPECT_FALSE(file_exists(dir.file("x.rom"))) << c.name;
    }
}

// A preview of the wrong size is named with its size, and a PNG's size comes
// from its header: a small file claiming 32768 x 32768 costs no memory.
TEST(Sc7romInputs, APreviewOfTheWrongSizeIsRefusedBeforeItIsRead) {
    ScratchDir base;
    ASSERT_NO_FATAL_FAILURE(converted(base));
    ScratchDir dir;
    const std::pair<const char*, const char*> named[] = {{"out514.sc7", "A.SC7"}, {"out514.s17", "A.S17"},
                                                         {"paldump0", "A.PL0"}, {"paldump1", "A.PL1"}};
    for (const auto& [from, to] : named) write_file(dir.file(to), read_file(base.file(from)));
    const struct {
        Bytes png;
        const char* says;
    } cases[] = {{png_claiming(32768, 32768), "A.PRV.PNG: 32768 x 32768, a preview is 512 x 424"},
                 {png_claiming(640, 480), "A.PRV.PNG: 640 x 480, a preview is 512 x 424"}};
    for (const auto& c : cases) {
        write_file(dir.file("A.PRV.PNG"), c.png);
        const RunResult run = run_program_with(
            [] {
                if (under_address_sanitizer()) return;
                const rlimit limit{1u << 30, 1u << 30};  // far below a decoded 32768 x 32768
                setrlimit(RLIMIT_AS, &limit);
            },
            PROGRAM_sc7rom, {"A.SC7", "-o", "x.rom"}, dir.path());
        EXPECT_EQ(run.status, 1) << c.says;
        EXPECT_NE(run.output.find(c.says), std::string::npos) << run.output;
    }
    EXPECT_FALSE(file_exists(dir.file("x.rom")));
}

RunResult mtools(const ScratchDir& dir, const std::vector<std::string>& args) {
    std::vector<std::string> with_env = {"MTOOLS_SKIP_CHECK=1"};
    with_env.insert(with_env.end(), args.begin(), args.end());
    return run_program("/usr/bin/env", with_env, dir.path());
}

// The disk read back with mtools: the four files as they were, the viewer and the
// first-line palettes as BLOAD files at their places, and a loader in plain ASCII
// that loads each of them by its name.
TEST(Sc7romDisk, ReadsBackWithMtools) {
    ScratchDir dir;
    ASSERT_NO_FATAL_FAILURE(converted(dir));
    const RunResult run = sc7rom(dir, {".", "-o", "picture.rom", "--disk", "picture.dsk"});
    ASSERT_EQ(run.status, 0) << run.output;
    EXPECT_EQ(read_file(dir.file("picture.dsk")).size(), 737280u);
    const RunResult listing = mtools(dir, {"mdir", "-b", "-i", "picture.dsk", "::"});
    ASSERT_EQ(listing.status, 0) << listing.output;
    const Bytes rom = read_file(dir.file("picture.rom"));
    auto rom_bytes = [&rom](uint32_t address, size_t count) {
        const auto at = static_cast<std::ptrdiff_t>(map::ROM_RAM_IMAGE + address - map::RAM_IMAGE_START);
        return Bytes(rom.begin() + at, rom.begin() + at + static_cast<std::ptrdiff_t>(count));
    };
    const Bytes viewer = rom_bytes(map::VIEWER_START, msx_viewer_code().size());
    const uint32_t viewer_end = map::VIEWER_START + static_cast<uint32_t>(viewer.size()) - 1;
    Bytes firstpal = {0xFE, 0x00, 0xB0, 0x3F, 0xB0, 0x00, 0x00};
    const Bytes palettes = rom_bytes(map::FIRST_PALETTES, 64);
    firstpal.insert(firstpal.end(), palettes.begin(), palettes.end());
    Bytes viewer_file = {0xFE, 0x40, 0xB0, static_cast<uint8_t>(viewer_end), static_cast<uint8_t>(viewer_end >> 8), 0x40, 0xB0};
    viewer_file.insert(viewer_file.end(), viewer.begin(), viewer.end());
    const std::pair<const char*, Bytes> expected[] = {
        {"OUT514.SC7", read_file(dir.file("out514.sc7"))}, {"OUT514.S17", read_file(dir.file("out514.s17"))},
        {"PALDUMP0", read_file(dir.file("paldump0"))},     {"PALDUMP1", read_file(dir.file("paldump1"))},
        {"FIRSTPAL", firstpal},                            {"VIEWER", viewer_file}};
    for (const auto& [name, bytes] : expected) {
        EXPECT_NE(listing.output.find(std::string("::/") + name), std::string::npos) << name << " not on the disk:\n" << listing.output;
        ASSERT_EQ(mtools(dir, {"mcopy", "-n", "-i", "picture.dsk", std::string("::") + name, std::string("back_") + name}).status, 0);
        EXPECT_EQ(read_file(dir.file(std::string("back_") + name)), bytes) << name;
    }
    ASSERT_EQ(mtools(dir, {"mcopy", "-n", "-i", "picture.dsk", "::AUTOEXEC.BAS", "back.bas"}).status, 0);
    const Bytes loader = read_file(dir.file("back.bas"));
    ASSERT_FALSE(loader.empty());
    EXPECT_EQ(loader.back(), 0x1A) << "ends with the end-of-file mark";
    const std::string text(loader.begin(), loader.end() - 1);
    for (char c : text) EXPECT_TRUE(c == '\r' || c == '\n' || (c >= 32 && c < 127)) << "not plain ASCII: " << int(c);
    for (const char* needed : {"CLEAR 200,&H9FFF", "SET PAGE 0,0:BLOAD\"OUT514.SC7\",S", "SET PAGE 1,1:BLOAD\"OUT514.S17\",S",
                               "BLOAD\"PALDUMP0\"", "BLOAD\"PALDUMP1\"", "BLOAD\"FIRSTPAL\"", "BLOAD\"VIEWER\"",
                               "DEFUSR=&HB040:A=USR(0)", "SCREEN 0"})
        EXPECT_NE(text.find(needed), std::string::npos) << needed << " not in\n" << text;
    size_t lines = 0;
    for (size_t at = text.find("\r\n"); at != std::string::npos; at = text.find("\r\n", at + 2)) ++lines;
    EXPECT_EQ(lines, 11u) << "CR LF lines";
    // Before CLEAR, HIMEM must lie above the viewer's memory, and the machine must show SCREEN 7 interlaced.
    const size_t himem = text.find("12 IF PEEK(&HFC4B)*256+PEEK(&HFC4A)<47104 THEN PRINT");
    const size_t machine = text.find("14 IF PEEK(&H2D)<1 OR (PEEK(&HFAFC)AND6)/2<2 THEN PRINT\"This picture needs an MSX2 with 128 KB of video RAM\":END");
    EXPECT_NE(himem, std::string::npos) << text;
    EXPECT_NE(machine, std::string::npos) << text;
    EXPECT_LT(machine, text.find("CLEAR")) << text;
}

// A page's extension names its screen; the second page beside it makes it
// interlaced, and for SCREEN 7 the end address tells today's pages from one page.
TEST(Sc7romScreens, ThePageNamesItsScreen) {
    for (const ScreenMode& mode : screen_modes()) {
        if (tile_screen(mode)) continue;  // the tile screens' pages are found in tiles_emulator_test
        ScratchDir dir;
        const HandMadePicture picture = hand_made_picture(mode, 1);
        const std::string page = write_hand_made(dir.path(), "Pic", mode, picture);
        PictureNames names;
        const ScreenMode* found = nullptr;
        ASSERT_TRUE(succeeded(find_picture(dir.file(page), names, found))) << mode.name;
        EXPECT_EQ(found, &mode) << mode.name << " found as " << (found ? found->name : "none");
        Picture files;
        const std::vector<std::string> problems = read_picture(*found, names, files);
        EXPECT_TRUE(problems.empty()) << mode.name << ": " << (problems.empty() ? "" : problems[0]);
        FirstPalettes palettes;
        ASSERT_TRUE(succeeded(first_line_palettes(files, palettes))) << mode.name;
        // The first-line palette of page 0 shows line 0 as the picture has it.
        const auto bytes = static_cast<size_t>(line_bytes(mode));
        const std::span<const uint8_t> line0(files.files.page[0].data() + 7, bytes);
        for (int32_t x = 0; mode.registers != 0 && !yae_screen(mode) && &mode != &default_screen_mode() && x < mode.width; ++x)
            ASSERT_EQ(palettes.field[0][pixel_value(mode, line0, x)], picture.shown[static_cast<size_t>(x)]) << mode.name << " x " << x;
        // SCREEN 10/11: each palette pixel of line 0, as the V9958 shows its register.
        for (int32_t x = 0; yae_screen(mode) && x < mode.width; ++x) {
            const int reg = pixel_register(mode, pixel_value(mode, line0, x));
            if (reg < 0) continue;
            const MsxColour c = palettes.field[0][static_cast<size_t>(reg)];
            const uint8_t* want = &picture.shown_rgb[3 * static_cast<size_t>(x)];
            ASSERT_TRUE(yae_palette_shown(c.red) == want[0] && yae_palette_shown(c.green) == want[1] && yae_palette_shown(c.blue) == want[2])
                << mode.name << " x " << x;
        }
    }
}

// What does not fit a screen's files is refused with the file named: a header
// or a length of another screen, a change to a register the line before shows,
// the border's register changed, a missing table.
TEST(Sc7romScreens, RefusesFilesThatDoNotFitTheirScreen) {
    const ScreenMode& five = *find_screen_mode(5, true);
    const ScreenMode& six = *find_screen_mode(6, false);
    const ScreenMode& twelve = *find_screen_mode(12, true);
    const struct {
        const char* name;
        const ScreenMode* mode;
        std::function<void(HandMadePicture&)> spoil;
        const char* says;
    } cases[] = {
        {"header", &five, [](HandMadePicture& p) { p.files.page[1][4] = 0xD4; }, "Pic.S15: BLOAD header FE 00 00 9F D4 00 00"},
        {"length", &six, [](HandMadePicture& p) { p.files.page[0].pop_back(); }, "Pic.SC6: 30374 bytes, not 30375"},
        {"table length", &five, [](HandMadePicture& p) { p.files.table[1].resize(700); }, "Pic.P15: 700 bytes, not 1299"},
        // Before field line 3 of page 0 (screen line 6), register of pixel 0 on line 2.
        {"change of a shown register", &five,
         [&five](HandMadePicture& p) {
             const uint8_t reg = pixel_value(five, std::span<const uint8_t>(p.files.page[0].data() + 7 + 2 * 128, 128), 0);
             p.files.table[0][7 + 32 + 6] = reg;
         },
         "Pic.PL5: not the table of Pic.SC5 (before line 6 it changes register"},
        {"border", &six, [](HandMadePicture& p) { p.files.table[0][7 + 32 + 6 * 50] = 0; }, "register 0, the border"},
        {"missing table", &six, [](HandMadePicture& p) { p.files.table[0].clear(); }, "Pic.PL6: no such file"},
        {"border of a palette screen", &six, [](HandMadePicture&) {}, "--border: only SCREEN 2, 8 and 12 take a border colour"},
        {"length of a YJK page", &twelve, [](HandMadePicture& p) { p.files.page[1].pop_back(); }, "Pic.S1C: 54278 bytes, not 54279"},
    };
    for (const auto& c : cases) {
        ScratchDir dir;
        HandMadePicture picture = hand_made_picture(*c.mode, 2);
        c.spoil(picture);
        const std::string page = write_hand_made(dir.path(), "Pic", *c.mode, picture);
        if (picture.files.table[0].empty()) std::remove(dir.file("Pic.PL6").c_str());
        std::vector<std::string> args = {page, "-o", "out.rom"};
        if (std::string(c.name) == "border of a palette screen") args.insert(args.end(), {"--border", "FFFFFF"});
        const RunResult run = sc7rom(dir, args);
        EXPECT_EQ(run.status, 1) << c.name;
        EXPECT_NE(run.output.find(c.says), std::string::npos) << c.name << ":\n" << run.output;
        EXPECT_FALSE(file_exists(dir.file("out.rom"))) << c.name;
    }
}

// The boot disk of a screen carries its own files, and its loader asks BASIC
// for that screen and loads only what the screen has.
TEST(Sc7romScreens, TheDiskLoadsTheScreensFiles) {
    const struct {
        int screen;
        bool interlaced;
        std::vector<std::string> files;
        std::vector<std::string> loader;
    } cases[] = {
        {5, true, {"PIC.SC5", "PIC.S15", "PIC.PL5", "PIC.P15", "FIRSTPAL", "VIEWER", "AUTOEXEC.BAS", "VIEW.COM", "PIC.SLD"},
         {"30 SCREEN 5:", "40 SET PAGE 0,0:BLOAD\"PIC.SC5\",S", "50 SET PAGE 1,1:BLOAD\"PIC.S15\",S",
          "60 BLOAD\"PIC.PL5\":BLOAD\"PIC.P15\"", "70 BLOAD\"FIRSTPAL\":BLOAD\"VIEWER\""}},
        {8, false, {"PIC.SC8", "VIEWER", "AUTOEXEC.BAS", "VIEW.COM", "PIC.SLD"},
         {"30 SCREEN 8:", "40 SET PAGE 0,0:BLOAD\"PIC.SC8\",S", "70 BLOAD\"VIEWER\""}},
        // SCREEN 12's FIRSTPAL holds its border, palette register 0.
        {12, true, {"PIC.SCC", "PIC.S1C", "FIRSTPAL", "VIEWER", "AUTOEXEC.BAS", "VIEW.COM", "PIC.SLD"},
         {"30 SCREEN 12:", "40 SET PAGE 0,0:BLOAD\"PIC.SCC\",S", "50 SET PAGE 1,1:BLOAD\"PIC.S1C\",S",
          "70 BLOAD\"FIRSTPAL\":BLOAD\"VIEWER\""}},
    };
    for (const auto& c : cases) {
        const ScreenMode& mode = *find_screen_mode(c.screen, c.interlaced);
        ScratchDir dir;
        const std::string page = write_hand_made(dir.path(), "PIC", mode, hand_made_picture(mode, 3));
        const RunResult run = sc7rom(dir, {page, "--disk", "pic.dsk", "-o", "pic.rom"});
        ASSERT_EQ(run.status, 0) << mode.name << ": " << run.output;
        // The disk's viewer is the cartridge's, with the same mode_settings.
        ASSERT_EQ(mtools(dir, {"mcopy", "-n", "-i", "pic.dsk", "::VIEWER", "back.viewer"}).status, 0);
        const Bytes viewer = read_file(dir.file("back.viewer"));
        const Bytes rom = read_file(dir.file("pic.rom"));
        const size_t at = map::ROM_RAM_IMAGE + map::VIEWER_START - map::RAM_IMAGE_START;
        ASSERT_GT(viewer.size(), 7u);
        EXPECT_EQ(Bytes(viewer.begin() + 7, viewer.end()), Bytes(rom.begin() + static_cast<std::ptrdiff_t>(at),
                                                                  rom.begin() + static_cast<std::ptrdiff_t>(at + viewer.size() - 7)))
            << mode.name;
        EXPECT_EQ(viewer.at(7 + map::ms_r0 - map::VIEWER_START), mode.r0_mode) << mode.name;
        EXPECT_EQ(viewer.at(7 + map::ms_pages - map::VIEWER_START), mode.pages) << mode.name;
        EXPECT_EQ(viewer.at(7 + map::ms_r25 - map::VIEWER_START), mode.r25) << mode.name;
        const RunResult listing = mtools(dir, {"mdir", "-b", "-i", "pic.dsk", "::"});
        std::string names;
        for (const std::string& name : c.files) names += "::/" + name + "\n";
        EXPECT_EQ(listing.output, names) << mode.name;
        ASSERT_EQ(mtools(dir, {"mcopy", "-n", "-i", "pic.dsk", "::AUTOEXEC.BAS", "back.bas"}).status, 0);
        const Bytes loader = read_file(dir.file("back.bas"));
        const std::string text(loader.begin(), loader.end());
        for (const std::string& line : c.loader) EXPECT_NE(text.find(line), std::string::npos) << line << " not in\n" << text;
        EXPECT_EQ(text.find("50 "), c.interlaced ? text.find("50 SET PAGE 1") : std::string::npos) << text;
        ASSERT_EQ(mtools(dir, {"mcopy", "-n", "-i", "pic.dsk", "::" + c.files[0], "back.page"}).status, 0);
        EXPECT_EQ(read_file(dir.file("back.page")), read_file(dir.file(page))) << mode.name;
    }
}

}  // namespace
