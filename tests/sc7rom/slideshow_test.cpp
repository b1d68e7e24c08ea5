// The slideshow: the packed stream's round trip and its refusals, the
// MegaROM's layout and limits, and on the emulated MSX2 a show of twelve
// pictures of every screen stepped through by key, every picture exact on
// every line (which proves the Z80 unpacker's round trip), going back a
// picture, and ending.
#include <gtest/gtest.h>

#include <algorithm>
#include <cstdint>
#include <cstdio>
#include <random>
#include <thread>

#include <sys/stat.h>

#include "msx/viewer_image.h"
#include "pictures.h"
#include "sc7rom/sc7rom.h"
#include "slides_emulator.h"
#include "support/fixture.h"
#include "tools/msxdecode.h"
#include "tools/picture.h"
#include "support/results.h"

namespace {

MsxBytes noise(size_t size, uint32_t seed, int levels = 256) {
    std::mt19937 random(seed);
    MsxBytes bytes(size);
    for (uint8_t& b : bytes) b = static_cast<uint8_t>(random() % static_cast<uint32_t>(levels));
    return bytes;
}

// What a page looks like to the packer: runs, repeated lines, noise, patterns
// shorter than a copy, strings far back, and the edges of every token's range.
TEST(Packing, EveryStreamUnpacksToItsBytes) {
    MsxBytes lines;  // 212 lines of 256 bytes, each the line above with a few changes
    MsxBytes line = noise(256, 1);
    std::mt19937 random(2);
    for (int k = 0; k < 212; ++k) {
        for (int change = 0; change < 5; ++change) line[random() % 256] = static_cast<uint8_t>(random());
        lines.insert(lines.end(), line.begin(), line.end());
    }
    MsxBytes far = noise(300, 3);  // a string 60000 bytes back, the reach of a long copy
    const MsxBytes gap = noise(60000, 4, 2);
    far.insert(far.end(), gap.begin(), gap.end());
    far.insert(far.end(), far.begin(), far.begin() + 300);
    MsxBytes period3;
    for (int k = 0; k < 1000; ++k) period3.push_back(static_cast<uint8_t>(k % 3));
    const struct {
        const char* what;
        MsxBytes bytes;
        size_t at_most;  // packed bytes it must not exceed
    } cases[] = {
        {"nothing", {}, 1},
        {"one byte", {7}, 3},
        {"a run of 54272 zeros", MsxBytes(54272, 0), 2 + 54272 / 65 * 2 + 4},
        {"127 literals", noise(127, 5), 129},
        {"128 literals", noise(128, 6), 131},
        {"noise", noise(54272, 7), 54272 + 54272 / 127 + 2},
        {"four levels of noise", noise(54272, 8, 4), 54272},
        {"lines like the line above", lines, 54272 / 3},
        {"a string 60300 bytes back", far, 300 + 60000 + 300},
        {"a period of 3", period3, 20 + 1000 / 66 * 3},
    };
    // The quickest stream, the default trade and the shortest: each a stream of
    // the bytes, and the more a byte is worth the fewer bytes.
    const unsigned weights[] = {0, PACKING_CYCLES_PER_BYTE, 1u << 20};
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        size_t shorter = SIZE_MAX;
        for (unsigned weight : weights) {
            SCOPED_TRACE(weight);
            const MsxBytes packed = pack_bytes(c.bytes, weight);
            ASSERT_FALSE(packed.empty());
            EXPECT_EQ(packed.back(), 0) << "the end token";
            EXPECT_LE(packed.size(), shorter);
            shorter = packed.size();
            MsxBytes back;
            size_t used = 0;
            ASSERT_TRUE(succeeded(unpack_bytes(packed, c.bytes.size(), back, &used)));
            EXPECT_EQ(used, packed.size());
            EXPECT_TRUE(back == c.bytes);
        }
        EXPECT_LE(shorter, c.at_most);
    }
}

