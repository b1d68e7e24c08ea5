// The converter's output: pages and tables written through the one layout in
// msx_format.h, and the preview as the MSX2 shows those files.
#include "quality/output.h"

#include "common/tile_screen.h"
#include "quality/steps.h"

namespace {

// A fixed TMS9918 colour's nearest MSX2 levels, for what knows levels only.
MsxColour tms_levels(uint8_t code) {
    static const auto levels = [] {
        std::array<MsxColour, 16> table;
        for (uint8_t c = 0; c < 16; ++c) table[c] = nearest_colour(tms_colour(c)[0], tms_colour(c)[1], tms_colour(c)[2]);
        return table;
    }();
    return levels[code & 15];
}

}  // namespace

FieldWork start_field(int32_t lines, int32_t width) {
    FieldWork work;
    const auto count = static_cast<size_t>(lines);
    work.palettes.resize(count);
    work.changes.resize(count);
    work.registers.assign(count * static_cast<size_t>(width), 0);
    return work;
}

QualityResult finish_result(const FieldWork (&fields)[2], int32_t width, int32_t height) {
    QualityResult result;
    const int32_t lines = lines_in_field(height);
    for (int field = 0; field < 2; ++field) {
        result.files.page[field] = encode_page(fields[field].registers, width, lines);
        result.files.table[field] = encode_table(field, fields[field].palettes, fields[field].changes);
    }
    result.preview.resize(static_cast<size_t>(width) * static_cast<size_t>(height));
    for (int32_t y = 0; y < 2 * lines; ++y) {
        const FieldWork& work = fields[y & 1];
        const size_t row = static_cast<size_t>(y / 2) * static_cast<size_t>(width);
        for (int32_t x = 0; x < width; ++x) {
            const uint8_t reg = work.registers[row + static_cast<size_t>(x)];
            result.preview[static_cast<size_t>(y) * static_cast<size_t>(width) + static_cast<size_t>(x)] =
                work.palettes[static_cast<size_t>(y / 2)][reg & 15];
        }
    }
    return result;
}

QualityResult finish_mode_result(const ScreenMode& mode, const FieldWork (&fields)[2], int32_t width, int32_t height) {
    if (mode.screen == 7 && mode.interlaced) return finish_result(fields, width, height);
    QualityResult result;
    for (int page = 0; page < mode.pages; ++page) {
        const FieldWork& work = fields[page];
        const MsxPalette& first = work.palettes.empty() ? MsxPalette{} : work.palettes[0];
        result.files.page[page] = tile_screen(mode) ? encode_tile_page(mode, work.registers, first)
                                                    : encode_mode_page(mode, work.registers, first);
        if (mode.registers > 0) result.files.table[page] = encode_table(page, work.palettes, work.changes);
    }
    result.preview.resize(static_cast<size_t>(width) * static_cast<size_t>(height));
    for (int32_t y = 0; y < height; ++y) {
        const FieldWork& work = fields[y % mode.pages];
        const auto i = static_cast<size_t>(y / mode.pages);
        for (int32_t x = 0; x < width; ++x) {
            const uint8_t value = work.registers[i * static_cast<size_t>(width) + static_cast<size_t>(x)];
            result.preview[static_cast<size_t>(y) * static_cast<size_t>(width) + static_cast<size_t>(x)] =
                mode.registers > 0 ? work.palettes[i][value & 15] : mode.tms_colours ? tms_levels(value) : fixed_colour(value);
            if (!mode.tms_colours) continue;
            const ShownColour shown = tms_colour(value);
            result.shown.insert(result.shown.end(), shown.begin(), shown.end());
        }
    }
    return result;
}
