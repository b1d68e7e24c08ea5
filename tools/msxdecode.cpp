// Rebuilds what an MSX2 shows from the converter's BLOAD files: checks each file's
// header and length against the picture size, then replays each field's palette
// table line by line and looks every pixel's register up in it.
#include "tools/msxdecode.h"

#include <algorithm>
#include <cstdio>

#include "common/bmp.h"

namespace {

// The MSX2 BIOS palette (red, green, blue levels), in force until a table loads its own.
constexpr MsxColour POWER_ON_PALETTE[16] = {
    {0, 0, 0}, {0, 0, 0}, {1, 6, 1}, {3, 7, 3}, {1, 1, 7}, {2, 3, 7}, {5, 1, 1}, {2, 6, 7},
    {7, 1, 1}, {7, 3, 3}, {6, 6, 1}, {6, 6, 4}, {1, 4, 1}, {6, 2, 5}, {5, 5, 5}, {7, 7, 7}};

using Registers = MsxColour[16];

std::string counted(int64_t count, const char* one, const char* many) {
    return std::to_string(count) + " " + (count == 1 ? one : many);
}

std::string length_difference(int64_t found, int64_t expected) {
    const int64_t gap = found > expected ? found - expected : expected - found;
    return std::to_string(gap) + (found > expected ? " too many" : " too few");
}

bool geometry_fits(MsxGeometry geometry) {
    return geometry.width >= 1 && geometry.width <= MSX_MAX_SIDE && geometry.height >= 1 &&
           geometry.height <= MSX_MAX_SIDE;
}

void check_header(std::string_view name, const MsxBytes& file, const BloadHeader& expected,
                  std::vector<std::string>& problems) {
    if (file.size() < BLOAD_HEADER_SIZE) return;  // the length check reports it
    if (std::equal(expected.begin(), expected.end(), file.begin())) return;
    std::string text = std::string(name) + ": BLOAD header " + header_hex(file) +
                       ", expected " + header_hex(expected);
    if (file[0] != 0xFE) text += " (not a BLOAD file: the first byte must be FE)";
    problems.push_back(text);
}

void check_page_length(const std::string& name, const MsxBytes& file, MsxGeometry geometry,
                       std::vector<std::string>& problems) {
    const int64_t expected = expected_page_length(geometry.width, geometry.height);
    const auto found = static_cast<int64_t>(file.size());
    if (found == expected) return;
    problems.push_back(name + ": " + std::to_string(found) + " bytes, " +
                       length_difference(found, expected) + "; expected " + std::to_string(expected) + " for " +
                       std::to_string(geometry.width) + " x " + std::to_string(geometry.height) + " (header 7 + " +
                       counted(lines_in_field(geometry.height), "line", "lines") + " x " +
                       counted(page_bytes_per_line(geometry.width), "byte", "bytes") + ")");
}

void check_table_length(const std::string& name, int field, const MsxBytes& file, MsxGeometry geometry,
                        std::vector<std::string>& problems) {
    const int64_t expected = expected_table_length(geometry.height, field);
    const auto found = static_cast<int64_t>(file.size());
    if (found == expected) return;
    int32_t full = 0;
    int32_t changes = 0;
    for (int32_t i = 1; i < lines_in_field(geometry.height); ++i)
        (table_record_size(2 * i + field) == FULL_PALETTE_SIZE ? full : changes) += 1;
    problems.push_back(name + ": " + std::to_string(found) + " bytes, " +
                       length_difference(found, expected) + "; expected " + std::to_string(expected) + " for " +
                       std::to_string(geometry.height) + " lines (header 7 + " + counted(full, "full palette", "full palettes") +
                       " x 32 + " + counted(changes, "line", "lines") + " x 6)");
}

// A change entry naming a register above 15 would write outside the palette; the
// lengths have been checked, so every record lies inside the file.
void check_change_entries(const std::string& name, int field, const MsxBytes& table, MsxGeometry geometry,
                          std::vector<std::string>& problems) {
    size_t position = BLOAD_HEADER_SIZE;
    int32_t bad = 0;
    std::string first;
    for (int32_t i = 1; i < lines_in_field(geometry.height); ++i) {
        const int32_t line = 2 * i + field;
        const auto size = static_cast<size_t>(table_record_size(line));
        for (size_t entry = 0; size == CHANGE_RECORD_SIZE && entry < CHANGE_RECORD_SIZE; entry += 3) {
            const uint8_t reg = table[position + entry];
            if (reg <= 15) continue;
            if (bad++ == 0)
                first = std::string("register ") + std::to_string(reg) + " at byte " + std::to_string(position + entry) +
                        " (before picture line " + std::to_string(line) + ")";
        }
        position += size;
    }
    if (bad > 0)
        problems.push_back(name + ": " + std::to_string(bad) +
                           " change entries name a register above 15, the first " + first);
}

void load_full_palette(const MsxBytes& table, size_t position, Registers& registers) {
    for (size_t r = 0; r < 16; ++r) registers[r] = palette_entry_colour(table[position + 2 * r], table[position + 2 * r + 1]);
}

void apply_change_entries(const MsxBytes& table, size_t position, Registers& registers) {
    for (size_t entry = 0; entry < CHANGE_RECORD_SIZE; entry += 3)
        registers[table[position + entry] & 15] = palette_entry_colour(table[position + entry + 1], table[position + entry + 2]);
}

// One field line: even pixel in the high nibble; an odd width's last pixel is in no byte.
void show_page_line(const MsxBytes& page, int32_t field_line, int32_t line, const Registers& registers,
                    MsxPicture& picture) {
    const auto bytes = static_cast<size_t>(page_bytes_per_line(picture.width));
    const size_t start = BLOAD_HEADER_SIZE + static_cast<size_t>(field_line) * bytes;
    MsxColour* row = picture.pixels.data() + static_cast<size_t>(line) * static_cast<size_t>(picture.width);
    for (size_t b = 0; b < bytes; ++b) {
        row[2 * b] = registers[page[start + b] >> 4];
        row[2 * b + 1] = registers[page[start + b] & 15];
    }
}

// The full palette of the field's second line is loaded before its first line is
// shown; every later line applies its own record just before it is shown.
void decode_field(const MsxFiles& files, int field, MsxDecoding& decoding) {
    const MsxBytes& table = files.table[field];
    const int32_t lines = lines_in_field(decoding.picture.height);
    Registers registers;
    std::copy(POWER_ON_PALETTE, POWER_ON_PALETTE + 16, registers);
    if (lines >= 2) {
        load_full_palette(table, BLOAD_HEADER_SIZE, registers);
        decoding.palette_loaded[field] = true;
    }
    size_t position = BLOAD_HEADER_SIZE;
    for (int32_t i = 0; i < lines; ++i) {
        const int32_t line = 2 * i + field;
        const auto size = static_cast<size_t>(table_record_size(line));
        if (i >= 2 && size == FULL_PALETTE_SIZE) load_full_palette(table, position, registers);
        if (i >= 2 && size == CHANGE_RECORD_SIZE) apply_change_entries(table, position, registers);
        position += size;
        show_page_line(files.page[field], i, line, registers, decoding.picture);
    }
}

}  // namespace