// The decoder's own reading of the format, token by token, and what it refuses.
TEST(Packing, TheFormatIsReadAsStated) {
    const struct {
        const char* what;
        MsxBytes packed;
        MsxBytes bytes;  // when it is a stream
        bool good;
    } cases[] = {
        {"literals", {0x03, 1, 2, 3, 0x00}, {1, 2, 3}, true},
        {"a near copy of 2 from 1 back", {0x01, 9, 0x80, 0x00, 0x00}, {9, 9, 9}, true},
        {"a near copy of 65 from 256 back", {}, {}, true},  // made below
        {"a far copy of 3 from 2 back", {0x02, 4, 5, 0xC0, 0x02, 0x00, 0x00}, {4, 5, 4, 5, 4}, true},
        {"a far copy of 66 from 1 back", {0x01, 6, 0xFF, 0x01, 0x00, 0x00}, MsxBytes(67, 6), true},
        {"no end token", {0x01, 1}, {}, false},
        {"literals past the end", {0x05, 1, 2}, {}, false},
        {"a copy from before the start", {0x01, 1, 0x80, 0x01, 0x00}, {}, false},
        {"a far copy of offset 0", {0x01, 1, 0xC0, 0x00, 0x00, 0x00}, {}, false},
        {"a copy without its offset", {0x01, 1, 0xC0, 0x01}, {}, false},
        {"more than the limit", {0x01, 1, 0xFF, 0x01, 0x00, 0x00}, {}, false},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        MsxBytes packed = c.packed, bytes = c.bytes;
        if (packed.empty()) {  // 256 literals, then 65 bytes copied from the first of them
            bytes = noise(256, 9);
            packed = {0x7F};
            packed.insert(packed.end(), bytes.begin(), bytes.begin() + 127);
            packed.push_back(0x7F);
            packed.insert(packed.end(), bytes.begin() + 127, bytes.begin() + 254);
            packed.push_back(0x02);
            packed.insert(packed.end(), bytes.begin() + 254, bytes.end());
            packed.insert(packed.end(), {0xBF, 0xFF, 0x00});
            bytes.insert(bytes.end(), bytes.begin(), bytes.begin() + 65);
        }
        MsxBytes back;
        const Status problem = unpack_bytes(packed, c.good ? bytes.size() : 20, back);
        EXPECT_EQ(problem.ok(), c.good) << problem.text();
        if (c.good) {
            EXPECT_TRUE(back == bytes);
        }
    }
}

// The cartridge: a directory entry per record pointing at its bytes, records
// back to back across banks, a power of two of banks, and the limit refused.
TEST(SlideshowRom, RecordsAreWhereTheDirectorySays) {
    std::vector<MsxBytes> records = {noise(20000, 1), noise(30000, 2), noise(5, 3)};
    MsxBytes rom;
    ASSERT_TRUE(succeeded(slideshow_rom(records, 7, rom)));
    EXPECT_EQ(rom.size(), 4u * 16384);
    EXPECT_EQ(rom[0], 'A');
    EXPECT_EQ(rom[1], 'B');
    auto in_rom = [](uint32_t label) { return size_t{label - viewer_sym::RAM_IMAGE_START + viewer_sym::ROM_RAM_IMAGE}; };
    EXPECT_EQ(get_le(rom, in_rom(slides_sym::slide_count), 2), 3u);
    EXPECT_EQ(rom[in_rom(slides_sym::slide_seconds)], 7);
    const size_t directory = get_le(rom, in_rom(slides_sym::slide_directory), 2) - 0x4000;
    for (size_t k = 0; k < records.size(); ++k) {
        const size_t bank = rom[directory + 3 * k];
        const size_t at = bank * 16384 + get_le(rom, directory + 3 * k + 1, 2) - 0x4000;
        ASSERT_LE(at + records[k].size(), rom.size());
        EXPECT_TRUE(MsxBytes(rom.begin() + static_cast<std::ptrdiff_t>(at),
                             rom.begin() + static_cast<std::ptrdiff_t>(at + records[k].size())) == records[k])
            << "record " << k;
    }
    // A stream that puts "AB" at the start of bank 1: the boot shows bank 2 in
    // page 2 instead, so that the BIOS does not find a second cartridge there.
    const size_t first_free = slides_sym::ROM_DIRECTORY + slides_sym::DIRECTORY_ENTRY;
    MsxBytes header_at_bank1(0x8000 - first_free + 4, 0);  // into bank 2, so 4 banks
    header_at_bank1[0x4000 - first_free] = 'A';
    header_at_bank1[0x4000 - first_free + 1] = 'B';
    const size_t boot_bank = slides_boot_sym::page2_bank - 0x4000;
    MsxBytes header_rom;
    ASSERT_TRUE(succeeded(slideshow_rom({header_at_bank1}, 0, header_rom)));
    ASSERT_EQ(header_rom[0x4000], 'A');
    EXPECT_EQ(header_rom[boot_bank], 2);
    EXPECT_EQ(rom[boot_bank], 1);
    // 255 full banks of one record each and the directory: more than 4 MB.
    const std::vector<MsxBytes> too_many(256, MsxBytes(16384, 0));
    MsxBytes none = {1};
    const Status problem = slideshow_rom(too_many, 0, none);
    ASSERT_FALSE(problem.ok());
    EXPECT_NE(problem.text().find("256 banks of 16 KB"), std::string::npos) << problem.text();
    EXPECT_EQ(none, MsxBytes{1});
}

