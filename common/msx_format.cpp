// The BLOAD pages and palette tables of the MSX side, as msx_format.h lays them out.
#include "common/msx_format.h"

#include "common/screen_mode.h"

#include <algorithm>

BloadHeader bload_header_bytes(uint16_t start_address, uint16_t end_address, uint16_t exec_address) {
    const auto low = [](uint16_t value) { return static_cast<uint8_t>(value & 0xFF); };
    const auto high = [](uint16_t value) { return static_cast<uint8_t>(value >> 8); };
    return {0xFE, low(start_address), high(start_address), low(end_address), high(end_address),
            low(exec_address), high(exec_address)};
}

std::string header_hex(std::span<const uint8_t> bytes) {
    static constexpr char DIGITS[] = "0123456789ABCDEF";
    std::string text;
    for (size_t i = 0; i < static_cast<size_t>(BLOAD_HEADER_SIZE) && i < bytes.size(); ++i) {
        if (i > 0) text += ' ';
        text += DIGITS[bytes[i] >> 4];
        text += DIGITS[bytes[i] & 15];
    }
    return text;
}

BloadHeader page_bload_header() { return bload_header_bytes(PAGE_LOAD_START, PAGE_LOAD_END, 0x0000); }

BloadHeader table_bload_header(int field) {
    const int f = field & 1;
    return bload_header_bytes(TABLE_LOAD_START[f], TABLE_LOAD_END[f], 0x0000);
}

std::array<uint8_t, 2> palette_value_bytes(MsxColour colour) {
    return {static_cast<uint8_t>((colour.red & 7) * 16 + (colour.blue & 7)), static_cast<uint8_t>(colour.green & 7)};
}

MsxColour palette_entry_colour(uint8_t red_blue, uint8_t green) {
    return {static_cast<uint8_t>(red_blue >> 4 & 7), static_cast<uint8_t>(green & 7), static_cast<uint8_t>(red_blue & 7)};
}

int32_t lines_in_field(int32_t height) { return height < 2 ? 0 : height / 2; }

int32_t page_bytes_per_line(int32_t width) { return width < 0 ? 0 : width / 2; }

int32_t table_record_size(int32_t line) {
    if (line < 2) return 0;
    return (line & 510) == 2 ? FULL_PALETTE_SIZE : CHANGE_RECORD_SIZE;
}

int64_t expected_page_length(int32_t width, int32_t height) {
    return BLOAD_HEADER_SIZE + static_cast<int64_t>(lines_in_field(height)) * page_bytes_per_line(width);
}

int64_t expected_table_length(int32_t height, int field) {
    int64_t length = BLOAD_HEADER_SIZE;
    for (int32_t i = 1; i < lines_in_field(height); ++i) length += table_record_size(2 * i + field);
    return length;
}

uint8_t shown_level(uint8_t level) { return static_cast<uint8_t>(((level & 7u) * 255 + 3) / 7); }

FullPaletteRecord full_palette_record(const MsxPalette& palette) {
    FullPaletteRecord record{};
    for (size_t r = 0; r < palette.size(); ++r) {
        const auto value = palette_value_bytes(palette[r]);
        record[2 * r] = value[0];
        record[2 * r + 1] = value[1];
    }
    return record;
}

ChangeRecord change_record(const std::array<PaletteChange, CHANGES_PER_RECORD>& changes) {
    ChangeRecord record{};
    for (size_t k = 0; k < changes.size(); ++k) {
        const auto value = palette_value_bytes(changes[k].colour);
        record[CHANGE_ENTRY_SIZE * k] = static_cast<uint8_t>(changes[k].reg & 15);
        record[CHANGE_ENTRY_SIZE * k + 1] = value[0];
        record[CHANGE_ENTRY_SIZE * k + 2] = value[1];
    }
    return record;
}

int32_t encode_page_line(std::span<const uint8_t> registers, std::span<uint8_t> bytes) {
    const size_t pairs = registers.size() / 2;  // an odd last pixel has no partner
    if (bytes.size() < pairs) return 0;
    for (size_t k = 0; k < pairs; ++k) {
        bytes[k] = static_cast<uint8_t>((registers[2 * k] & 15) << 4 | (registers[2 * k + 1] & 15));
    }
    return static_cast<int32_t>(pairs);
}

MsxBytes encode_page(std::span<const uint8_t> registers, int32_t width, int32_t lines) {
    const BloadHeader header = page_bload_header();
    MsxBytes page(header.begin(), header.end());
    const auto row_width = static_cast<size_t>(width < 0 ? 0 : width);
    if (lines < 0 || registers.size() < row_width * static_cast<size_t>(lines)) return page;
    const auto pairs = static_cast<size_t>(page_bytes_per_line(width));
    page.resize(page.size() + pairs * static_cast<size_t>(lines));
    for (int32_t line = 0; line < lines; ++line) {
        const size_t row = static_cast<size_t>(line) * row_width;
        encode_page_line(registers.subspan(row, row_width),
                         std::span(page).subspan(BLOAD_HEADER_SIZE + static_cast<size_t>(line) * pairs, pairs));
    }
    return page;
}

MsxBytes encode_table(int field, std::span<const MsxPalette> palettes,
                      std::span<const std::array<PaletteChange, CHANGES_PER_RECORD>> changes) {
    const BloadHeader header = table_bload_header(field);
    MsxBytes table(header.begin(), header.end());
    const size_t lines = palettes.size() < changes.size() ? palettes.size() : changes.size();
    for (size_t i = 1; i < lines; ++i) {
        const int32_t line = 2 * static_cast<int32_t>(i) + (field & 1);
        if (table_record_size(line) == FULL_PALETTE_SIZE) {
            const FullPaletteRecord record = full_palette_record(palettes[i]);
            table.insert(table.end(), record.begin(), record.end());
        } else {
            const ChangeRecord record = change_record(changes[i]);
            table.insert(table.end(), record.begin(), record.end());
        }
    }
    return table;
}

int64_t mode_page_data_length(const ScreenMode& mode) {
    if (mode.screen == 7 && mode.interlaced) return page_picture_bytes(mode);
    return static_cast<int64_t>(mode.page_file_end) + 1;
}

MsxBytes encode_mode_page(const ScreenMode& mode, std::span<const uint8_t> values, const MsxPalette& first_palette) {
    const BloadHeader header = page_file_header(mode);
    MsxBytes page(header.begin(), header.end());
    const auto width = static_cast<size_t>(mode.width);
    const auto lines = static_cast<size_t>(lines_in_page(mode));
    const auto per_line = static_cast<size_t>(line_bytes(mode));
    const auto length = static_cast<size_t>(mode_page_data_length(mode));
    if (values.size() < width * lines || length < per_line * lines) return page;
    page.resize(BLOAD_HEADER_SIZE + length, 0);
    for (size_t line = 0; line < lines; ++line) {
        const std::span<uint8_t> bytes = std::span(page).subspan(BLOAD_HEADER_SIZE + line * per_line, per_line);
        for (size_t x = 0; x < width; ++x)
            put_pixel_value(mode, bytes, static_cast<int32_t>(x), values[line * width + x]);
    }
    const size_t palette_at = mode.basic_palette;
    if (palette_at != 0 && length == palette_at + FULL_PALETTE_SIZE && palette_at >= per_line * lines) {
        const FullPaletteRecord record = full_palette_record(first_palette);
        std::copy(record.begin(), record.end(), page.begin() + static_cast<std::ptrdiff_t>(BLOAD_HEADER_SIZE + palette_at));
    }
    return page;
}
