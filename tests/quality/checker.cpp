// The checker of checker.h. Rules: the full palette of a page's line 1 is loaded
// before its line 0; before each further line two 3-byte entries follow, each
// either a register set to its own colour or a change to a register that pixels
// can name and that no pixel of the page's line before uses; register 0, the
// border, holds the backdrop colour from the full palette on and is never
// changed. A page file is its BLOAD header, the lines, and where BASIC keeps the
// palette zeros up to it and there the full palette; SCREEN 8's bytes GGGRRRBB
// show blue 0..3 at levels 0, 2, 4, 7. SCREEN 12's runs of four bytes hold each
// pixel's Y in bits 7..3 and K (bytes 0, 1) and J (bytes 2, 3) in their low three
// bits, the low three first, as six-bit two's complement; the V9958 shows
// R = Y + J, G = Y + K, B = (5Y - 2J - K + 2) / 4 truncated, each clamped to
// 0..31, at level x 255 / 31. A tile screen's page is VRAM 0000-37FF,
// each pixel read through the name, pattern and colour tables; its sprite list
// ends at once, SCREEN 4 keeps the full palette at 1B80h, SCREEN 2's pixels are
// never the transparent colour 0.
// SCREEN 10/11 (the record's YAE bit) read their runs
// on their own: a byte with bit 3 set shows register byte >> 4 (its levels
// widened to 5 bits, as the V9958 shows a palette beside YJK), and only such a
// byte uses a register; else it is a YJK pixel of Y = byte >> 3 with its run's
// J, K, as on SCREEN 12.
#include "checker.h"

#include <algorithm>
#include <array>
#include <cstdint>
#include <cstdlib>

namespace {

using Registers = std::array<MsxColour, 16>;

// What the files of a picture are, as the checker reads them.
struct Layout {
    int width = 0;
    int lines = 0;       // a page's
    int pages = 2;
    int bits = 4;        // a pixel's
    int registers = 16;  // 0: SCREEN 8's fixed colours (or YJK)
    bool yjk = false;
    uint16_t page_end = 0xD401;
    size_t page_data = 0;     // bytes after the page's header
    size_t palette_at = 0;    // BASIC's palette in the page, 0 for none
    // Tile screens (SCREEN 2 and 4): where the tables are; `tms`: SCREEN 2's fixed colours.
    bool tiles = false, tms = false;
    size_t patterns = 0, names = 0, colours = 0, sprites = 0;
    uint8_t sprite_end = 0;
    bool yae = false;         // SCREEN 10/11's bytes
};

// The TMS9918's colours as openMSX shows them (its VDP.cc: the data book's
// voltages to RGB at saturation 54 %), and their nearest MSX2 levels.
constexpr uint8_t TMS[16][3] = {{0, 4, 0},      {0, 4, 0},       {52, 192, 64},   {107, 214, 116}, {83, 88, 221},  {122, 122, 237},
                                {184, 97, 72},  {90, 226, 234},  {218, 104, 81},  {254, 139, 116}, {200, 200, 84}, {218, 213, 126},
                                {48, 169, 56},  {180, 104, 175}, {198, 208, 197}, {249, 255, 248}};

uint8_t nearest_level(uint8_t v) {
    int best = 0;
    for (int level = 1; level < 8; ++level)
        if (std::abs(level * 255 * 2 + 7 - 14 * v) < std::abs(best * 255 * 2 + 7 - 14 * v)) best = level;
    return static_cast<uint8_t>(best);
}

// A register's level as the V9958 shows it: widened to 5 bits, then x 255 / 31.
uint8_t shown_of(MsxColour colour, int channel) {
    const int level = channel == 0 ? colour.red : channel == 1 ? colour.green : colour.blue;
    return static_cast<uint8_t>((level * 4 + level / 2) * 255 / 31);
}

// One run of four SCREEN 10/11 bytes as shown, 3 bytes a pixel.
void show_run(const uint8_t* bytes, const Registers& registers, uint8_t* rgb) {
    const auto six = [](int low, int high) {
        const int v = (low & 7) | (high & 7) << 3;
        return v >= 32 ? v - 64 : v;
    };
    const int k = six(bytes[0], bytes[1]), j = six(bytes[2], bytes[3]);
    for (int n = 0; n < 4; ++n) {
        uint8_t* out = rgb + 3 * n;
        if (bytes[n] & 8) {
            for (int c = 0; c < 3; ++c) out[c] = shown_of(registers[bytes[n] >> 4], c);
            continue;
        }
        const int y = bytes[n] >> 3;
        const int levels[3] = {y + j, y + k, (5 * y - 2 * j - k + 2) / 4};
        for (int c = 0; c < 3; ++c) out[c] = static_cast<uint8_t>(std::clamp(levels[c], 0, 31) * 255 / 31);
    }
}

MsxColour value_colour(uint8_t red_blue, uint8_t green) {
    return {static_cast<uint8_t>(red_blue >> 4), green, static_cast<uint8_t>(red_blue & 7)};
}

MsxColour fixed(uint8_t byte) {
    constexpr uint8_t BLUE[4] = {0, 2, 4, 7};
    return {static_cast<uint8_t>(byte >> 2 & 7), static_cast<uint8_t>(byte >> 5), BLUE[byte & 3]};
}

bool is_level_pair(uint8_t red_blue, uint8_t green) { return (red_blue & 0x88) == 0 && green < 8; }

bool has_header(const MsxBytes& file, uint16_t start, uint16_t end) {
    const uint8_t header[7] = {0xFE, static_cast<uint8_t>(start), static_cast<uint8_t>(start >> 8),
                               static_cast<uint8_t>(end), static_cast<uint8_t>(end >> 8), 0, 0};
    return file.size() >= 7 && std::equal(header, header + 7, file.begin());
}

struct PageReader {
    const Layout& layout;
    const MsxBytes& page;
    const MsxBytes& table;
    int field;
    MsxColour backdrop;
    std::vector<std::string>& faults;

