// The palette each field's first line needs. The table's full palette belongs to
// the field's second line; the first line's own colours are taken from the
// preview, register by register, through the page row that says which register
// each pixel uses. Registers the second line uses keep the table's colour, so the
// second line shows as before.
#include <array>

#include "common/bmp.h"
#include "sc7rom/sc7rom.h"

namespace {

MsxPalette table_palette(const MsxBytes& table) {
    MsxPalette palette;
    for (size_t r = 0; r < palette.size(); ++r)
        palette[r] = palette_entry_colour(table[BLOAD_HEADER_SIZE + 2 * r], table[BLOAD_HEADER_SIZE + 2 * r + 1]);
    return palette;
}

int page_register(const MsxBytes& page, int32_t field_line, int32_t x) {
    const uint8_t byte = page[BLOAD_HEADER_SIZE + static_cast<size_t>(field_line) * page_bytes_per_line(MSX_SCREEN_WIDTH) +
                              static_cast<size_t>(x / 2)];
    return x % 2 == 0 ? byte >> 4 : byte & 15;
}

Status field_palette(const Picture& picture, int field, MsxPalette& palette) {
    const MsxBytes& page = picture.files.page[field];
    std::array<bool, MSX_REGISTER_COUNT> second_line_uses{};
    for (int32_t x = 0; x < MSX_SCREEN_WIDTH; ++x) second_line_uses[page_register(page, 1, x)] = true;
    std::array<std::optional<MsxColour>, MSX_REGISTER_COUNT> seen{};
    for (int32_t x = 0; x < MSX_SCREEN_WIDTH; ++x) {
        const int reg = page_register(page, 0, x);
        const auto colour = bmp_pixel_levels(*picture.preview, x, field);
        const std::string where = " at pixel " + std::to_string(x) + " of line " + std::to_string(field);
        if (!colour) return Failure{picture.names.preview, "not a 24-bit BMP with a pixel" + where};
        if (seen[reg] && !(*seen[reg] == *colour))
            return Failure{picture.names.preview, "does not belong to " + picture.names.page[field] + " (register " +
                                                      std::to_string(reg) + " shows two colours on line " + std::to_string(field) + ")"};
        seen[reg] = *colour;
        if (!second_line_uses[reg]) palette[reg] = *colour;
        // A register both lines show keeps the table's colour: the preview must show it too.
        else if (!(palette[reg] == *colour))
            return Failure{picture.names.preview, "does not belong to " + picture.names.page[field] + " (register " +
                                                      std::to_string(reg) + " shows another colour on line " +
                                                      std::to_string(field) + " than on line " + std::to_string(field + 2) + ")"};
    }
    return {};
}

// The palette a one-page or SCREEN 5 / 6 page file holds for BASIC: its first line's.
Status page_palettes(const Picture& picture, FirstPalettes& palettes) {
    const ScreenMode& mode = *picture.mode;
    for (int field = 0; field < mode.pages; ++field) {
        const MsxBytes& page = picture.files.page[field];
        const size_t at = BLOAD_HEADER_SIZE + size_t{mode.basic_palette};
        if (page.size() < at + FULL_PALETTE_SIZE)
            return Failure{picture.names.page[field],
                           std::to_string(page.size()) + " bytes, too few for the palette at " + std::to_string(mode.basic_palette)};
        for (size_t r = 0; r < palettes.field[field].size(); ++r)
            palettes.field[field][r] = palette_entry_colour(page[at + 2 * r], page[at + 2 * r + 1]);
    }
    return {};
}

}  // namespace

std::optional<MsxColour> bmp_pixel_levels(const MsxBytes& bmp, int32_t x, int32_t line) {
    if (bmp.size() < BMP_HEADER_SIZE) return std::nullopt;
    const BmpHeader header = bmp_parse_header(std::span<const uint8_t, BMP_HEADER_SIZE>(bmp.data(), BMP_HEADER_SIZE));
    const auto layout = bmp_layout(header);
    const BmpDimensions size = bmp_dimensions(header);
    if (header.signature != BMP_SIGNATURE || !layout) return std::nullopt;
    if (x < 0 || line < 0 || x >= size.width || line >= size.height) return std::nullopt;
    const auto at = static_cast<uint64_t>(bmp_row_offset(*layout, size, line)) + 3 * static_cast<uint64_t>(x);
    if (at + 3 > bmp.size()) return std::nullopt;
    const uint8_t* pixel = bmp.data() + static_cast<size_t>(at);  // within the file: fits size_t
    const uint8_t blue = pixel[0], green = pixel[1], red = pixel[2];
    if (blue % 32 != 0 || green % 32 != 0 || red % 32 != 0) return std::nullopt;
    return MsxColour{static_cast<uint8_t>(red / 32), static_cast<uint8_t>(green / 32), static_cast<uint8_t>(blue / 32)};
}

Status first_line_palettes(const Picture& picture, FirstPalettes& palettes) {
    if (picture.mode->registers == 0) return {};
    if (picture.mode != &default_screen_mode()) return page_palettes(picture, palettes);
    for (int field = 0; field < 2; ++field) palettes.field[field] = table_palette(picture.files.table[field]);
    if (!picture.preview) return {};
    const MsxBytes& preview = *picture.preview;
    if (preview.size() < BMP_HEADER_SIZE) return Failure{picture.names.preview, "not a BMP (" + std::to_string(preview.size()) + " bytes)"};
    const BmpHeader header = bmp_parse_header(std::span<const uint8_t, BMP_HEADER_SIZE>(preview.data(), BMP_HEADER_SIZE));
    const BmpDimensions size = bmp_dimensions(header);
    if (header.signature != BMP_SIGNATURE || size.width != MSX_SCREEN_WIDTH || size.height != MSX_SCREEN_HEIGHT)
        return Failure{picture.names.preview, std::to_string(size.width) + " x " + std::to_string(size.height) + ", a preview is 512 x 424"};
    for (int field = 0; field < 2; ++field)
        if (Status fits = field_palette(picture, field, palettes.field[field]); !fits.ok()) return fits;
    return {};
}
