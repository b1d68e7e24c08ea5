// The table of MSX2 bitmap screens that screen_mode.h lays out, and the pixel
// packing the records share.
#include "common/screen_mode.h"

#include <algorithm>
#include <cstdlib>
#include <vector>

namespace {

constexpr uint8_t YAE_R25 = ScreenMode::YJK_BIT | ScreenMode::YAE_BIT;

// A 256-wide pixel is as wide as two 512-wide ones; 212 lines are twice as tall as 424.
constexpr ScreenMode MODES[] = {
    // screen, interlaced, name, width, height, pages, bits, registers, page step,
    // BASIC's palette, R#0, page file end, page extensions, table extensions, aspect
    {7, true, "SCREEN 7 interlaced", 512, 424, 2, 4, 16, 0x10000, 0xFA80, 0x0A, 0xD401,
     {"SC7", "S17"}, {"PL0", "PL1"}, 8, 7},
    {7, false, "SCREEN 7", 512, 212, 1, 4, 16, 0x10000, 0xFA80, 0x0A, 0xFA9F, {"SC7", ""}, {"PL7", ""}, 4, 7},
    {5, false, "SCREEN 5", 256, 212, 1, 4, 16, 0x8000, 0x7680, 0x06, 0x769F, {"SC5", ""}, {"PL5", ""}, 8, 7},
    {5, true, "SCREEN 5 interlaced", 256, 424, 2, 4, 16, 0x8000, 0x7680, 0x06, 0x769F,
     {"SC5", "S15"}, {"PL5", "P15"}, 16, 7},
    {6, false, "SCREEN 6", 512, 212, 1, 2, 4, 0x8000, 0x7680, 0x08, 0x769F, {"SC6", ""}, {"PL6", ""}, 4, 7},
    {6, true, "SCREEN 6 interlaced", 512, 424, 2, 2, 4, 0x8000, 0x7680, 0x08, 0x769F,
     {"SC6", "S16"}, {"PL6", "P16"}, 8, 7},
    {8, false, "SCREEN 8", 256, 212, 1, 8, 0, 0x10000, 0, 0x0E, 0xD3FF, {"SC8", ""}, {"", ""}, 8, 7},
    {8, true, "SCREEN 8 interlaced", 256, 424, 2, 8, 0, 0x10000, 0, 0x0E, 0xD3FF, {"SC8", "S18"}, {"", ""}, 16, 7},
    // SCREEN 12: GRAPHIC 7 with R#25's YJK bit, the MSX2+'s; .SCC and .S1C as the MSX world names its pages.
    {12, false, "SCREEN 12", 256, 212, 1, 8, 0, 0x10000, 0, 0x0E, 0xD3FF, {"SCC", ""}, {"", ""}, 8, 7,
     ScreenMode::YJK_BIT, ScreenMode::MSX2_PLUS},
    {12, true, "SCREEN 12 interlaced", 256, 424, 2, 8, 0, 0x10000, 0, 0x0E, 0xD3FF, {"SCC", "S1C"}, {"", ""}, 16, 7,
     ScreenMode::YJK_BIT, ScreenMode::MSX2_PLUS},
    // The tile screens, one page of 192 lines: VRAM 0000-37FF holds patterns,
    // names, sprite attributes (SCREEN 4: BASIC's palette at 1B80) and colours.
    // then R#25, machine, layout, TMS colours, pattern, name, colour and sprite
    // tables, the sprite list's end mark (D0: sprite mode 1, D8: mode 2).
    {2, false, "SCREEN 2", 256, 192, 1, 4, 0, 0x4000, 0, 0x02, 0x37FF, {"SC2", ""}, {"", ""}, 8, 7, 0,
     ScreenMode::MSX1, ScreenMode::TILES, true, 0x0000, 0x1800, 0x2000, 0x1B00, 0xD0},
    {4, false, "SCREEN 4", 256, 192, 1, 4, 16, 0x4000, 0x1B80, 0x04, 0x37FF, {"SC4", ""}, {"PL4", ""}, 8, 7, 0,
     ScreenMode::MSX2, ScreenMode::TILES, false, 0x0000, 0x1800, 0x2000, 0x1E00, 0xD8},
    // SCREEN 10 and 11: GRAPHIC 7 with YJK runs and palette pixels (yjk.h); one mode
    // for the VDP, BASIC draws differently in them (README). BASIC keeps the palette at FA80h.
    {10, false, "SCREEN 10", 256, 212, 1, 8, 16, 0x10000, 0xFA80, 0x0E, 0xFA9F, {"SCA", ""}, {"PLA", ""}, 8, 7, YAE_R25,
     ScreenMode::MSX2_PLUS},
    {11, false, "SCREEN 11", 256, 212, 1, 8, 16, 0x10000, 0xFA80, 0x0E, 0xFA9F, {"SCB", ""}, {"PLB", ""}, 8, 7, YAE_R25,
     ScreenMode::MSX2_PLUS},
    {10, true, "SCREEN 10 interlaced", 256, 424, 2, 8, 16, 0x10000, 0xFA80, 0x0E, 0xFA9F, {"SCA", "S1A"}, {"PLA", "P1A"},
     16, 7, YAE_R25, ScreenMode::MSX2_PLUS},
    {11, true, "SCREEN 11 interlaced", 256, 424, 2, 8, 16, 0x10000, 0xFA80, 0x0E, 0xFA9F, {"SCB", "S1B"}, {"PLB", "P1B"},
     16, 7, YAE_R25, ScreenMode::MSX2_PLUS},
};

// The four levels the VDP shows for SCREEN 8's two blue bits: 0, 2, 4, 7, as
// openMSX's rasterizer lays out its Graphic 7 palette (blue 3 is 7, else 2 x
// blue); the emulator test shows every blue byte of every green and red.
constexpr uint8_t FIXED_BLUE_LEVELS[4] = {0, 2, 4, 7};

}  // namespace

