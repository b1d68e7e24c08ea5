// The test pictures: made by the picture generator, resized by rescale to
// 512 x 424, then reduc1 and reduc2.
#include "pictures.h"

#include "common/yjk.h"

#include <array>
#include <vector>

#include "common/yae_line.h"
#include "support/crafted_lines.h"
#include "support/fixture.h"
#include "tools/msxdecode.h"
#include "tools/picture.h"

namespace {

constexpr int32_t WIDTH = 512, HEIGHT = 424;

bool write_dark(const std::string& path) {
    const Bytes crafted = fifteen_register_line();
    Bytes pixels;
    Bytes row(3 * WIDTH);
    for (int32_t line = 0; line < HEIGHT; ++line) {
        picture_row(PictureKind::Dark, 21, WIDTH, HEIGHT, line, row);
        const Bytes& source = line < 4 ? crafted : row;
        pixels.insert(pixels.end(), source.begin(), source.end());
    }
    write_file(path, make_bmp(WIDTH, HEIGHT, pixels));
    return true;
}

// The program's output goes into *why only on failure, so a caller that chains steps keeps the
// report of the one that failed.
bool step(const RunResult& run, const char* name, std::string* why) {
    if (run.status == 0) return true;
    *why = std::string(name) + " failed (" + std::to_string(run.status) + "): " + run.output;
    return false;
}

}  // namespace

// The programs run with dir as their working directory, so the bare file names here mean files in
// dir and their results stay there for the caller to read. On failure *why is set, so it must not
// be null.
bool convert_picture(const std::string& dir, TestPicture picture, std::string* why) {
    const std::string source = dir + "/source.bmp";
    bool made = false;
    if (picture == TestPicture::Photo || picture == TestPicture::PhotoByQuality) made = write_picture_bmp(source, PictureKind::Photo, 1, 640, 480).ok();
    if (picture == TestPicture::Busy) made = write_picture_bmp(source, PictureKind::Noise, 2, 640, 480).ok();
    if (picture == TestPicture::Dark) made = write_dark(source);
    if (!made) {
        *why = "cannot write " + source;
        return false;
    }
    // 424 and 512 are HEIGHT and WIDTH; the dark picture already has this size but takes the same
    // path. picture.bmp is the input of the next program.
    if (!step(run_program(PROGRAM_rescale, {}, dir, std::string("source.bmp\npicture.bmp\n3\n424\n512\n")), "rescale", why))
        return false;
    if (picture == TestPicture::PhotoByQuality) return step(run_program(PROGRAM_sc7quality, {"picture.bmp"}, dir), "sc7quality", why);
    // The order matters: reduc2 reads out512.bmp, and && keeps it from running after a failed
    // reduc1.
    return step(run_program(PROGRAM_reduc1, {"picture.bmp"}, dir), "reduc1", why) &&
           step(run_program(PROGRAM_reduc2, {"out512.bmp"}, dir), "reduc2", why);
}

int page_register(const Bytes& page, int line, int x) {
    const auto byte = static_cast<uint8_t>(page.at(7 + static_cast<size_t>(line) * 256 + static_cast<size_t>(x / 2)));
    return x % 2 == 0 ? byte >> 4 : byte & 15;
}

