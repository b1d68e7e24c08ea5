// The converter's output: pages and tables written through the one layout in
// msx_format.h, and the preview as the MSX2 shows those files.
#include "quality/output.h"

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