    void fault(const std::string& text) { faults.push_back("page " + std::to_string(field) + ": " + text); }

    int pixel(int line, int x) const {
        if (layout.tiles) {
            const uint8_t name = page[7 + layout.names + static_cast<size_t>(line / 8 * 32 + x / 8)];
            const size_t offset = static_cast<size_t>(line / 64) * 0x800 + size_t{name} * 8 + static_cast<size_t>(line % 8);
            const uint8_t colours = page[7 + layout.colours + offset];
            return (page[7 + layout.patterns + offset] >> (7 - x % 8) & 1) ? colours >> 4 : colours & 15;
        }
        const int per_byte = 8 / layout.bits;
        const size_t line_start = 7 + static_cast<size_t>(line) * static_cast<size_t>(layout.width / per_byte);
        const uint8_t byte = page[line_start + static_cast<size_t>(x / per_byte)];
        const int shift = 8 - layout.bits * (x % per_byte + 1);
        return byte >> shift & ((1 << layout.bits) - 1);
    }

    bool line_uses(int line, int reg) const {
        for (int x = 0; x < layout.width; ++x)
            if (layout.yae ? (pixel(line, x) & 8) != 0 && pixel(line, x) >> 4 == reg : pixel(line, x) == reg) return true;
        return false;
    }

    void apply_entry(size_t at, int line, Registers& registers) {
        const uint8_t reg = table[at], red_blue = table[at + 1], green = table[at + 2];
        if (reg > 15 || !is_level_pair(red_blue, green)) {
            fault("line " + std::to_string(line) + ": entry at byte " + std::to_string(at) + " is not a register and levels");
            return;
        }
        const MsxColour colour = value_colour(red_blue, green);
        if (colour == registers[reg]) return;  // sets the register to its own colour: no change
        if (reg == 0) fault("line " + std::to_string(line) + ": the border's register 0 changes");
        if (reg >= layout.registers) fault("line " + std::to_string(line) + ": register " + std::to_string(reg) + " is no pixel's");
        if (line_uses(line - 1, reg))
            fault("line " + std::to_string(line) + ": register " + std::to_string(reg) + " changes while the line before uses it");
        registers[reg] = colour;
    }