// Twelve hand-made pictures of every screen in one show, packed by sc7rom:
// stepped through by the space bar, back one by the left arrow, round from the
// last to the first, ended by ESC, each screenshot the picture on every line
// with its border.
TEST(SlideshowOnTheMachine, TwelvePicturesByKey) {
    ScratchDir dir;
    std::vector<const ScreenMode*> modes;
    std::vector<HandMadePicture> pictures;
    std::vector<std::string> args;
    std::vector<const ScreenMode*> msx2_screens;  // the machine below is an MSX2
    for (const ScreenMode& mode : screen_modes())
        if (mode.machine == ScreenMode::MSX2 && !tile_screen(mode)) msx2_screens.push_back(&mode);  // a show holds bitmap screens
    for (size_t k = 0; k < 12; ++k) {
        const ScreenMode& mode = *msx2_screens[k % msx2_screens.size()];
        modes.push_back(&mode);
        pictures.push_back(hand_made_picture(mode, static_cast<int>(k)));
        const std::string stem = std::string("P") + static_cast<char>('A' + k);
        args.push_back(write_hand_made(dir.path(), stem, mode, pictures.back()));
    }
    args.insert(args.end(), {"--border", "6D6D92", "-o", "show.rom"});  // SCREEN 8's border byte 6E
    const RunResult packed = run_program(PROGRAM_sc7rom, args, dir.path());
    ASSERT_EQ(packed.status, 0) << packed.output;
    std::vector<MatrixKey> keys(11, SPACE_KEY);
    keys.insert(keys.end(), {LEFT_KEY, SPACE_KEY, SPACE_KEY, ESC_KEY});
    const size_t shown[] = {0, 1, 2, 3, 4, 5, 6, 7, 8, 9, 10, 11, 10, 11, 0};
    const SlideshowRun run = run_slideshow(dir.path(), "C-BIOS_MSX2", dir.file("show.rom"), viewer_sym::show_prepared, keys);
    ASSERT_EQ(run.shots.size(), keys.size()) << run.log;
    EXPECT_TRUE(run.returned) << "ESC did not end the show: " << run.after_last_key << "\n" << run.log;
    double slowest = 0;
    for (double t : run.key_to_picture) slowest = std::max(slowest, t);
    std::printf("slideshow: %zu pictures shown in %.2f s; key to picture at most %.2f s (emulated)\n", run.shots.size(),
                run.seconds, slowest);
    for (size_t step = 0; step < run.shots.size(); ++step) {
        const size_t k = shown[step];
        char label[80];
        std::snprintf(label, sizeof label, "step %zu: picture %zu, %s", step, k, std::string(modes[k]->name).c_str());
        const std::string name = label;
        const Comparison comparison = compare_with_picture(run.shots[step], modes[k]->width, modes[k]->height, pictures[k].shown);
        EXPECT_EQ(comparison.pixels, 512 * 424) << name;
        for (size_t line = 0; line < comparison.line_mismatches.size(); ++line)
            EXPECT_EQ(comparison.line_mismatches[line], 0) << name << ": line " << line;
        EXPECT_EQ(comparison.mismatches, 0) << name << ": first " << comparison.first;
        const BorderCheck border = check_border(run.shots[step], pictures[k].border.red, pictures[k].border.green,
                                                pictures[k].border.blue);
        EXPECT_EQ(border.mismatches, 0) << name << ": border, first " << border.first;
    }
}

RunResult mtools(const ScratchDir& dir, const std::vector<std::string>& args) {
    std::vector<std::string> with_env = {"MTOOLS_SKIP_CHECK=1"};
    with_env.insert(with_env.end(), args.begin(), args.end());
    return run_program("/usr/bin/env", with_env, dir.path());
}

struct ShowPictures {
    std::vector<const ScreenMode*> modes;
    std::vector<HandMadePicture> pictures;
    std::vector<std::string> pages;  // PA.SC7, PB.SC5, ...
};