std::vector<std::string> check_msx_files(const MsxFiles& files, MsxGeometry geometry, const MsxFileNames& names) {
    std::vector<std::string> problems;
    if (!geometry_fits(geometry)) {
        problems.push_back(std::string("picture size ") + std::to_string(geometry.width) + " x " + std::to_string(geometry.height) +
                           " is not one the converter writes (1 to " + std::to_string(MSX_MAX_SIDE) + " each way)");
        return problems;
    }
    for (int field = 0; field < 2; ++field) {
        check_header(names.page[field], files.page[field], page_bload_header(), problems);
        check_page_length(names.page[field], files.page[field], geometry, problems);
    }
    for (int field = 0; field < 2; ++field) {
        const size_t before = problems.size();
        check_header(names.table[field], files.table[field], table_bload_header(field), problems);
        check_table_length(names.table[field], field, files.table[field], geometry, problems);
        if (problems.size() == before) check_change_entries(names.table[field], field, files.table[field], geometry, problems);
    }
    return problems;
}

MsxDecoding decode_msx_files(const MsxFiles& files, MsxGeometry geometry, const MsxFileNames& names) {
    MsxDecoding decoding;
    decoding.problems = check_msx_files(files, geometry, names);
    if (!decoding.problems.empty()) return decoding;
    decoding.picture.width = geometry.width;
    decoding.picture.height = geometry.height;
    decoding.picture.pixels.assign(static_cast<size_t>(geometry.width) * static_cast<size_t>(geometry.height), MsxColour{});
    decode_field(files, 0, decoding);
    decode_field(files, 1, decoding);
    return decoding;
}