namespace {

// Register 0 holds this colour on every line of a palette page and is never among the changes, so
// the border stays one colour.
constexpr MsxColour BACKGROUND{1, 3, 6};

// The two registers (1 .. registers - 1) that field line i leaves for the next line's changes.
std::array<uint8_t, 2> left_free(int registers, int32_t i) {
    const int others = registers - 1;
    const int a = static_cast<int>((2 * i) % others), b = static_cast<int>((2 * i + 1) % others);
    return {static_cast<uint8_t>(1 + a), static_cast<uint8_t>(1 + (b == a ? (a + 1) % others : b))};
}

// A register's colour as it drifts down the picture.
MsxColour drifting(int reg, int32_t i, int seed) {
    // The & 7 keeps each level in 0 to 7. With 16 registers a register gets its next change 7 or 8
    // lines later, and t / 7 has then moved on, so the new colour differs from the old one.
    const int t = static_cast<int>(i) + 5 * seed;
    return {static_cast<uint8_t>((reg * 3 + t / 7) & 7), static_cast<uint8_t>((reg * 5 + t / 5 + 2) & 7),
            static_cast<uint8_t>((reg + t / 3) & 7)};
}

// Register of pixel x on field line i: soft bands among the registers the line may use.
uint8_t band_register(const ScreenMode& mode, int32_t i, int32_t x, int seed) {
    // Pixels of line i must avoid both registers from left_free, because palette_page changes them
    // before line i + 1.
    const auto free = left_free(mode.registers, i);
    std::vector<uint8_t> usable;
    // Register 0 may appear only in every 61st column. With 16 registers that leaves 13 usable
    // ones, or 14 in those columns.
    for (int r = 0; r < mode.registers; ++r)
        if (r != free[0] && r != free[1] && (r != 0 || x % 61 == 0)) usable.push_back(static_cast<uint8_t>(r));
    const int32_t band = (x * 24 / mode.width + (x * 7 + i * 3) / 97 + i / 9 + seed) % static_cast<int32_t>(usable.size());
    return usable[static_cast<size_t>(band)];
}

// A SCREEN 10/11 line: runs whose J, K drift across and down, Y along the run,
// and a palette pixel among them now and then; its colours as common/yae_line shows them.
void yae_line(const ScreenMode& mode, int field, int32_t i, int seed, const MsxPalette& palette, std::span<uint8_t> line,
              HandMadePicture& picture) {
    for (int32_t x0 = 0; x0 + 4 <= mode.width; x0 += 4) {
        // Both stay in -32 to 31 and are shared by the four pixels. For x0 = 4, i = 2, seed = 1: J
        // = 12 - 32 = -20 and K = 28 - 32 = -4.
        const int j = (x0 / 4 * 5 + i * 3 + seed) % 64 - 32, k = (x0 / 4 * 11 + i * 7 + 3 * seed) % 64 - 32;
        for (int n = 0; n < 4; ++n) {
            const int32_t x = x0 + n;
            // True for one column in five, where x and i have the same remainder by 5, so the
            // palette pixels move one column right on each line.
            const bool palette_pixel = (x * 7 + i * 3) % 5 == 0;
            // Y is kept even because its lowest bit is the one that marks a palette pixel.
            line[static_cast<size_t>(x)] = palette_pixel ? yae_palette_byte(n, band_register(mode, i, x, seed), j, k)
                                                         : yae_yjk_byte(n, 2 * ((x + 2 * i + seed) % 16), j, k);
        }
    }
    const int32_t y = i * mode.pages + field;
    const auto width = static_cast<size_t>(mode.width);
    // Runs after the whole line is written, since a pixel's colour needs J and K from all four
    // bytes of its run.
    yae_shown_line(line.first(width), palette, std::span(picture.shown_rgb).subspan(3 * width * static_cast<size_t>(y), 3 * width));
}

// First works out the palette in force on each line, then draws the lines with it, and last
// encodes the same palettes and changes as the table, so the expected picture and the files agree.
void palette_page(const ScreenMode& mode, int field, int seed, HandMadePicture& picture) {
    const int32_t lines = lines_in_page(mode);
    const auto bytes = static_cast<size_t>(line_bytes(mode));
    std::vector<MsxPalette> palettes(static_cast<size_t>(lines));
    std::vector<std::array<PaletteChange, CHANGES_PER_RECORD>> changes(static_cast<size_t>(lines));
    MsxPalette palette;
    // The colours use seed + field but the bands use seed alone, so two fields have the same
    // register pattern in different colours.
    for (int r = 0; r < MSX_REGISTER_COUNT; ++r) palette[static_cast<size_t>(r)] = r == 0 ? BACKGROUND : drifting(r, 1, seed + field);
    palettes[1] = palette;
    for (int32_t i = 2; i < lines; ++i) {
        // Changes before line i touch only registers that line i - 1 does not show, so they cannot
        // disturb the line above.
        const auto free = left_free(mode.registers, i - 1);
        for (size_t k = 0; k < 2; ++k) {
            changes[static_cast<size_t>(i)][k] = {free[k], drifting(free[k], i, seed + field)};
            palette[free[k]] = changes[static_cast<size_t>(i)][k].colour;
        }
        palettes[static_cast<size_t>(i)] = palette;
    }
    // Line 0 has its own colours in the registers that line 1 leaves free.
    palettes[0] = palettes[1];
    for (uint8_t r : left_free(mode.registers, 1)) palettes[0][r] = drifting(r + 7, 0, seed);
    MsxBytes& page = picture.files.page[field];
    for (int32_t i = 0; i < lines; ++i) {
        const std::span<uint8_t> line(page.data() + BLOAD_HEADER_SIZE + static_cast<size_t>(i) * bytes, bytes);
        if (yae_screen(mode)) {
            yae_line(mode, field, i, seed, palettes[static_cast<size_t>(i)], line, picture);
            continue;
        }
        for (int32_t x = 0; x < mode.width; ++x) {
            const uint8_t reg = band_register(mode, i, x, seed);
            put_pixel_value(mode, line, x, reg);
            const int32_t y = i * mode.pages + field;
            picture.shown[static_cast<size_t>(y) * static_cast<size_t>(mode.width) + static_cast<size_t>(x)] =
                palettes[static_cast<size_t>(i)][reg];
        }
    }
    // Modes are told apart by address, so mode must be a reference into the shared table, not a
    // copy. The default screen's page ends with its picture and has no place for this palette.
    if (&mode != &default_screen_mode()) {
        const FullPaletteRecord first = full_palette_record(palettes[0]);
        std::copy(first.begin(), first.end(), page.begin() + BLOAD_HEADER_SIZE + mode.basic_palette);
    }
    picture.files.table[field] = encode_table(field, palettes, changes);
}

// SCREEN 8: green down the picture, red across, the four blues in turn.
void fixed_page(const ScreenMode& mode, int field, int seed, HandMadePicture& picture) {
    const auto bytes = static_cast<size_t>(line_bytes(mode));
    for (int32_t i = 0; i < lines_in_page(mode); ++i) {
        const std::span<uint8_t> line(picture.files.page[field].data() + BLOAD_HEADER_SIZE + static_cast<size_t>(i) * bytes, bytes);
        for (int32_t x = 0; x < mode.width; ++x) {
            // Green is in bits 5 to 7, red in 2 to 4, blue in 0 and 1. For seed 0, field 0, i =
            // 106, x = 100: green 4, red 3, blue 86 & 3 = 2, so the byte is 8Eh. Blue repeats
            // every 12 columns, so each 32-column red band holds all four.
            const auto byte = static_cast<uint8_t>(((i + 3 * seed) * 8 / 212 & 7) << 5 | ((x / 32 + field) & 7) << 2 |
                                                   ((x / 3 + i / 2) & 3));
            put_pixel_value(mode, line, x, byte);
            const int32_t y = i * mode.pages + field;
            picture.shown[static_cast<size_t>(y) * static_cast<size_t>(mode.width) + static_cast<size_t>(x)] = fixed_colour(byte);
        }
    }
}

// SCREEN 12: run r of the page (line by line) takes chroma pair r mod 4096, K
// fastest; the Y of its four pixels drift apart so that every Y meets every pair.
void yjk_page(const ScreenMode& mode, int field, int seed, HandMadePicture& picture) {
    const auto bytes = static_cast<size_t>(line_bytes(mode));
    const int32_t runs = mode.width / YJK_RUN;
    for (int32_t i = 0; i < lines_in_page(mode); ++i) {
        const std::span<uint8_t> line(picture.files.page[field].data() + BLOAD_HEADER_SIZE + static_cast<size_t>(i) * bytes, bytes);
        for (int32_t r = 0; r < runs; ++r) {
            const int32_t pair = (i * runs + r + 1000 * field) % 4096;
            YjkRun run{{}, static_cast<int8_t>(pair / 64 - 32), static_cast<int8_t>(pair % 64 - 32)};
            for (int n = 0; n < YJK_RUN; ++n)
                run.y[static_cast<size_t>(n)] = static_cast<uint8_t>((i * 5 + r * 3 + n * 11 + seed) % 32);
            const auto run_bytes = yjk_run_bytes(run);
            std::copy(run_bytes.begin(), run_bytes.end(), line.begin() + YJK_RUN * r);
        }
        const int32_t y = i * mode.pages + field;
        yjk_shown_line(line, std::span<uint8_t>(picture.shown_rgb).subspan(3 * static_cast<size_t>(y) * static_cast<size_t>(mode.width),
                                                                            3 * static_cast<size_t>(mode.width)));
    }
}

}  // namespace