// Hand-made pictures of the screens screen_modes()[k] into dir as PA, PB, ...
ShowPictures show_pictures(const ScratchDir& dir, const std::vector<size_t>& modes) {
    ShowPictures show;
    for (size_t k = 0; k < modes.size(); ++k) {
        const ScreenMode& mode = screen_modes()[modes[k]];
        show.modes.push_back(&mode);
        show.pictures.push_back(hand_made_picture(mode, static_cast<int>(k + 20)));
        const std::string stem = std::string("P") + static_cast<char>('A' + k);
        show.pages.push_back(write_hand_made(dir.path(), stem, mode, show.pictures.back()));
    }
    return show;
}

void expect_shown(const SlideshowRun& run, const ShowPictures& show, const std::vector<size_t>& shown) {
    ASSERT_EQ(run.shots.size(), shown.size()) << run.log;
    for (size_t step = 0; step < shown.size(); ++step) {
        const size_t k = shown[step];
        const ScreenMode& mode = *show.modes[k];
        const Comparison comparison = compare_with_picture(run.shots[step], mode.width, mode.height, show.pictures[k].shown);
        EXPECT_EQ(comparison.pixels, 512 * 424) << "step " << step;
        EXPECT_EQ(comparison.mismatches, 0) << "step " << step << ", picture " << k << ": first " << comparison.first;
        const MsxColour border = show.pictures[k].border;
        EXPECT_EQ(check_border(run.shots[step], border.red, border.green, border.blue).mismatches, 0) << "step " << step;
    }
}

// The slideshow disk (here a 360 KB one): its files read back with mtools, the
// show BLOADed where SLIDES.BIN says and called where the loader's USR calls
// it, each picture read through the BDOS (answered by the emulator's script
// from the files mtools copied off the disk), shown exact, back and round, and
// ESC returns to BASIC.
TEST(SlideshowFromTheDisk, ReadsEachPictureThroughTheBdos) {
    ScratchDir dir;
    const ShowPictures show = show_pictures(dir, {0, 2, 6, 5});
    std::vector<std::string> args = show.pages;
    args.insert(args.end(), {"--border", "6D6D92", "--disk", "show.dsk", "--disk-size", "360"});
    const RunResult packed = run_program(PROGRAM_sc7rom, args, dir.path());
    ASSERT_EQ(packed.status, 0) << packed.output;
    EXPECT_EQ(read_file(dir.file("show.dsk")).size(), 368640u);
    const RunResult listing = mtools(dir, {"mdir", "-b", "-i", "show.dsk", "::"});
    ASSERT_EQ(listing.status, 0) << listing.output;
    EXPECT_EQ(listing.output, "::/AUTOEXEC.BAS\n::/SLIDES.BIN\n::/VIEW.COM\n::/PA.SLD\n::/PB.SLD\n::/PC.SLD\n::/PD.SLD\n");
    ASSERT_EQ(mkdir(dir.file("disk").c_str(), 0755), 0);
    for (const char* name : {"AUTOEXEC.BAS", "SLIDES.BIN", "PA.SLD", "PB.SLD", "PC.SLD", "PD.SLD"})
        ASSERT_EQ(mtools(dir, {"mcopy", "-n", "-i", "show.dsk", std::string("::") + name, std::string("disk/") + name}).status, 0);
    const Bytes loader_bytes = read_file(dir.file("disk/AUTOEXEC.BAS"));
    const std::string loader(loader_bytes.begin(), loader_bytes.end());
    // HIMEM looked at before CLEAR keeps BASIC below the buffer (9000-9FFF) and the show (to BFFF).
    EXPECT_NE(loader.find("15 IF PEEK(&HFC4B)<&HC0 THEN PRINT\"Too little memory for the show\":END\r\n"
                          "20 CLEAR 200,&H8FFF\r\n30 BLOAD\"SLIDES.BIN\"\r\n40 DEFUSR=&HB800:A=USR(0)\r\n"),
              std::string::npos)
        << loader;
    const Bytes slides = read_file(dir.file("disk/SLIDES.BIN"));
    ASSERT_GT(slides.size(), 7u);
    ASSERT_EQ(slides[0], 0xFE);
    EXPECT_EQ(get_le(slides, 1, 2), viewer_sym::VIEWER_START);
    write_file(dir.file("slides.body"), Bytes(slides.begin() + 7, slides.end()));
    const std::vector<BloadLoad> loads = {{dir.file("slides.body"), false, get_le(slides, 1, 2)}};
    const std::vector<MatrixKey> keys = {SPACE_KEY, SPACE_KEY, SPACE_KEY, SPACE_KEY, LEFT_KEY, ESC_KEY};
    const SlideshowRun run = run_disk_slideshow(dir.path(), "C-BIOS_MSX2", dir.file("disk"), loads,
                                                slides_disk_sym::SLIDES_START, slides_disk_sym::BASIC_BDOS, 0x8F00,
                                                viewer_sym::show_prepared, keys, slides_disk_sym::slide_missing);
    EXPECT_TRUE(run.returned) << "ESC did not return to BASIC: " << run.after_last_key << "\n" << run.log;
    ASSERT_NO_FATAL_FAILURE(expect_shown(run, show, {0, 1, 2, 3, 0, 3}));
    EXPECT_EQ(run.reported, 0) << "slide_missing after a whole show";
    // Without PC.SLD the show ends at it, back in BASIC, whose loader then names it.
    ASSERT_EQ(std::remove(dir.file("disk/PC.SLD").c_str()), 0);
    ScratchDir missing_dir;
    const SlideshowRun missing = run_disk_slideshow(missing_dir.path(), "C-BIOS_MSX2", dir.file("disk"), loads,
                                                    slides_disk_sym::SLIDES_START, slides_disk_sym::BASIC_BDOS, 0x8F00,
                                                    viewer_sym::show_prepared, {SPACE_KEY, SPACE_KEY}, slides_disk_sym::slide_missing);
    EXPECT_TRUE(missing.returned) << missing.after_last_key << "\n" << missing.log;
    EXPECT_EQ(missing.reported, 0xFF);
    ASSERT_NO_FATAL_FAILURE(expect_shown(missing, show, {0, 1}));
    EXPECT_NE(loader.find("60 IF PEEK(&H" + [] {
        char text[8];
        std::snprintf(text, sizeof text, "%X", static_cast<unsigned>(slides_disk_sym::slide_missing));
        return std::string(text);
    }() + ") THEN PRINT\"Cannot open \";"), std::string::npos) << loader;
}

