// The checker of checker.h. Rules: the full palette of field line 1 is loaded
// before field line 0; before each further line two 3-byte entries follow, each
// either a register set to its own colour or a change to a register that no
// pixel of the field's line before uses; register 0, the border, holds the
// backdrop colour from the full palette on and is never changed.
#include "checker.h"

#include <array>
#include <cstdint>

namespace {

using Registers = std::array<MsxColour, 16>;

MsxColour value_colour(uint8_t red_blue, uint8_t green) {
    return {static_cast<uint8_t>(red_blue >> 4), green, static_cast<uint8_t>(red_blue & 7)};
}

bool is_level_pair(uint8_t red_blue, uint8_t green) { return (red_blue & 0x88) == 0 && green < 8; }

struct FieldReader {
    const MsxBytes& page;
    const MsxBytes& table;
    int width;
    int lines;
    int field;
    MsxColour backdrop;
    std::vector<std::string>& faults;

    void fault(const std::string& text) { faults.push_back("field " + std::to_string(field) + ": " + text); }

    int pixel(int line, int x) const {
        const uint8_t byte = page[7 + static_cast<size_t>(line) * static_cast<size_t>(width / 2) + static_cast<size_t>(x / 2)];
        return x % 2 == 0 ? byte >> 4 : byte & 15;
    }

    bool line_uses(int line, int reg) const {
        for (int x = 0; x < width; ++x)
            if (pixel(line, x) == reg) return true;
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
        if (line_uses(line - 1, reg))
            fault("line " + std::to_string(line) + ": register " + std::to_string(reg) + " changes while the line before uses it");
        registers[reg] = colour;
    }

    void show_line(int line, const Registers& registers, int height_width_row, std::vector<MsxColour>& shown) const {
        for (int x = 0; x < width; ++x)
            shown[static_cast<size_t>(height_width_row) * static_cast<size_t>(width) + static_cast<size_t>(x)] = registers[pixel(line, x)];
    }

    void read(std::vector<MsxColour>& shown) {
        Registers registers{};
        for (int reg = 0; reg < 16; ++reg) {
            const size_t at = 7 + 2 * static_cast<size_t>(reg);
            if (!is_level_pair(table[at], table[at + 1])) fault("full palette register " + std::to_string(reg) + " is not levels");
            registers[reg] = value_colour(table[at], table[at + 1]);
        }
        if (!(registers[0] == backdrop)) fault("full palette register 0 is not the border's colour");
        for (int line = 0; line < lines; ++line) {
            if (line >= 2) {
                const size_t record = 7 + 32 + 6 * static_cast<size_t>(line - 2);
                apply_entry(record, line, registers);
                apply_entry(record + 3, line, registers);
            }
            show_line(line, registers, 2 * line + field, shown);
        }
    }
};

}  // namespace

CheckedPicture check_files(const MsxFiles& files, int width, int height, MsxColour backdrop) {
    CheckedPicture checked;
    checked.shown.assign(static_cast<size_t>(width) * static_cast<size_t>(height), MsxColour{});
    const int lines = height / 2;
    for (int field = 0; field < 2; ++field) {
        const BloadHeader page_header = page_bload_header(), table_header = table_bload_header(field);
        const MsxBytes& page = files.page[field];
        const MsxBytes& table = files.table[field];
        const size_t page_length = 7 + static_cast<size_t>(lines) * static_cast<size_t>(width / 2);
        const size_t table_length = 7 + 32 + 6 * static_cast<size_t>(lines - 2);
        if (page.size() != page_length || table.size() != table_length) {
            checked.faults.push_back("field " + std::to_string(field) + ": page or table has the wrong length");
            continue;
        }
        if (!std::equal(page_header.begin(), page_header.end(), page.begin()) ||
            !std::equal(table_header.begin(), table_header.end(), table.begin()))
            checked.faults.push_back("field " + std::to_string(field) + ": BLOAD header differs");
        FieldReader{page, table, width, lines, field, backdrop, checked.faults}.read(checked.shown);
    }
    return checked;
}
