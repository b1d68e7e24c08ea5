// Hand-made BLOAD files for decoder tests: right headers and lengths, data all zero,
// with setters for single pixels, full palettes and change entries.
#pragma once

#include <array>
#include <algorithm>
#include <cstdint>
#include <span>
#include <vector>

#include "common/screen_mode.h"
#include "tools/msxdecode.h"

struct HandMade {
    MsxGeometry geometry;
    MsxFiles files;
};

using Palette16 = std::array<MsxColour, 16>;

inline void put_header(MsxBytes& file, std::array<uint8_t, 7> header) {
    for (size_t i = 0; i < header.size(); ++i) file[i] = header[i];
}

// Palette data of one field line: none for its first, 32 bytes where the line number
// modulo 512 is 2 or 3, else 6.
inline size_t handmade_record_size(int32_t line) {
    if (line < 2) return 0;
    return line % 512 == 2 || line % 512 == 3 ? 32 : 6;
}

inline HandMade blank_msx_files(int32_t width, int32_t height) {
    HandMade made{{width, height}, {}};
    const int32_t lines = height / 2;
    for (int field = 0; field < 2; ++field) {
        made.files.page[field].assign(7 + static_cast<size_t>(lines) * static_cast<size_t>(width / 2), 0);
        put_header(made.files.page[field], {0xFE, 0x00, 0x00, 0x01, 0xD4, 0x00, 0x00});
        size_t table = 7;
        for (int32_t i = 1; i < lines; ++i) table += handmade_record_size(2 * i + field);
        made.files.table[field].assign(table, 0);
    }
    put_header(made.files.table[0], {0xFE, 0x00, 0xA0, 0x00, 0xA8, 0x00, 0x00});
    put_header(made.files.table[1], {0xFE, 0x00, 0xA8, 0x00, 0xB0, 0x00, 0x00});
    return made;
}

// Where picture line `line`'s palette data start in its field's table.
inline size_t record_offset(int32_t line) {
    size_t offset = 7;
    for (int32_t earlier = 2 + (line & 1); earlier < line; earlier += 2) offset += handmade_record_size(earlier);
    return offset;
}

inline void set_pixel_register(HandMade& made, int32_t line, int32_t x, uint8_t reg) {
    MsxBytes& page = made.files.page[line & 1];
    uint8_t& byte = page.at(7 + static_cast<size_t>(line / 2) * static_cast<size_t>(made.geometry.width / 2) +
                            static_cast<size_t>(x / 2));
    byte = x % 2 == 0 ? static_cast<uint8_t>((byte & 0x0F) | reg << 4) : static_cast<uint8_t>((byte & 0xF0) | reg);
}

inline void fill_line_register(HandMade& made, int32_t line, uint8_t reg) {
    for (int32_t x = 0; x < made.geometry.width / 2 * 2; ++x) set_pixel_register(made, line, x, reg);
}

inline uint8_t red_blue_byte(MsxColour c) { return static_cast<uint8_t>(c.red * 16 + c.blue); }

inline void set_full_palette(HandMade& made, int32_t line, const Palette16& palette) {
    MsxBytes& table = made.files.table[line & 1];
    const size_t at = record_offset(line);
    for (size_t r = 0; r < 16; ++r) {
        table.at(at + 2 * r) = red_blue_byte(palette[r]);
        table.at(at + 2 * r + 1) = palette[r].green;
    }
}

inline void set_change(HandMade& made, int32_t line, int entry, uint8_t reg, MsxColour colour) {
    MsxBytes& table = made.files.table[line & 1];
    const size_t at = record_offset(line) + 3 * static_cast<size_t>(entry);
    table.at(at) = reg;
    table.at(at + 1) = red_blue_byte(colour);
    table.at(at + 2) = colour.green;
}

// Sixteen different colours: register r gets red r/2, green r%8, blue 7-r/2.
inline Palette16 distinct_palette() {
    Palette16 palette;
    for (uint8_t r = 0; r < 16; ++r)
        palette[r] = {static_cast<uint8_t>(r / 2), static_cast<uint8_t>(r % 8), static_cast<uint8_t>(7 - r / 2)};
    return palette;
}

inline MsxColour pixel_at(const MsxPicture& picture, int32_t line, int32_t x) {
    return picture.pixels.at(static_cast<size_t>(line) * static_cast<size_t>(picture.width) + static_cast<size_t>(x));
}

// --- files of any screen mode, made through the record and the table encoder ---

// A mode's files: every pixel register 0 (or colour byte 0), the palette at BASIC's
// address and each table's full palette `palette`, each further line's changes
// setting registers 0 and 1 to the colours they already hold.
struct ModeFiles {
    const ScreenMode* mode;
    MsxFiles files;
    Palette16 palette;
};

inline ModeFiles blank_mode_files(const ScreenMode& mode, const Palette16& palette) {
    ModeFiles made{&mode, {}, palette};
    const int32_t lines = lines_in_page(mode);
    for (int k = 0; k < mode.pages; ++k) {
        MsxBytes& page = made.files.page[k];
        const BloadHeader header = page_file_header(mode);
        page.assign(static_cast<size_t>(page_file_size(mode)), 0);
        put_header(page, header);
        if (mode.registers == 0) continue;
        const FullPaletteRecord full = full_palette_record(palette);
        if (mode.basic_palette != 0 && !(mode.screen == 7 && mode.interlaced))
            std::copy(full.begin(), full.end(), page.begin() + BLOAD_HEADER_SIZE + mode.basic_palette);
        const std::vector<MsxPalette> palettes(static_cast<size_t>(lines), palette);
        const std::array<PaletteChange, CHANGES_PER_RECORD> same{{{0, palette[0]}, {1, palette[1]}}};
        const std::vector<std::array<PaletteChange, CHANGES_PER_RECORD>> changes(static_cast<size_t>(lines), same);
        made.files.table[k] = encode_table(k, palettes, changes);
    }
    return made;
}

// The page and page line that picture line `y` of the mode comes from.
inline std::span<uint8_t> mode_page_line(ModeFiles& made, int32_t y) {
    const ScreenMode& mode = *made.mode;
    const int page = mode.pages == 2 ? y % 2 : 0;
    const int32_t line = mode.pages == 2 ? y / 2 : y;
    return std::span(made.files.page[page])
        .subspan(BLOAD_HEADER_SIZE + static_cast<size_t>(line) * static_cast<size_t>(line_bytes(mode)),
                 static_cast<size_t>(line_bytes(mode)));
}

// The change record before page line `line` (>= 2) of page `page`.
inline std::span<uint8_t> mode_change_record(ModeFiles& made, int page, int32_t line) {
    return std::span(made.files.table[page])
        .subspan(BLOAD_HEADER_SIZE + FULL_PALETTE_SIZE + static_cast<size_t>(line - 2) * CHANGE_RECORD_SIZE, CHANGE_RECORD_SIZE);
}