// VIEW.COM from the MSX-DOS prompt, on C-BIOS with MSX-DOS's entries played
// by the emulator's script: `VIEW PB` shows PB.SLD alone (the space bar shows
// it again), `VIEW` the whole show, `VIEW NOPE` says it cannot open
// NOPE.SLD; each goes back to the prompt, the text screen put back through
// the main ROM's INITXT. The three run side by side.
TEST(SlideshowFromMsxDos, ViewShowsOneOrAllAndReturnsToThePrompt) {
    ScratchDir base;
    const ShowPictures show = show_pictures(base, {2, 1});
    std::vector<std::string> args = show.pages;
    args.insert(args.end(), {"--disk", "show.dsk"});
    const RunResult packed = run_program(PROGRAM_sc7rom, args, base.path());
    ASSERT_EQ(packed.status, 0) << packed.output;
    ASSERT_EQ(mkdir(base.file("disk").c_str(), 0755), 0);
    for (const char* name : {"VIEW.COM", "PA.SLD", "PB.SLD"})
        ASSERT_EQ(mtools(base, {"mcopy", "-n", "-i", "show.dsk", std::string("::") + name, std::string("disk/") + name}).status, 0);
    const Bytes com = read_file(base.file("disk/VIEW.COM"));
    ASSERT_GT(com.size(), 0x40u);
    struct Run {
        const char* argument;
        std::vector<MatrixKey> keys;
        std::vector<size_t> shown;
        const char* says;
        ScratchDir dir;
        SlideshowRun run;
    };
    Run runs[] = {{"PB", {SPACE_KEY, ESC_KEY}, {1, 1}, "", {}, {}},
                  {"", {SPACE_KEY, ESC_KEY}, {0, 1}, "", {}, {}},
                  {"NOPE", {ESC_KEY}, {}, "VIEW: cannot open NOPE    SLD\r\n", {}, {}}};
    std::vector<std::thread> threads;
    for (Run& r : runs)
        threads.emplace_back([&r, &base] {
            const uint32_t back = 0x8F00;  // where MSX-DOS's prompt would be
            r.run = run_dos_slideshow(r.dir.path(), "C-BIOS_MSX2", base.file("disk"), base.file("disk/VIEW.COM"), r.argument,
                                      back, r.shown.empty() ? back : viewer_sym::show_prepared, r.keys);
        });
    for (std::thread& thread : threads) thread.join();
    for (Run& r : runs) {
        SCOPED_TRACE(std::string("VIEW ") + r.argument);
        EXPECT_TRUE(r.run.returned) << "not back at the prompt: " << r.run.after_last_key << "\n" << r.run.log;
        if (!r.shown.empty()) {
            ASSERT_NO_FATAL_FAILURE(expect_shown(r.run, show, r.shown));
        }
        const Bytes console = read_file(r.dir.file("console.txt"));
        EXPECT_EQ(std::string(console.begin(), console.end()), r.says);
        const Bytes calls = read_file(r.dir.file("dos.txt"));
        const std::string called(calls.begin(), calls.end());
        EXPECT_TRUE(called.rfind("108 ", 0) == 0 || called.find("\n108 ") != std::string::npos) << "CALSLT of INITXT (006Ch)";
    }
}

