// The decoder for every MSX2 bitmap screen: each page file checked against the
// screen-mode record (header, length, BASIC's palette), the tables as for SCREEN 7
// interlaced, and every pixel looked up as its mode packs it.
#include <algorithm>
#include <cstdlib>
#include <cstdio>

#include "common/yae_line.h"
#include "common/yjk.h"
#include "common/tile_screen.h"
#include "tools/msxdecode.h"

namespace {

using Registers = std::array<MsxColour, MSX_REGISTER_COUNT>;

// The level whose shown value (level x 255 / 7) is nearest to v.
uint8_t nearest_shown_level(uint8_t v) {
    uint8_t best = 0;
    for (uint8_t level = 1; level < 8; ++level)
        if (std::abs(shown_level(level) - v) < std::abs(shown_level(best) - v)) best = level;
    return best;
}

std::string hex_word(uint32_t value) {
    char text[8];
    std::snprintf(text, sizeof text, "%04Xh", value);
    return text;
}

// Header and length of one file; true when both fit.
bool check_file(const std::string& name, const MsxBytes& file, const BloadHeader& header, int64_t size,
                std::vector<std::string>& problems) {
    const size_t before = problems.size();
    const auto found = static_cast<int64_t>(file.size());
    if (found >= BLOAD_HEADER_SIZE && !std::equal(header.begin(), header.end(), file.begin())) {
        const MsxBytes expected(header.begin(), header.end());
        problems.push_back(name + ": BLOAD header " + header_hex(file) + ", expected " + header_hex(expected) +
                           (file[0] != 0xFE ? " (not a BLOAD file: the first byte must be FE)" : ""));
    }
    if (found != size)
        problems.push_back(name + ": " + std::to_string(found) + " bytes, " +
                           std::to_string(found > size ? found - size : size - found) +
                           (found > size ? " too many" : " too few") + "; expected " + std::to_string(size));
    return problems.size() == before;
}

// The palette that BASIC's COLOR=RESTORE takes from the page must be the one the
// first line is shown with: the table's full palette.
void check_basic_palette(const ScreenMode& mode, const std::string& name, const MsxBytes& page, const MsxBytes& table,
                         std::vector<std::string>& problems) {
    const size_t at = BLOAD_HEADER_SIZE + size_t{mode.basic_palette};
    if (page.size() < at + FULL_PALETTE_SIZE || table.size() < BLOAD_HEADER_SIZE + FULL_PALETTE_SIZE) return;
    for (size_t i = 0; i < FULL_PALETTE_SIZE; ++i)
        if (page[at + i] != table[BLOAD_HEADER_SIZE + i]) {
            problems.push_back(name + ": the palette at " + hex_word(mode.basic_palette) + " differs from the table's first (register " +
                               std::to_string(i / 2) + ")");
            return;
        }
}

// A change entry past the mode's registers (SCREEN 6 has four) would change a colour no pixel shows.
void check_changes(const ScreenMode& mode, const std::string& name, int page, const MsxBytes& table,
                   std::vector<std::string>& problems) {
    size_t position = BLOAD_HEADER_SIZE;
    int32_t bad = 0;
    std::string first;
    for (int32_t i = 1; i < lines_in_page(mode); ++i) {
        const auto size = static_cast<size_t>(table_record_size(2 * i + page));
        for (size_t entry = 0; size == CHANGE_RECORD_SIZE && entry < CHANGE_RECORD_SIZE; entry += CHANGE_ENTRY_SIZE) {
            const uint8_t reg = table[position + entry];
            if (reg < mode.registers) continue;
            if (bad++ == 0)
                first = "register " + std::to_string(reg) + " at byte " + std::to_string(position + entry) + " (before page line " +
                        std::to_string(i) + ")";
        }
        position += size;
    }
    if (bad > 0)
        problems.push_back(name + ": " + std::to_string(bad) + " change entries name a register above " +
                           std::to_string(mode.registers - 1) + ", the first " + first);
}

MsxFileNames own_names(const ScreenMode& mode, const MsxFileNames* names) {
    return names != nullptr ? *names : file_names_of(picture_set(mode, "PICTURE"));
}

void load_palette(const MsxBytes& table, size_t at, Registers& registers) {
    for (size_t r = 0; r < registers.size(); ++r) registers[r] = palette_entry_colour(table[at + 2 * r], table[at + 2 * r + 1]);
}

// A SCREEN 10/11 line as shown, through its palette.
void show_yae_line(std::span<const uint8_t> line, const Registers& registers, int32_t y, MsxPicture& picture) {
    const auto width = static_cast<size_t>(picture.width);
    yae_shown_line(line, registers, std::span(picture.shown).subspan(3 * width * static_cast<size_t>(y), 3 * width));
}

// A YJK page (SCREEN 12), line by line as the V9958 shows it.
void decode_yjk_page(const ScreenMode& mode, const MsxBytes& bytes, int page, MsxPicture& picture) {
    const auto line_size = static_cast<size_t>(line_bytes(mode));
    const auto width = static_cast<size_t>(picture.width);
    for (int32_t i = 0; i < lines_in_page(mode); ++i) {
        const std::span<const uint8_t> line(bytes.data() + BLOAD_HEADER_SIZE + static_cast<size_t>(i) * line_size, line_size);
        const auto y = static_cast<size_t>(mode.pages == 2 ? 2 * i + page : i);
        yjk_shown_line(line, std::span<uint8_t>(picture.shown).subspan(3 * y * width, 3 * width));
    }
}

// One page, line by line: the table's full palette before line 0 (and where the
// record says so), each further line's two changes just before it.
void decode_page(const ScreenMode& mode, const MsxFiles& files, int page, MsxPicture& picture) {
    const MsxBytes& bytes = files.page[page];
    const MsxBytes& table = files.table[page];
    const bool palette = mode.registers > 0;
    Registers registers{};
    if (palette) load_palette(table, BLOAD_HEADER_SIZE, registers);
    const auto line_size = static_cast<size_t>(line_bytes(mode));
    size_t position = BLOAD_HEADER_SIZE;
    for (int32_t i = 0; i < lines_in_page(mode); ++i) {
        const auto size = static_cast<size_t>(palette ? table_record_size(2 * i + page) : 0);
        if (i >= 2 && size == FULL_PALETTE_SIZE) load_palette(table, position, registers);
        for (size_t entry = 0; i >= 2 && size == CHANGE_RECORD_SIZE && entry < size; entry += CHANGE_ENTRY_SIZE)
            registers[table[position + entry] & 15] = palette_entry_colour(table[position + entry + 1], table[position + entry + 2]);
        position += size;
        const std::span<const uint8_t> line(bytes.data() + BLOAD_HEADER_SIZE + static_cast<size_t>(i) * line_size, line_size);
        const int32_t y = mode.pages == 2 ? 2 * i + page : i;
        if (yae_screen(mode)) {
            show_yae_line(line, registers, y, picture);
            continue;
        }
        MsxColour* row = picture.pixels.data() + static_cast<size_t>(y) * static_cast<size_t>(picture.width);
        for (int32_t x = 0; x < mode.width; ++x) {
            const uint8_t value = pixel_value(mode, line, x);
            row[x] = palette ? registers[value & 15] : fixed_colour(value);
        }
    }
}

// A tile screen's page through its tables, each line with its palette as decode_page replays it.
void decode_tile_page(const ScreenMode& mode, const MsxFiles& files, MsxPicture& picture) {
    const std::span<const uint8_t> vram = std::span(files.page[0]).subspan(BLOAD_HEADER_SIZE);
    const MsxBytes& table = files.table[0];
    Registers registers{};
    if (mode.registers > 0) load_palette(table, BLOAD_HEADER_SIZE, registers);
    size_t position = BLOAD_HEADER_SIZE;
    if (mode.tms_colours) picture.shown.resize(3 * picture.pixels.size());
    for (int32_t y = 0; y < mode.height; ++y) {
        const auto size = static_cast<size_t>(mode.registers > 0 ? table_record_size(2 * y) : 0);
        if (y >= 2 && size == FULL_PALETTE_SIZE) load_palette(table, position, registers);
        for (size_t entry = 0; y >= 2 && size == CHANGE_RECORD_SIZE && entry < size; entry += CHANGE_ENTRY_SIZE)
            registers[table[position + entry] & 15] = palette_entry_colour(table[position + entry + 1], table[position + entry + 2]);
        position += size;
        for (int32_t x = 0; x < mode.width; ++x) {
            const size_t at = static_cast<size_t>(y) * static_cast<size_t>(mode.width) + static_cast<size_t>(x);
            uint8_t value = tile_pixel_value(mode, vram, x, y);
            if (!mode.tms_colours) {
                picture.pixels[at] = registers[value & 15];
                continue;
            }
            if (value == TMS_TRANSPARENT) value = 1;  // the backdrop is not in the files: black
            const ShownColour shown = tms_colour(value);
            std::copy(shown.begin(), shown.end(), picture.shown.begin() + static_cast<std::ptrdiff_t>(3 * at));
            picture.pixels[at] = {nearest_shown_level(shown[0]), nearest_shown_level(shown[1]), nearest_shown_level(shown[2])};
        }
    }
}

}  // namespace