    void show_yjk_line(int line, std::vector<uint8_t>& rgb) const {
        const size_t row = static_cast<size_t>(line * layout.pages + field) * static_cast<size_t>(layout.width);
        const size_t start = 7 + static_cast<size_t>(line) * static_cast<size_t>(layout.width);
        const auto six = [](int low, int high) {
            const int v = (low & 7) + 8 * (high & 7);
            return v < 32 ? v : v - 64;
        };
        const auto level = [](int v) { return static_cast<uint8_t>(std::min(std::max(v, 0), 31) * 255 / 31); };
        for (size_t x = 0; x + 4 <= static_cast<size_t>(layout.width); x += 4) {
            const uint8_t* run = page.data() + start + x;
            const int k = six(run[0], run[1]), j = six(run[2], run[3]);
            for (size_t n = 0; n < 4; ++n) {
                const int y = run[n] >> 3;
                uint8_t* out = rgb.data() + 3 * (row + x + n);
                out[0] = level(y + j);
                out[1] = level(y + k);
                out[2] = level((5 * y - 2 * j - k + 2) / 4);
            }
        }
    }

    void show_tms_line(int line, std::vector<MsxColour>& shown, std::vector<uint8_t>& shown_rgb) {
        const size_t row = static_cast<size_t>(line) * static_cast<size_t>(layout.width);
        for (int x = 0; x < layout.width; ++x) {
            const int value = pixel(line, x);
            if (value == 0) fault("line " + std::to_string(line) + ": pixel " + std::to_string(x) + " is transparent");
            const uint8_t* rgb = TMS[value];
            std::copy(rgb, rgb + 3, shown_rgb.begin() + static_cast<std::ptrdiff_t>(3 * (row + static_cast<size_t>(x))));
            shown[row + static_cast<size_t>(x)] = {nearest_level(rgb[0]), nearest_level(rgb[1]), nearest_level(rgb[2])};
        }
    }

    void show_line(int line, const Registers& registers, std::vector<MsxColour>& shown, std::vector<uint8_t>& rgb) const {
        const size_t row = static_cast<size_t>(line * layout.pages + field) * static_cast<size_t>(layout.width);
        for (int x = 0; layout.yae && x + 4 <= layout.width; x += 4) {
            const uint8_t run[4] = {static_cast<uint8_t>(pixel(line, x)), static_cast<uint8_t>(pixel(line, x + 1)),
                                    static_cast<uint8_t>(pixel(line, x + 2)), static_cast<uint8_t>(pixel(line, x + 3))};
            show_run(run, registers, rgb.data() + 3 * (row + static_cast<size_t>(x)));
        }
        for (int x = 0; !layout.yae && x < layout.width; ++x) {
            const int value = pixel(line, x);
            shown[row + static_cast<size_t>(x)] = layout.registers == 0 ? fixed(static_cast<uint8_t>(value)) : registers[value];
        }
    }

    // The page past its lines: zeros, then where BASIC keeps it, the full palette.
    void check_basic_palette() {
        if (layout.tiles) {
            if (page[7 + layout.sprites] != layout.sprite_end) fault("the sprite list does not end at once");
            if (layout.palette_at != 0 && !std::equal(table.begin() + 7, table.begin() + 7 + 32,
                                                      page.begin() + static_cast<std::ptrdiff_t>(7 + layout.palette_at)))
                fault("BASIC's palette in the page is not the full palette");
            return;
        }
        const size_t lines_end = 7 + static_cast<size_t>(layout.lines) * static_cast<size_t>(layout.width * layout.bits / 8);
        const size_t palette = layout.palette_at == 0 ? page.size() : 7 + layout.palette_at;
        for (size_t at = lines_end; at < palette; ++at)
            if (page[at] != 0) return fault("byte " + std::to_string(at) + " between the lines and the palette is not 0");
        if (layout.palette_at != 0 && !std::equal(page.begin() + static_cast<std::ptrdiff_t>(palette), page.end(),
                                                  table.begin() + 7, table.begin() + 7 + 32))
            fault("BASIC's palette in the page is not the full palette");
    }