// sc7rom --seconds 1: with no key each picture goes after one second of
// fields at the machine's own rate (50 Hz and 60 Hz), and a key still goes on
// at once. The same picture three times, so that each load takes as long: the
// gap between two pictures less the load after a key is the time shown.
TEST(SlideshowOnTheMachine, SecondsAPictureAtFiftyAndSixtyHertz) {
    ScratchDir dir;
    const ShowPictures show = show_pictures(dir, {2});
    const RunResult packed =
        run_program(PROGRAM_sc7rom, {show.pages[0], show.pages[0], show.pages[0], "--seconds", "1", "-o", "show.rom"}, dir.path());
    ASSERT_EQ(packed.status, 0) << packed.output;
    const std::vector<MatrixKey> keys = {SPACE_KEY, NO_KEY, NO_KEY, ESC_KEY};
    struct Machine {
        const char* name;
        ScratchDir dir;
        SlideshowRun run;
    };
    Machine machines[] = {{"C-BIOS_MSX2", {}, {}}, {"C-BIOS_MSX2_JP", {}, {}}};
    std::vector<std::thread> threads;
    for (Machine& m : machines)
        threads.emplace_back([&m, &dir, &keys] { m.run = run_slideshow(m.dir.path(), m.name, dir.file("show.rom"), viewer_sym::show_prepared, keys); });
    for (std::thread& thread : threads) thread.join();
    for (Machine& m : machines) {
        SCOPED_TRACE(m.name);
        EXPECT_TRUE(m.run.returned) << m.run.after_last_key << "\n" << m.run.log;
        ASSERT_NO_FATAL_FAILURE(expect_shown(m.run, show, {0, 0, 0, 0}));
        ASSERT_EQ(m.run.arrivals.size(), 4u);
        ASSERT_GE(m.run.key_to_picture.size(), 1u);
        const double load = m.run.key_to_picture[0];
        for (size_t k = 2; k < 4; ++k) {
            const double shown = m.run.arrivals[k] - m.run.arrivals[k - 1] - load;
            std::printf("slideshow: %s, picture %zu shown %.3f s (emulated) without a key\n", m.name, k - 1, shown);
            EXPECT_NEAR(shown, 1.0, 0.06);
        }
    }
}

// One picture's disk (SCREEN 7 interlaced, reduc2's layout for BASIC) holds
// VIEW.COM and PA.SLD as well: `VIEW PA` from MSX-DOS shows it exact.
TEST(SlideshowFromMsxDos, OnePicturesDiskHasItsViewCom) {
    ScratchDir dir;
    const ShowPictures show = show_pictures(dir, {0});
    const RunResult packed = run_program(PROGRAM_sc7rom, {show.pages[0], "--disk", "pa.dsk"}, dir.path());
    ASSERT_EQ(packed.status, 0) << packed.output;
    const RunResult listing = mtools(dir, {"mdir", "-b", "-i", "pa.dsk", "::"});
    EXPECT_EQ(listing.output, "::/PA.SC7\n::/PA.S17\n::/PA.PL0\n::/PA.PL1\n::/FIRSTPAL\n::/VIEWER\n::/AUTOEXEC.BAS\n"
                              "::/VIEW.COM\n::/PA.SLD\n");
    ASSERT_EQ(mkdir(dir.file("disk").c_str(), 0755), 0);
    for (const char* name : {"VIEW.COM", "PA.SLD"})
        ASSERT_EQ(mtools(dir, {"mcopy", "-n", "-i", "pa.dsk", std::string("::") + name, std::string("disk/") + name}).status, 0);
    ScratchDir run_dir;
    const SlideshowRun run = run_dos_slideshow(run_dir.path(), "C-BIOS_MSX2", dir.file("disk"), dir.file("disk/VIEW.COM"), "PA",
                                               0x8F00, viewer_sym::show_prepared, {ESC_KEY});
    EXPECT_TRUE(run.returned) << run.after_last_key << "\n" << run.log;
    ASSERT_NO_FATAL_FAILURE(expect_shown(run, show, {0}));
}