std::span<const ScreenMode> screen_modes() { return MODES; }

const ScreenMode* find_screen_mode(int screen, bool interlaced) {
    for (const ScreenMode& mode : MODES)
        if (mode.screen == screen && mode.interlaced == interlaced) return &mode;
    return nullptr;
}

std::optional<int> screen_number_named(std::string_view text) {
    int number = 0;
    for (char c : text) {
        if (c < '0' || c > '9' || number > 99) return std::nullopt;
        number = number * 10 + (c - '0');
    }
    if (text.empty() || text[0] == '0') return std::nullopt;
    for (const ScreenMode& mode : MODES)
        if (mode.screen == number) return number;
    return std::nullopt;
}

std::string screen_numbers_known() {
    std::vector<int> numbers;
    for (const ScreenMode& mode : MODES)
        if (std::find(numbers.begin(), numbers.end(), mode.screen) == numbers.end()) numbers.push_back(mode.screen);
    std::sort(numbers.begin(), numbers.end());
    std::string text;
    for (size_t k = 0; k < numbers.size(); ++k)
        text += (k == 0 ? "" : k + 1 == numbers.size() ? " or " : ", ") + std::to_string(numbers[k]);
    return text;
}

const ScreenMode& default_screen_mode() { return MODES[0]; }

int32_t lines_in_page(const ScreenMode& mode) { return mode.height / mode.pages; }

int32_t line_bytes(const ScreenMode& mode) { return mode.width * mode.bits_per_pixel / 8; }

int32_t page_picture_bytes(const ScreenMode& mode) {
    if (tile_screen(mode)) return mode.page_file_end + 1;
    return lines_in_page(mode) * line_bytes(mode);
}

int pixels_per_byte(const ScreenMode& mode) { return 8 / mode.bits_per_pixel; }

bool yjk_screen(const ScreenMode& mode) { return (mode.r25 & ScreenMode::YJK_BIT) != 0; }

bool fixed_colour_screen(const ScreenMode& mode) { return mode.registers == 0 && !yjk_screen(mode) && !mode.tms_colours; }

uint8_t pixel_value(const ScreenMode& mode, std::span<const uint8_t> line, int32_t x) {
    const int per_byte = pixels_per_byte(mode);
    const uint8_t byte = line[static_cast<size_t>(x / per_byte)];
    const int shift = 8 - mode.bits_per_pixel * (x % per_byte + 1);
    return static_cast<uint8_t>(byte >> shift & ((1u << mode.bits_per_pixel) - 1));
}

void put_pixel_value(const ScreenMode& mode, std::span<uint8_t> line, int32_t x, uint8_t value) {
    const int per_byte = pixels_per_byte(mode);
    uint8_t& byte = line[static_cast<size_t>(x / per_byte)];
    const int shift = 8 - mode.bits_per_pixel * (x % per_byte + 1);
    const unsigned mask = ((1u << mode.bits_per_pixel) - 1) << shift;
    byte = static_cast<uint8_t>((byte & ~mask) | (static_cast<unsigned>(value) << shift & mask));
}

int pixel_register(const ScreenMode& mode, uint8_t value) {
    if (yae_screen(mode)) return (value & 0x08) != 0 ? value >> 4 : -1;
    return mode.registers > 0 ? value & 15 : -1;
}

MsxColour fixed_colour(uint8_t byte) {
    return {static_cast<uint8_t>(byte >> 2 & 7), static_cast<uint8_t>(byte >> 5 & 7), FIXED_BLUE_LEVELS[byte & 3]};
}

uint8_t fixed_colour_byte(MsxColour levels) {
    int best = 0;
    for (int b = 1; b < 4; ++b) {
        const int gap = std::abs(FIXED_BLUE_LEVELS[b] - (levels.blue & 7));
        if (gap < std::abs(FIXED_BLUE_LEVELS[best] - (levels.blue & 7))) best = b;
    }
    return static_cast<uint8_t>((levels.green & 7) << 5 | (levels.red & 7) << 2 | best);
}

BloadHeader page_file_header(const ScreenMode& mode) { return bload_header_bytes(0x0000, mode.page_file_end, 0x0000); }

int64_t page_file_size(const ScreenMode& mode) { return BLOAD_HEADER_SIZE + mode_page_data_length(mode); }

int64_t table_file_size(const ScreenMode& mode) {
    return mode.registers == 0 ? 0 : expected_table_length(2 * lines_in_page(mode), 0);
}