MsxFileNames file_names_of(const PictureSet& set) {
    MsxFileNames names;
    for (int k = 0; k < 2; ++k) {
        names.page[k] = set.page[k];
        names.table[k] = set.table[k];
    }
    return names;
}

std::vector<std::string> check_msx_files(const ScreenMode& mode, const MsxFiles& files, const MsxFileNames* names) {
    const MsxFileNames told = own_names(mode, names);
    if (&mode == &default_screen_mode()) return check_msx_files(files, MsxGeometry{mode.width, mode.height}, told);
    std::vector<std::string> problems;
    for (int k = 0; k < mode.pages; ++k) {
        const bool page_fits = check_file(told.page[k], files.page[k], page_file_header(mode), page_file_size(mode), problems);
        if (mode.registers == 0) continue;
        const bool table_fits =
            check_file(told.table[k], files.table[k], table_bload_header(k), table_file_size(mode), problems);
        if (table_fits) check_changes(mode, told.table[k], k, files.table[k], problems);
        if (page_fits && table_fits && mode.basic_palette != 0)
            check_basic_palette(mode, told.page[k], files.page[k], files.table[k], problems);
    }
    return problems;
}

MsxDecoding decode_msx_files(const ScreenMode& mode, const MsxFiles& files, const MsxFileNames* names) {
    if (&mode == &default_screen_mode())
        return decode_msx_files(files, MsxGeometry{mode.width, mode.height}, own_names(mode, names));
    MsxDecoding decoding;
    decoding.problems = check_msx_files(mode, files, names);
    if (!decoding.problems.empty()) return decoding;
    decoding.picture.width = mode.width;
    decoding.picture.height = mode.height;
    const auto pixels = static_cast<size_t>(mode.width) * static_cast<size_t>(mode.height);
    if (yjk_screen(mode) && !yae_screen(mode)) {
        decoding.picture.shown.assign(3 * pixels, 0);
        for (int k = 0; k < mode.pages; ++k) decode_yjk_page(mode, files.page[k], k, decoding.picture);
        return decoding;
    }
    if (yae_screen(mode)) decoding.picture.shown.assign(3 * pixels, 0);  // through the tables, as a palette screen
    else decoding.picture.pixels.assign(pixels, MsxColour{});
    for (int k = 0; k < mode.pages; ++k) {
        if (tile_screen(mode))
            decode_tile_page(mode, files, decoding.picture);
        else
            decode_page(mode, files, k, decoding.picture);
        decoding.palette_loaded[k] = mode.registers > 0;
    }
    return decoding;
}