// The names a slideshow disk gives its pictures: upper case, MSX-DOS
// characters only, at most 8, and a name already taken gets ~1, ~2, ...
TEST(SlideshowDisk, NamesEachPictureOnce) {
    EXPECT_EQ(slide_stems({"a/holiday.sc7", "b/Holiday.SC5", "out514.sc7", "c/out514.sc7", "x/verylongname.sc8", "a b+c.sc7",
                           "+++.sc7", "d/holiday.sc7"}),
              (std::vector<std::string>{"HOLIDAY", "HOLIDA~1", "OUT514", "OUT514~1", "VERYLONG", "ABC", "PICTURE", "HOLIDA~2"}));
}

// A show is refused whole when it does not fit, before anything is written:
// five SCREEN 8 interlaced pictures of noise (108 KB each, which packing
// cannot shrink) overflow a 360 KB disk; an older output stays as it was.
// The command's own refusals name what is wrong.
TEST(SlideshowCommand, RefusesWhatDoesNotFit) {
    ScratchDir dir;
    const ScreenMode& mode = *find_screen_mode(8, true);
    const BloadHeader header = page_file_header(mode);
    for (int page = 0; page < 2; ++page) {
        MsxBytes file(header.begin(), header.end());
        const MsxBytes body = noise(static_cast<size_t>(page_file_size(mode)) - BLOAD_HEADER_SIZE, static_cast<uint32_t>(page + 1));
        file.insert(file.end(), body.begin(), body.end());
        write_file(dir.file(page == 0 ? "N.SC8" : "N.S18"), file);
    }
    write_file(dir.file("old.dsk"), {1, 2, 3});
    {  // a SCREEN 2 picture: patterns 0, every row white on black, the sprite list ended
        const ScreenMode& two = *find_screen_mode(2, false);
        const BloadHeader tile_header = page_file_header(two);
        MsxBytes file(tile_header.begin(), tile_header.end());
        file.resize(static_cast<size_t>(page_file_size(two)), 0);
        for (size_t at = two.colour_table; at < two.colour_table + size_t{0x1800}; ++at) file[BLOAD_HEADER_SIZE + at] = 0xF1;
        file[BLOAD_HEADER_SIZE + two.sprite_table] = two.sprite_end;
        write_file(dir.file("T.SC2"), file);
    }
    const RunResult full = run_program(PROGRAM_sc7rom, {"N.SC8", "N.SC8", "N.SC8", "N.SC8", "N.SC8", "--disk", "old.dsk",
                                                        "--disk-size", "360", "-o", "new.rom"},
                                       dir.path());
    EXPECT_EQ(full.status, 1);
    EXPECT_NE(full.output.find("old.dsk: the files need"), std::string::npos) << full.output;
    EXPECT_NE(full.output.find("nothing written"), std::string::npos) << full.output;
    EXPECT_EQ(read_file(dir.file("old.dsk")), (Bytes{1, 2, 3}));
    EXPECT_FALSE(file_exists(dir.file("new.rom"))) << "the ROM that fitted is not written either";
    const RunResult fits = run_program(PROGRAM_sc7rom, {"N.SC8", "N.SC8", "N.SC8", "--disk", "old.dsk", "--disk-size", "360"}, dir.path());
    EXPECT_EQ(fits.status, 0) << fits.output;
    const struct {
        std::vector<std::string> args;
        const char* says;
    } wrong[] = {
        {{"N.SC8", "N.SC8", "--seconds", "0", "-o", "x.rom"}, "--seconds: '0' is not a whole number from 1 to 255"},
        {{"N.SC8", "N.SC8", "--seconds", "256", "-o", "x.rom"}, "--seconds: '256' is not a whole number from 1 to 255"},
        {{"N.SC8", "--seconds"}, "--seconds needs a number of seconds"},
        {{"N.SC8", "--disk", "x.dsk", "--disk-size", "1440"}, "--disk-size: '1440' is not 720 or 360"},
        {{"N.SC8", "NONE.SC8", "-o", "x.rom"}, "NONE.SC8: no such folder or file"},
        {{"N.SC8", "T.SC2", "-o", "x.rom", "--disk", "x.dsk"}, "T.SC2: SCREEN 2 goes on a cartridge or disk of its own"},
    };
    for (const auto& w : wrong) {
        const RunResult run = run_program(PROGRAM_sc7rom, w.args, dir.path());
        EXPECT_EQ(run.status, 1) << w.says;
        EXPECT_NE(run.output.find(w.says), std::string::npos) << run.output;
        EXPECT_FALSE(file_exists(dir.file("x.rom")));
        EXPECT_FALSE(file_exists(dir.file("x.dsk")));
    }
}