    void read(std::vector<MsxColour>& shown, std::vector<uint8_t>& rgb) {
        if (layout.yjk && !layout.yae) {
            check_basic_palette();
            for (int line = 0; line < layout.lines; ++line) show_yjk_line(line, rgb);
            return;
        }
        Registers registers{};
        if (layout.tms) {
            check_basic_palette();
            rgb.assign(3 * shown.size(), 0);
            for (int line = 0; line < layout.lines; ++line) show_tms_line(line, shown, rgb);
            return;
        }
        if (layout.registers > 0) {
            check_basic_palette();
            for (int reg = 0; reg < 16; ++reg) {
                const size_t at = 7 + 2 * static_cast<size_t>(reg);
                if (!is_level_pair(table[at], table[at + 1])) fault("full palette register " + std::to_string(reg) + " is not levels");
                registers[reg] = value_colour(table[at], table[at + 1]);
            }
            if (!(registers[0] == backdrop)) fault("full palette register 0 is not the border's colour");
        }
        for (int line = 0; line < layout.lines; ++line) {
            if (line >= 2 && layout.registers > 0) {
                const size_t record = 7 + 32 + 6 * static_cast<size_t>(line - 2);
                apply_entry(record, line, registers);
                apply_entry(record + 3, line, registers);
            }
            show_line(line, registers, shown, rgb);
        }
    }
};

CheckedPicture check_layout(const Layout& layout, const MsxFiles& files, MsxColour backdrop) {
    CheckedPicture checked;
    const size_t pixels = static_cast<size_t>(layout.width) * static_cast<size_t>(layout.lines * layout.pages);
    if (layout.yjk)
        checked.shown_rgb.assign(3 * pixels, 0);
    else
        checked.shown.assign(pixels, MsxColour{});
    for (int field = 0; field < layout.pages; ++field) {
        const std::string name = "page " + std::to_string(field) + ": ";
        const MsxBytes& page = files.page[field];
        const MsxBytes& table = files.table[field];
        const size_t table_length = layout.registers == 0 ? 0 : 7 + 32 + 6 * static_cast<size_t>(layout.lines - 2);
        if (page.size() != 7 + layout.page_data || table.size() != table_length) {
            checked.faults.push_back(name + "page or table has the wrong length");
            continue;
        }
        const auto table_start = static_cast<uint16_t>(field == 0 ? 0xA000 : 0xA800);
        if (!has_header(page, 0, layout.page_end) ||
            (layout.registers > 0 && !has_header(table, table_start, static_cast<uint16_t>(table_start + 0x800))))
            checked.faults.push_back(name + "BLOAD header differs");
        PageReader{layout, page, table, field, backdrop, checked.faults}.read(checked.shown, checked.shown_rgb);
    }
    for (int field = layout.pages; field < 2; ++field)
        if (!files.page[field].empty() || !files.table[field].empty())
            checked.faults.push_back("page " + std::to_string(field) + ": a file for a page the mode has not");
    return checked;
}

}  // namespace

const uint8_t* checker_tms_colour(int code) { return TMS[code & 15]; }

CheckedPicture check_files(const MsxFiles& files, int width, int height, MsxColour backdrop) {
    Layout layout;
    layout.width = width;
    layout.lines = height / 2;
    layout.page_data = static_cast<size_t>(layout.lines) * static_cast<size_t>(width / 2);
    return check_layout(layout, files, backdrop);
}

CheckedPicture check_mode_files(const ScreenMode& mode, const MsxFiles& files, MsxColour backdrop) {
    Layout layout;
    layout.width = mode.width;
    layout.pages = mode.pages;
    layout.lines = mode.height / mode.pages;
    layout.bits = mode.bits_per_pixel;
    layout.registers = mode.registers;
    layout.yjk = (mode.r25 & 0x08) != 0;
    layout.page_end = mode.page_file_end;
    layout.yae = (mode.r25 & 0x10) != 0;
    const bool today = mode.screen == 7 && mode.interlaced;  // today's pages: the lines alone, no palette
    layout.page_data = today ? static_cast<size_t>(layout.lines) * static_cast<size_t>(mode.width / 2)
                             : static_cast<size_t>(mode.page_file_end) + 1;
    layout.palette_at = today || mode.registers == 0 ? 0 : mode.basic_palette;
    layout.tiles = tile_screen(mode);
    layout.tms = mode.tms_colours;
    layout.patterns = mode.pattern_table, layout.names = mode.name_table, layout.colours = mode.colour_table;
    layout.sprites = mode.sprite_table, layout.sprite_end = mode.sprite_end;
    if (layout.palette_at != 0 && !layout.tiles && layout.palette_at + 32 != layout.page_data)
        return {{"the mode's palette does not end its page file"}, {}, {}};
    return check_layout(layout, files, backdrop);
}