HandMadePicture hand_made_picture(const ScreenMode& mode, int seed) {
    HandMadePicture picture;
    // Only one of the two expected pictures is filled: RGB values as shown for the YJK screens,
    // colour levels for the others.
    if (yjk_screen(mode))
        picture.shown_rgb.assign(3 * static_cast<size_t>(mode.width) * static_cast<size_t>(mode.height), 0);
    else
        picture.shown.assign(static_cast<size_t>(mode.width) * static_cast<size_t>(mode.height), MsxColour{});
    const BloadHeader header = page_file_header(mode);
    // page_file_end is the last offset included, hence the + 1. The longer page leaves room for
    // the palette that palette_page stores behind the picture.
    const size_t length = &mode == &default_screen_mode() ? static_cast<size_t>(page_picture_bytes(mode))
                                                          : size_t{mode.page_file_end} + 1;
    for (int field = 0; field < mode.pages; ++field) {
        MsxBytes& page = picture.files.page[field];
        page.assign(BLOAD_HEADER_SIZE + length, 0);
        std::copy(header.begin(), header.end(), page.begin());
        // The order of the tests matters: SCREEN 10 and 11 are YJK screens too but have registers
        // and need palette_page, while SCREEN 12 has none and must be caught before fixed_page.
        if (yjk_screen(mode) && !yae_screen(mode)) yjk_page(mode, field, seed, picture);
        else if (mode.registers == 0) fixed_page(mode, field, seed, picture);
        else palette_page(mode, field, seed, picture);
    }
    picture.fixed_border = 0x6E;  // green 3, red 3, blue 2
    // SCREEN 12's border is palette register 0: the same levels as SCREEN 8's byte.
    picture.border = mode.registers == 0 ? fixed_colour(picture.fixed_border) : BACKGROUND;
    return picture;
}

// Returns the name of the first page's file without dir, ready as an argument for a program that
// runs in dir.
std::string write_hand_made(const std::string& dir, const std::string& stem, const ScreenMode& mode,
                            const HandMadePicture& picture) {
    for (int field = 0; field < mode.pages; ++field) {
        write_file(dir + "/" + stem + "." + std::string(mode.page_extension[field]), picture.files.page[field]);
        if (mode.registers != 0)
            write_file(dir + "/" + stem + "." + std::string(mode.table_extension[field]), picture.files.table[field]);
    }
    if (&mode == &default_screen_mode())
        write_file(dir + "/" + stem + ".BMP", msx_picture_bmp(MsxPicture{mode.width, mode.height, picture.shown, {}}, LevelScale::Times32));
    return stem + "." + std::string(mode.page_extension[0]);
}