#ifdef PROGRAM_sc7convert
// sc7convert --rom --disk of three photos (SCREEN 5): one slideshow of them
// all, SLIDES.ROM showing each as its STEM.PNG says the MSX shows it, on every
// line, and SLIDES.DSK holding the show's files; the pictures get no ROM or
// disk of their own. --seconds without a show is refused.
TEST(SlideshowFromSc7convert, ThePicturesMakeOneShow) {
    ScratchDir dir;
    std::vector<std::string> args = {"--screen", "5", "--rom", "--disk", "-o", "out"};
    for (const char* name : {"one", "two", "three"}) {
        ASSERT_TRUE(write_picture_bmp(dir.file(std::string(name) + ".bmp"), PictureKind::Photo,
                                      static_cast<uint32_t>(name[1]), 320, 240).ok());
        args.push_back(std::string(name) + ".bmp");
    }
    const RunResult run = run_program(PROGRAM_sc7convert, args, dir.path());
    ASSERT_EQ(run.status, 0) << run.output;
    EXPECT_NE(run.output.find("out/SLIDES.ROM: a slideshow of 3 pictures"), std::string::npos) << run.output;
    EXPECT_FALSE(file_exists(dir.file("out/ONE.ROM")));
    EXPECT_FALSE(file_exists(dir.file("out/ONE.DSK")));
    const RunResult listing = mtools(dir, {"mdir", "-b", "-i", "out/SLIDES.DSK", "::"});
    EXPECT_EQ(listing.output, "::/AUTOEXEC.BAS\n::/SLIDES.BIN\n::/VIEW.COM\n::/ONE.SLD\n::/TWO.SLD\n::/THREE.SLD\n");
    const ScreenMode& mode = *find_screen_mode(5, false);
    std::vector<std::vector<MsxColour>> shown;
    for (const char* stem : {"ONE", "TWO", "THREE"}) {
        Screenshot view;
        ASSERT_TRUE(read_png_file(dir.file(std::string("out/") + stem + ".PNG"), view)) << stem;
        ASSERT_EQ(view.rgb.size(), 3u * 256 * 212) << stem;
        std::vector<MsxColour> levels;
        for (size_t i = 0; i + 2 < view.rgb.size(); i += 3) {
            MsxColour colour;
            uint8_t* channels[3] = {&colour.red, &colour.green, &colour.blue};
            for (size_t k = 0; k < 3; ++k)
                while (*channels[k] < 7 && shown_level(*channels[k]) != view.rgb[i + k]) ++*channels[k];
            levels.push_back(colour);
        }
        shown.push_back(levels);
    }
    const SlideshowRun show = run_slideshow(dir.path(), "C-BIOS_MSX2_JP", dir.file("out/SLIDES.ROM"), viewer_sym::show_prepared,
                                            {SPACE_KEY, SPACE_KEY, BS_KEY, ESC_KEY});
    ASSERT_EQ(show.shots.size(), 4u) << show.log;
    const size_t order[] = {0, 1, 2, 1};
    for (size_t step = 0; step < 4; ++step) {
        const Comparison comparison = compare_with_picture(show.shots[step], mode.width, mode.height, shown[order[step]]);
        EXPECT_EQ(comparison.mismatches, 0) << "step " << step << ": first " << comparison.first;
    }
    EXPECT_TRUE(show.returned) << show.after_last_key;
    const RunResult alone = run_program(PROGRAM_sc7convert, {"--seconds", "5", "--rom", "one.bmp", "-o", "out"}, dir.path());
    EXPECT_EQ(alone.status, 1);
    EXPECT_NE(alone.output.find("--seconds is for a slideshow"), std::string::npos) << alone.output;
}
#endif

}  // namespace