uint8_t scaled_level(uint8_t level, LevelScale scale) {
    const unsigned l = level & 7u;
    return scale == LevelScale::Times32 ? static_cast<uint8_t>(l * 32) : shown_level(static_cast<uint8_t>(l));
}

std::vector<uint8_t> picture_rgb(const MsxPicture& picture, LevelScale scale) {
    if (!picture.shown.empty()) return picture.shown;
    uint8_t shown[8];  // the eight levels' values, looked up rather than worked out per pixel
    for (uint8_t level = 0; level < 8; ++level) shown[level] = scaled_level(level, scale);
    std::vector<uint8_t> rgb(3 * picture.pixels.size());
    for (size_t k = 0; k < picture.pixels.size(); ++k) {
        const MsxColour colour = picture.pixels[k];
        rgb[3 * k] = shown[colour.red & 7u], rgb[3 * k + 1] = shown[colour.green & 7u], rgb[3 * k + 2] = shown[colour.blue & 7u];
    }
    return rgb;
}

MsxBytes msx_picture_bmp(const MsxPicture& picture, LevelScale scale) {
    const int32_t width = std::max(picture.width, 0);
    const int32_t height = std::max(picture.height, 0);
    const auto row_size = static_cast<size_t>(bmp_padded_row_size(width));
    const BmpHeaderBytes header = bmp_serialise_header(bmp_classic_header(width, height));
    MsxBytes bmp(header.size() + row_size * static_cast<size_t>(height), 0);
    std::copy(header.begin(), header.end(), bmp.begin());
    const auto columns = static_cast<size_t>(width);
    const auto lines = static_cast<size_t>(height);
    const std::vector<uint8_t> rgb = picture_rgb(picture, scale);
    if (rgb.size() != 3 * columns * lines) return bmp;  // a malformed picture stays black
    for (size_t line = 0; line < lines; ++line) {
        uint8_t* out = bmp.data() + BMP_HEADER_SIZE + (lines - 1 - line) * row_size;  // bottom row first
        const uint8_t* in = rgb.data() + 3 * line * columns;
        for (size_t x = 0; x < columns; ++x) {
            out[3 * x] = in[3 * x + 2];
            out[3 * x + 1] = in[3 * x + 1];
            out[3 * x + 2] = in[3 * x];
        }
    }
    return bmp;
}

std::optional<MsxGeometry> bmp_geometry(const MsxBytes& bmp) {
    if (bmp.size() < 26) return std::nullopt;  // no height field
    BmpHeaderBytes bytes{};
    std::copy_n(bmp.begin(), std::min(bmp.size(), bytes.size()), bytes.begin());
    const BmpHeader header = bmp_parse_header(bytes);
    if (header.signature != BMP_SIGNATURE) return std::nullopt;
    return MsxGeometry{header.width, header.height};
}
