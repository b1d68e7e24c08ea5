// Whether a picture's pages, tables and preview are one picture's files. The
// tables are replayed line by line as the machine loads them (msx_format.h): a
// change written while the line before is drawn must not touch a register that
// line shows, which no converter does; the preview must show what the pages and
// tables show on every line that the tables alone decide.
#include <array>
#include <cstdint>

#include "common/tile_screen.h"
#include "sc7rom/sc7rom.h"
#include "tools/msxdecode.h"

namespace {

// The registers one line of a page shows, a bit each. The lengths have been
// checked, so the line lies inside the page.
uint16_t registers_shown(const ScreenMode& mode, const MsxBytes& page, int32_t field_line) {
    uint16_t shown = 0;
    if (tile_screen(mode)) {
        const std::span<const uint8_t> vram = std::span(page).subspan(BLOAD_HEADER_SIZE);
        for (int32_t x = 0; x < mode.width; ++x) shown = static_cast<uint16_t>(shown | 1u << tile_pixel_value(mode, vram, x, field_line));
        return shown;
    }
    const auto bytes = static_cast<size_t>(line_bytes(mode));
    const size_t start = BLOAD_HEADER_SIZE + static_cast<size_t>(field_line) * bytes;
    const std::span<const uint8_t> line(page.data() + start, bytes);
    for (int32_t x = 0; x < mode.width; ++x)
        if (const int reg = pixel_register(mode, pixel_value(mode, line, x)); reg >= 0) shown = static_cast<uint16_t>(shown | 1u << reg);
    return shown;
}

MsxPalette full_palette_at(const MsxBytes& table, size_t position) {
    MsxPalette palette;
    for (size_t r = 0; r < palette.size(); ++r)
        palette[r] = palette_entry_colour(table[position + 2 * r], table[position + 2 * r + 1]);
    return palette;
}

// The lengths have been checked, so every record lies inside the table. Outside
// today's files, register 0 is the border and must keep its colour on every line.
std::optional<std::string> table_problem(const Picture& picture, int field) {
    const ScreenMode& mode = *picture.mode;
    const bool fixed_border = &mode != &default_screen_mode();
    const MsxBytes& table = picture.files.table[field];
    const MsxBytes& page = picture.files.page[field];
    MsxPalette registers = full_palette_at(table, BLOAD_HEADER_SIZE);
    size_t position = BLOAD_HEADER_SIZE;
    int32_t wrong = 0;
    std::string first;
    for (int32_t i = 1; i < lines_in_page(mode); ++i) {
        const int32_t line = 2 * i + field;
        const auto size = static_cast<size_t>(table_record_size(line));
        if (i >= 2 && size == FULL_PALETTE_SIZE) registers = full_palette_at(table, position);
        for (size_t entry = 0; i >= 2 && size == CHANGE_RECORD_SIZE && entry < size; entry += CHANGE_ENTRY_SIZE) {
            const int reg = table[position + entry] & 15;
            const MsxColour colour = palette_entry_colour(table[position + entry + 1], table[position + entry + 2]);
            const int32_t shown_line = mode.pages * i + field;  // the picture line, as numbered on the screen
            const bool changed = !(colour == registers[reg]);
            if (changed && fixed_border && reg == 0) {
                if (wrong++ == 0) first = "before line " + std::to_string(shown_line) + " it changes register 0, the border";
            } else if (changed && (registers_shown(mode, page, i - 1) >> reg & 1) && wrong++ == 0) {
                first = "before line " + std::to_string(shown_line) + " it changes register " + std::to_string(reg) +
                        ", which line " + std::to_string(shown_line - mode.pages) + " shows";
            }
            registers[reg] = colour;
        }
        position += size;
    }
    if (wrong == 0) return std::nullopt;
    return picture.names.table[field] + ": not the table of " + picture.names.page[field] + " (" + first +
           (wrong > 1 ? "; " + std::to_string(wrong - 1) + " more such changes" : "") + ")";
}

// Lines 0 and 1 show with palettes the tables do not hold; first_palettes.cpp checks them.
std::optional<std::string> preview_problem(const Picture& picture) {
    const MsxFileNames told{{picture.names.page[0], picture.names.page[1]},
                            {picture.names.table[0], picture.names.table[1]}};
    const MsxDecoding shown = decode_msx_files(picture.files, MsxGeometry{MSX_SCREEN_WIDTH, MSX_SCREEN_HEIGHT}, told);
    if (!shown.problems.empty()) return std::nullopt;  // read_picture has reported them
    int32_t wrong_lines = 0;
    std::string first;
    for (int32_t y = 2; y < MSX_SCREEN_HEIGHT; ++y) {
        for (int32_t x = 0; x < MSX_SCREEN_WIDTH; ++x) {
            const MsxColour machine = shown.picture.pixels[static_cast<size_t>(y) * MSX_SCREEN_WIDTH + static_cast<size_t>(x)];
            const auto preview = bmp_pixel_levels(*picture.preview, x, y);
            if (preview && *preview == machine) continue;
            if (wrong_lines++ == 0)
                first = preview ? "line " + std::to_string(y) + " differs at pixel " + std::to_string(x)
                                : "pixel " + std::to_string(x) + " of line " + std::to_string(y) + " is no level x 32";
            break;
        }
    }
    if (wrong_lines == 0) return std::nullopt;
    return picture.names.preview + ": not the preview of " + picture.names.page[0] + ", " + picture.names.page[1] +
           " and their tables (" + first + (wrong_lines > 1 ? "; " + std::to_string(wrong_lines) + " lines in all" : "") + ")";
}

}  // namespace

std::vector<std::string> files_that_do_not_belong(const Picture& picture) {
    std::vector<std::string> problems;
    for (int field = 0; picture.mode->registers != 0 && field < picture.mode->pages; ++field)
        if (auto problem = table_problem(picture, field)) problems.push_back(*problem);
    // Only today's preview is compared here; the viewer of another screen needs none.
    if (problems.empty() && picture.preview && picture.mode == &default_screen_mode())
        if (auto problem = preview_problem(picture)) problems.push_back(*problem);
    return problems;
}
